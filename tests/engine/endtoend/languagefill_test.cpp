// Generated databases filled in several languages, Russian and Japanese among them, and judged
// by the independent checks twice: from the rows the test server keeps after the fill, and from
// the values of the fill script written from the same state, each converted as SQL Server
// converts it (varchar text into its code page, datetime to its 1/300 s). Keys, unique sets with
// SQL Server's NULL and case rules, filtered indexes, checks and type ranges must hold, and the
// plan must say which varchar columns can not hold the language's letters.

#include "tests/engine/endtoend/generatedserver.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;

namespace {

struct Language
{
    const char *code;
    /// The account slug (varchar of code page 1252) and city (varchar of 1251) get the note.
    bool slugNoted;
    bool cityNoted;
};

const std::vector<Language> Languages = {
    {"en", false, false}, {"ru", true, false}, {"ja", true, true}, {"ko", true, true}, {"fa", true, true},
};

QStringList checked(const GeneratedSchema &generated, const FillPlan &plan, const FillSummary &summary, const DatabaseRows &before,
                    const DatabaseRows &after, const QString &step)
{
    FillOutcome outcome{&generated, &plan, {}, before, after, false};
    outcome.results.assign(summary.Tables().begin(), summary.Tables().end());
    QStringList broken = CheckFill(outcome);
    for (QString &b : broken)
        b = step + QStringLiteral(": ") + b;
    return broken;
}

// The plan's code-page notes of the account table.
QStringList codePageNotes(const FillPlan &plan, const GeneratedSchema &generated)
{
    const TableDescription &account = generated.description.tables.back();
    const TableFill *table = plan.Find(account.schema + u'.' + account.name);
    QStringList notes;
    if (table)
        for (const QString &note : table->Notes())
            if (note.contains(QStringLiteral(" in code page ")))
                notes << note;
    return notes;
}

} // namespace

TEST(LanguageFill, ScriptAndFillKeepTheSchemaInEveryLanguage)
{
    const SeedChoice choice = ChosenSeeds();
    for (size_t l = 0; l < Languages.size(); ++l) {
        const Language &language = Languages[l];
        // CI takes one seed per language, turn by turn; a run by hand takes all of them.
        const std::vector<quint64> seeds = choice.byHand ? choice.seeds : std::vector<quint64>{choice.seeds[l % choice.seeds.size()]};
        for (const quint64 seed : seeds) {
            SCOPED_TRACE(QStringLiteral("%1, schema seed %2").arg(QString::fromLatin1(language.code)).arg(seed).toStdString());
            const GeneratedSchema generated = GenerateSchema(seed, choice.rowScale);
            const FillOptions options = generated.options.with([&](FillOptions::Fields &f) { f.Locale = QString::fromLatin1(language.code); });
            GeneratedServer s(generated);
            const FillPlan plan = s.plan(options);
            ASSERT_TRUE(plan.CanFill()) << QStringList(plan.Problems().begin(), plan.Problems().end()).join(u' ').toStdString();

            QStringList broken;
            const QStringList notes = codePageNotes(plan, generated);
            const auto noted = [&](const char *column) {
                return std::any_of(notes.begin(), notes.end(),
                                   [&](const QString &n) { return n.startsWith(QStringLiteral("Column %1 ").arg(QLatin1String(column))); });
            };
            if (noted("Slug") != language.slugNoted || noted("City") != language.cityNoted)
                broken << QStringLiteral("the plan's code-page notes are: ") + notes.join(u' ');

            // The script first: it only reads, so the fill starts from the same state.
            const DatabaseRows before = s.rows();
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("fill.sql"));
            const core::DateTimeOffset made(core::DateTime(2026, 1, 1, 9, 30, 0), 60);
            const FillSummary scripted = tds::testing::run(s.front.WriteScriptAsync(s.target, options, path, Reference, made, {}));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            broken += checked(generated, plan, scripted, before, ScriptDatabase(QString::fromUtf8(file.readAll()), generated.description, before),
                              QStringLiteral("script"));

            const FillSummary filled = tds::testing::run(s.front.FillAsync(s.target, options, Reference, {}, {}));
            broken += checked(generated, plan, filled, before, s.rows(), QStringLiteral("fill"));
            if (!broken.isEmpty())
                ADD_FAILURE() << language.code << ", schema seed " << seed << " (fixture " << WriteReplayFixture(generated).toStdString()
                              << "):\n"
                              << broken.join(u'\n').toStdString();
        }
    }
}
