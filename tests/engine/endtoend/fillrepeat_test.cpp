// Same seed, settings, database state and reference date, same output: the script and the
// stored rows of a generated database, twice in one process and in child processes under
// Turkish and German locales, a far time zone and a clock years ahead. Under one locale the
// scripts are byte for byte the same; under every locale their statement lines are.

#include "tests/engine/endtoend/fillfingerprint.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine::testing;

namespace {

constexpr quint64 Seed = 2;

struct Child
{
    const char *what;
    std::vector<std::pair<const char *, const char *>> environment;
    bool fakeClock = false;
};

// What a probe printed: its fingerprint and what it ran under.
struct Probed
{
    FillFingerprint fingerprint;
    QString locale;
    int year = 0;
};

// Runs the probe with the environment changed as the child asks; its fingerprint, or a failure.
Probed probe(const Child &child)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : child.environment)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    QString program = QStringLiteral(FILL_PROBE);
    QStringList arguments = {QString::number(Seed)};
    if (child.fakeClock) {
        // faketime preloads its library, which the address sanitizer wants to come after it.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("2041-06-15 12:00:00"));
        program = QStandardPaths::findExecutable(QStringLiteral("faketime"));
        if (program.isEmpty())
            throw std::runtime_error("faketime is not installed (scripts/packages.txt lists it)");
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("the probe failed: " + process.readAllStandardError().toStdString());
    Probed probed;
    FillFingerprint &out = probed.fingerprint;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QString value = text.section(u' ', 1);
        if (text.startsWith(u"script "))
            out.script = value;
        else if (text.startsWith(u"statements "))
            out.statements = value;
        else if (text.startsWith(u"rows "))
            out.rows = value;
        else if (text.startsWith(u"locale "))
            probed.locale = value;
        else if (text.startsWith(u"year "))
            probed.year = value.toInt();
    }
    if (out.script.isEmpty() || out.statements.isEmpty() || out.rows.isEmpty())
        throw std::runtime_error("the probe printed no fingerprint");
    return probed;
}

} // namespace

TEST(FillRepeat, SameInputsGiveTheSameScriptAndRowsWhateverTheLocaleZoneOrClock)
{
    const FillFingerprint first = TakeFingerprint(Seed);
    const FillFingerprint second = TakeFingerprint(Seed);
    EXPECT_EQ(second, first);

    const Child plain{"C locale", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "UTC"}}};
    const FillFingerprint base = probe(plain).fingerprint;
    EXPECT_EQ(first.statements, base.statements);
    EXPECT_EQ(first.rows, base.rows);

    const Child farZone{"far time zone", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "Pacific/Kiritimati"}}};
    EXPECT_EQ(probe(farZone).fingerprint, base);
    const Child ahead{"clock years ahead", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "UTC"}}, true};
    const Probed later = probe(ahead);
    EXPECT_EQ(later.year, 2041);
    EXPECT_EQ(later.fingerprint, base);

    const std::vector<std::pair<Child, QString>> otherLocales = {
        {{"Turkish", {{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", "tr_TR.UTF-8"}, {"TZ", "Europe/Istanbul"}}}, QStringLiteral("tr_TR")},
        {{"German", {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"TZ", "America/Los_Angeles"}}}, QStringLiteral("de_DE")},
    };
    for (const auto &[child, locale] : otherLocales) {
        SCOPED_TRACE(child.what);
        const Probed other = probe(child);
        EXPECT_EQ(other.locale, locale);
        EXPECT_EQ(other.fingerprint.statements, base.statements);
        EXPECT_EQ(other.fingerprint.rows, base.rows);
        // The comments count rows in the culture's digit grouping ("1.200" there, "1,200" in C).
        EXPECT_NE(other.fingerprint.script, base.script);
    }
}
