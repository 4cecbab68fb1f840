// The shape of the fill scripts of generated databases (tests/engine/support/scriptshape.h):
// XACT_ABORT and one transaction at the opening, a check before every batch up to the commit,
// each IDENTITY_INSERT off before the next table, and a commit only when nothing failed. Then
// the same checks against scripts with one of those lines taken out or moved.

#include "engine/script/fillscript.h"
#include "tests/engine/endtoend/generatedserver.h"
#include "tests/engine/qstringprint.h"
#include "tests/engine/support/scriptshape.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;

namespace {

struct WrittenScript
{
    QString text;
    QSet<QString> identityTables;
};

// The script of a fill of the generated database with `options`, and its identity tables.
WrittenScript writeScript(GeneratedServer &s, const FillOptions &options)
{
    WrittenScript out;
    const FillPlan plan = s.plan(options);
    for (const TableFill &table : plan.Tables())
        if (table.HasIdentity())
            out.identityTables.insert(FillScript::Name(table.Table()));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fill.sql"));
    const core::DateTimeOffset made(core::DateTime(2026, 1, 1, 9, 30, 0), 60);
    tds::testing::run(s.front.WriteScriptAsync(s.target, options, path, Reference, made, {}));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        out.text = QString::fromUtf8(file.readAll());
    return out;
}

// The settings each seed's script is written with: its own, and with every switch around the
// rows turned on and off.
std::vector<std::pair<const char *, FillOptions>> variants(const GeneratedSchema &generated)
{
    return {{"own settings", generated.options},
            {"emptied, triggers and checks off", generated.options.with([](FillOptions::Fields &f) {
                 f.EmptyFirst = true;
                 f.FireTriggers = false;
                 f.CheckConstraints = false;
             })},
            {"kept, triggers and checks on", generated.options.with([](FillOptions::Fields &f) {
                 f.EmptyFirst = false;
                 f.FireTriggers = true;
                 f.CheckConstraints = true;
             })}};
}

} // namespace

TEST(ScriptShape, ScriptsOfGeneratedDatabasesKeepTheirShape)
{
    int identityTables = 0;
    int handOvers = 0;
    for (const quint64 seed : ChosenSeeds().seeds) {
        SCOPED_TRACE(QStringLiteral("schema seed %1").arg(seed).toStdString());
        const GeneratedSchema generated = GenerateSchema(seed, ChosenSeeds().rowScale);
        GeneratedServer s(generated);
        for (const auto &[what, options] : variants(generated)) {
            SCOPED_TRACE(what);
            const WrittenScript script = writeScript(s, options);
            ASSERT_FALSE(script.text.isEmpty());
            const ScriptShape shape = CheckScriptShape(script.text, script.identityTables);
            EXPECT_TRUE(shape.broken.isEmpty()) << "fixture " << WriteReplayFixture(generated).toStdString() << ":\n"
                                                << shape.broken.join(u'\n').toStdString();
            EXPECT_EQ(shape.identityTables, script.identityTables.size());
            identityTables += shape.identityTables;
            handOvers += shape.identityHandOvers;
        }
    }
    // The seeds hold identity tables with other tables after them, so the hand-over is checked.
    EXPECT_GT(identityTables, 0);
    EXPECT_GT(handOvers, 0);
}

// Each line the shape depends on, taken out or moved in a real script, breaks the shape with a
// sentence that says so.
TEST(ScriptShape, EachBrokenRuleIsReported)
{
    const GeneratedSchema generated = GenerateSchema(1);
    GeneratedServer s(generated);
    const WrittenScript script = writeScript(s, variants(generated)[1].second);
    ASSERT_TRUE(CheckScriptShape(script.text, script.identityTables).broken.isEmpty());
    const QStringList lines = script.text.split(u'\n');

    const auto index = [&](const QString &pattern, bool last = false) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        return last ? lines.lastIndexOf(re) : lines.indexOf(re);
    };
    const QString guard = QStringLiteral("IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;");
    // The script without the line at `at`, or with `text` put before it; unchanged when there is
    // no such line (and the case then fails for finding nothing).
    const auto without = [&](qsizetype at) {
        QStringList changed = lines;
        if (at >= 0 && at < changed.size())
            changed.removeAt(at);
        return changed;
    };
    const auto adding = [&](qsizetype at, const QString &text) {
        QStringList changed = lines;
        if (at >= 0 && at <= changed.size())
            changed.insert(at, text);
        return changed;
    };
    const qsizetype commit = index(QStringLiteral("COMMIT TRANSACTION;"));
    ASSERT_GT(commit, 0);
    const struct
    {
        const char *what;
        std::function<QStringList()> change;
        const char *says;
    } cases[] = {
        {"an IDENTITY_INSERT left on",
         [&] { return without(index(QStringLiteral(R"(SET IDENTITY_INSERT .* OFF;)"))); },
         "while IDENTITY_INSERT of"},
        {"the last IDENTITY_INSERT left on",
         [&] { return without(index(QStringLiteral(R"(SET IDENTITY_INSERT .* OFF;)"), true)); },
         "IDENTITY_INSERT of"},
        {"identity rows without IDENTITY_INSERT",
         [&] { return without(index(QStringLiteral(R"(SET IDENTITY_INSERT .* ON;)"))); },
         "IDENTITY_INSERT"},
        {"no XACT_ABORT",
         [&] { return without(index(QStringLiteral("SET XACT_ABORT ON;"))); },
         "never set XACT_ABORT ON"},
        {"XACT_ABORT after the start of the transaction",
         [&] {
             QStringList changed = without(index(QStringLiteral("SET XACT_ABORT ON;")));
             changed.insert(changed.indexOf(QStringLiteral("BEGIN TRANSACTION;")) + 1, QStringLiteral("SET XACT_ABORT ON;"));
             return changed;
         },
         "XACT_ABORT ON comes after BEGIN TRANSACTION"},
        {"no transaction",
         [&] { return without(index(QStringLiteral("BEGIN TRANSACTION;"))); },
         "before BEGIN TRANSACTION"},
        {"a commit without its check",
         [&] { return without(lines.lastIndexOf(guard, commit)); },
         "does not begin by checking"},
        {"a batch of rows without its check",
         [&] { return without(lines.indexOf(guard, index(QStringLiteral("INSERT INTO .*")))); },
         "does not begin by checking"},
        {"execution switched back on before the commit",
         [&] { return adding(commit, QStringLiteral("SET NOEXEC OFF;")); },
         "NOEXEC is switched off before the commit"},
        {"an unconditional commit",
         [&] { return adding(index(QStringLiteral("BEGIN TRANSACTION;")) + 1, QStringLiteral("COMMIT TRANSACTION;")); },
         "commits 2 times"},
        {"no rollback of a failed run",
         [&] { return without(index(QStringLiteral(R"(\s*ROLLBACK TRANSACTION;)"))); },
         "Nothing rolls back"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList broken = CheckScriptShape(c.change().join(u'\n'), script.identityTables).broken;
        ASSERT_FALSE(broken.isEmpty());
        EXPECT_TRUE(broken.join(u'\n').contains(QString::fromLatin1(c.says))) << broken.join(u'\n').toStdString();
    }
}
