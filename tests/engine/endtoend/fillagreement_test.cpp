// A preview, a script and a fill of the same database state agree row for row: the values the
// script's literals stand for, the rows the server stored and the preview's display texts.

#include "tests/engine/endtoend/generatedserver.h"
#include "tests/engine/qstringprint.h"
#include "tests/engine/support/scriptrows.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;

namespace {

// For each schema seed, takes previews, a script and a real fill from one generated server and
// compares them value by value. The script is the middle term: its literals are held against the
// stored values and, for the first PreviewRows rows, against the preview's texts. Both sides go
// through Comparable with the column's type, so two spellings of one value can meet. The previews
// and the script must come before the fill, which changes the state they start from. Differences
// gather as sentences and are reported once per seed.
constexpr qint32 PreviewRows = 50;

// Names match without regard to case; an unknown column gives an empty type.
QString typeOf(const TableDescription &table, const QString &column)
{
    for (const ColumnDescription &c : table.columns)
        if (core::EqualsOrdinalIgnoreCase(c.name, column))
            return c.type;
    return {};
}

// Serves the messages only. The comparisons work on the optionals, where no value and the text
// "NULL" stay different.
QString shown(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("NULL");
}

} // namespace

TEST(FillAgreement, PreviewScriptAndFillMakeTheSameRows)
{
    // The cut to two seeds relies on the list holding at least two, as resize would pad a shorter
    // one with zeros.
    SeedChoice choice = ChosenSeeds();
    // Every value is compared three ways, so CI takes two of its seeds; a run by hand takes all.
    if (!choice.byHand)
        choice.seeds.resize(2);
    for (const quint64 seed : choice.seeds) {
        SCOPED_TRACE(QStringLiteral("schema seed %1").arg(seed).toStdString());
        const GeneratedSchema generated = GenerateSchema(seed, choice.rowScale);
        GeneratedServer s(generated);
        const FillPlan plan = s.plan(generated.options);
        ASSERT_TRUE(plan.CanFill());

        // All three from the same state: the previews and the script only read.
        std::map<QString, FillPreview> previews;
        // The previews, the script and the fill get the same Reference, so it can not be what sets
        // them apart.
        for (const TableFill &t : plan.Tables())
            previews.emplace(t.FullName(), tds::testing::run(s.front.PreviewAsync(s.target, plan, generated.options, t.FullName(),
                                                                                   PreviewRows, Reference, {})));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("fill.sql"));
        const core::DateTimeOffset made(core::DateTime(2026, 1, 1, 9, 30, 0), 60);
        tds::testing::run(s.front.WriteScriptAsync(s.target, generated.options, path, Reference, made, {}));
        // The two snapshots enclose nothing but the fill, so what differs between them is its
        // work.
        const DatabaseRows before = s.rows();
        const FillSummary summary = tds::testing::run(s.front.FillAsync(s.target, generated.options, Reference, {}, {}));
        const DatabaseRows after = s.rows();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::map<QString, ScriptTable> script = ReadScriptRows(QString::fromUtf8(file.readAll()));

        QStringList broken;
        for (const TableFill &t : plan.Tables()) {
            const QString name = t.FullName();
            const TableDescription *table = generated.table(name);
            ASSERT_TRUE(table) << name.toStdString();
            const StoredRows &stored = after.at(name);
            // The fill's rows follow the old ones: with 2 rows there before, row 0 of the script
            // belongs to stored[2].
            const size_t old = before.at(name).size();
            const FillPreview &preview = previews.at(name);
            // The script's tables are keyed by quoted name, the plan's by full name. A table
            // without inserts has no entry and is compared as an empty one.
            const auto found = script.find(table->quotedName());
            const ScriptTable empty;
            const ScriptTable &inserts = found == script.end() ? empty : found->second;
            if (stored.size() - old != inserts.rows.size())
                broken << QStringLiteral("%1: the fill stored %2 rows, the script inserts %3.")
                              .arg(name).arg(stored.size() - old).arg(inserts.rows.size());
            // The order of the columns counts too, because the loop below uses one index for both
            // lists.
            if (!inserts.rows.empty() && QStringList(preview.Columns().begin(), preview.Columns().end()) != inserts.columns)
                broken << QStringLiteral("%1: the preview shows %2, the script writes %3.")
                              .arg(name, QStringList(preview.Columns().begin(), preview.Columns().end()).join(u','), inserts.columns.join(u','));
            const size_t shownRows = std::min<size_t>(preview.Rows().size(), inserts.rows.size());
            // A script of 120 rows calls for a preview of 50, a script of 8 for a preview of 8.
            if (preview.Rows().size() != std::min<size_t>(PreviewRows, inserts.rows.size()))
                broken << QStringLiteral("%1: the preview shows %2 rows of %3.").arg(name).arg(preview.Rows().size()).arg(inserts.rows.size());
            // Stops at the shorter side, since a difference in count is reported above. The limit
            // of 40 sentences is shared by the seed's tables and tested once per row, so the last
            // row may pass it.
            for (size_t r = 0; r < inserts.rows.size() && r + old < stored.size() && broken.size() < 40; ++r) {
                for (qsizetype c = 0; c < inserts.columns.size(); ++c) {
                    const QString &column = inserts.columns[c];
                    const QString type = typeOf(*table, column);
                    const auto fromScript = Comparable(LiteralText(inserts.rows[r][c]), type);
                    const auto value = ValueOf(stored[old + r], column);
                    // A column the load did not carry gets a text of its own, so it does not pass
                    // for a stored NULL.
                    const auto fromFill = value ? Comparable(*value, type) : std::optional<QString>(QStringLiteral("(not loaded)"));
                    if (fromScript != fromFill)
                        broken << QStringLiteral("%1 row %2 %3: the script has %4 (%5), the fill stored %6.")
                                      .arg(name).arg(r).arg(column, shown(fromScript), inserts.rows[r][c], shown(fromFill));
                    if (r < shownRows) {
                        const QString display = preview.Rows()[r][c];
                        // A null QString stands for SQL NULL, while an empty one is an empty text
                        // and must stay a value.
                        const auto fromPreview = Comparable(display.isNull() ? std::nullopt : std::optional<QString>(display), type);
                        if (fromPreview != fromScript)
                            broken << QStringLiteral("%1 row %2 %3: the preview shows %4, the script has %5.")
                                          .arg(name).arg(r).arg(column, shown(fromPreview), shown(fromScript));
                    }
                }
            }
        }
        // Asks from the summary's side for tables the script does not mention. plan.Find comes
        // first, so the table looked up next is a planned one, whose description was asserted
        // above.
        for (const TableResult &result : summary.Tables())
            if (const TableFill *t = plan.Find(result.Table()); t && script.count(generated.table(result.Table())->quotedName()) == 0
                                                                && result.Rows() > 0)
                broken << result.Table() + QStringLiteral(" has rows in the fill but none in the script.");
        // The replay fixture is written only on a failure, and ADD_FAILURE lets the next seed run.
        if (!broken.isEmpty())
            ADD_FAILURE() << "schema seed " << seed << " (fixture " << WriteReplayFixture(generated).toStdString() << "):\n"
                          << broken.join(u'\n').toStdString();
    }
}
