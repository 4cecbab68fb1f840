// Small databases whose fills SQL Server would refuse at the first bad row, rolling the whole
// fill back: a check on a key column, checks on columns whose makers have ranges of their own,
// a strict order between two bounded columns, numbered keys past what their column holds, and a
// numbered text column holding texts that are no numbers. Filled through the engine front and
// judged from the rows the test server keeps.

#include "tests/engine/endtoend/generatedserver.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;

namespace {

ColumnDescription col(const char *name, const char *type, bool nullable = false)
{
    return ColumnDescription{QString::fromLatin1(name), QString::fromLatin1(type), nullable, {}, {}, {}};
}

CheckDescription check(const char *name, const char *column, const char *definition)
{
    return CheckDescription{QString::fromLatin1(name), QString::fromLatin1(column), QString::fromLatin1(definition)};
}

TableDescription keyed(const char *name, std::vector<ColumnDescription> columns)
{
    TableDescription t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(columns);
    t.primaryKeyName = QStringLiteral("PK_") + t.name;
    t.primaryKey = {t.columns.front().name};
    return t;
}

struct Filled
{
    FillSummary summary;
    QStringList broken;
    DatabaseRows after;
};

// Fills every table of the database with its rows (and the user's column choices), then judges
// what the server kept.
Filled fill(const SchemaDescription &description, std::vector<std::pair<const char *, TableSettings>> tables)
{
    GeneratedSchema schema;
    schema.description = description;
    std::vector<NameMap<TableSettings>::Entry> entries;
    for (auto &[name, settings] : tables)
        entries.emplace_back(QString::fromLatin1(name), std::move(settings));
    schema.options = FillOptions({.Tables = NameMap<TableSettings>(std::move(entries)), .Seed = 3});
    GeneratedServer s(schema);
    const FillPlan plan = s.plan(schema.options);
    EXPECT_TRUE(plan.CanFill()) << QStringList(plan.Problems().begin(), plan.Problems().end()).join(u' ').toStdString();
    FillOutcome outcome{&s.schema, &plan, {}, s.rows(), {}, false};
    Filled out;
    out.summary = tds::testing::run(s.front.FillAsync(s.target, schema.options, Reference, {}, {}));
    outcome.results.assign(out.summary.Tables().begin(), out.summary.Tables().end());
    outcome.after = out.after = s.rows();
    out.broken = CheckFill(outcome);
    return out;
}

TableSettings rows(qint32 count, NameMap<ColumnSettings> columns = {})
{
    return TableSettings({.Rows = count, .Columns = columns});
}

const TableResult &result(const FillSummary &summary, const char *table)
{
    for (const TableResult &r : summary.Tables())
        if (r.Table() == QString::fromLatin1(table))
            return r;
    throw std::runtime_error("no result");
}

QStringList notes(const FillSummary &summary, const char *table)
{
    const TableResult &r = result(summary, table);
    return QStringList(r.Notes().begin(), r.Notes().end());
}

} // namespace

// Task.LevelId points at Level(Id) and its check allows only levels 1 to 5: every task points at
// one of those; a task whose check no level keeps gets no rows and a note.
TEST(FillRefusals, ParentPicksKeepTheChecksOnKeyColumns)
{
    TableDescription level = keyed("Level", {col("Id", "tinyint")});
    TableDescription task = keyed("Task", {col("Id", "int"), col("LevelId", "tinyint")});
    task.foreignKeys = {{QStringLiteral("FK_Task_Level"), {QStringLiteral("LevelId")}, QStringLiteral("dbo"), QStringLiteral("Level"), {QStringLiteral("Id")}}};
    task.checks = {check("CK_Task_Level", "LevelId", "([LevelId]<=(5))")};
    TableDescription rare = keyed("Rare", {col("Id", "int"), col("LevelId", "tinyint")});
    rare.foreignKeys = {{QStringLiteral("FK_Rare_Level"), {QStringLiteral("LevelId")}, QStringLiteral("dbo"), QStringLiteral("Level"), {QStringLiteral("Id")}}};
    rare.checks = {check("CK_Rare_Level", "LevelId", "([LevelId]>(100))")};

    const Filled filled = fill({{level, task, rare}}, {{"dbo.Level", rows(50)}, {"dbo.Task", rows(200)}, {"dbo.Rare", rows(10)}});
    EXPECT_TRUE(filled.broken.isEmpty()) << filled.broken.join(u'\n').toStdString();
    EXPECT_EQ(result(filled.summary, "dbo.Task").Rows(), 200);
    EXPECT_EQ(notes(filled.summary, "dbo.Rare"),
              QStringList{u"dbo.Rare got 0 of 10 rows, as dbo.Level has no rows for FK_Rare_Level to point to within its check constraints."_qs});
}

// Checks on a date of birth and on coordinates, and a user's own dates of birth: every value
// stays inside them.
TEST(FillRefusals, MakersWithRangesOfTheirOwnKeepChecksAndChosenLimits)
{
    TableDescription people = keyed("People", {col("Id", "int"), col("FirstName", "nvarchar(50)"), col("BirthDate", "date"),
                                               col("Lat", "decimal(9,6)"), col("Lng", "decimal(9,6)"), col("DateOfBirth", "date")});
    people.checks = {check("CK_People_Born", "BirthDate", "([BirthDate]>='1990-01-01')"), check("CK_People_Lat", "Lat", "([Lat]>=(0))"),
                     check("CK_People_Lng", "Lng", "([Lng]<(-20.5))")};
    const core::DateTime from(1980, 1, 1), to(1985, 12, 31);
    const Filled filled = fill({{people}}, {{"dbo.People", rows(1000, NameMap<ColumnSettings>({{u"DateOfBirth"_qs,
                                                                                                 ColumnSettings({.Generator = u"birth-date"_qs, .From = from, .To = to})}}))}});
    EXPECT_TRUE(filled.broken.isEmpty()) << filled.broken.join(u'\n').toStdString();
    const StoredRows &made = filled.after.at(u"dbo.People"_qs);
    ASSERT_EQ(made.size(), 1000u);
    int outside = 0;
    for (const auto &row : made) {
        const auto born = ValueOf(row, u"DateOfBirth"_qs);
        const auto *date = born ? std::get_if<core::Date>(&*born) : nullptr;
        ASSERT_TRUE(date);
        outside += *date < core::Date(1980, 1, 1) || *date > core::Date(1985, 12, 31);
    }
    EXPECT_EQ(outside, 0);
}

// Low and High each lie in 1..10 and Low < High: a pair that comes out equal at 10 becomes
// (9, 10), never (10, 11).
TEST(FillRefusals, StrictOrdersKeepEachColumnsBounds)
{
    TableDescription range = keyed("Range", {col("Id", "int"), col("Low", "smallint"), col("High", "smallint")});
    range.checks = {check("CK_Range_Low", "Low", "([Low]>=(1) AND [Low]<=(10))"), check("CK_Range_High", "High", "([High]>=(1) AND [High]<=(10))"),
                    check("CK_Range_Order", "", "([Low]<[High])")};
    const Filled filled = fill({{range}}, {{"dbo.Range", rows(1000)}});
    EXPECT_TRUE(filled.broken.isEmpty()) << filled.broken.join(u'\n').toStdString();
    EXPECT_EQ(result(filled.summary, "dbo.Range").Rows(), 1000);
}

// A numbered tinyint key ends at 255 and an int key whose check stops at 100 ends at 100, each
// with a note, instead of repeating or passing the last number.
TEST(FillRefusals, NumberedKeysEndWhereTheirColumnsDo)
{
    const TableDescription tiny = keyed("Tiny", {col("Id", "tinyint"), col("Name", "nvarchar(20)")});
    TableDescription capped = keyed("Capped", {col("Id", "int"), col("Name", "nvarchar(20)")});
    capped.checks = {check("CK_Capped_Id", "Id", "([Id]<=(100))")};
    capped.rows = json::array({json::array({7, "seven"})});
    const Filled filled = fill({{tiny, capped}}, {{"dbo.Tiny", rows(300)}, {"dbo.Capped", rows(150)}});
    EXPECT_TRUE(filled.broken.isEmpty()) << filled.broken.join(u'\n').toStdString();
    EXPECT_EQ(notes(filled.summary, "dbo.Tiny"), QStringList{u"dbo.Tiny got 255 of 300 rows, as its numbered column Id has no values left."_qs});
    EXPECT_EQ(notes(filled.summary, "dbo.Capped"), QStringList{u"dbo.Capped got 93 of 150 rows, as its numbered column Id has no values left."_qs});
}

// A user's "sequence" on a text key whose table holds '9', '10' and a text that is no number
// goes on after 10.
TEST(FillRefusals, NumberedTextColumnsGoOnAfterTheirLargestNumber)
{
    TableDescription tags = keyed("Tags", {col("Code", "nvarchar(10)"), col("Label", "nvarchar(20)")});
    tags.rows = json::array({json::array({"9", "nine"}), json::array({"10", "ten"}), json::array({"abc", "letters"})});
    const Filled filled = fill({{tags}}, {{"dbo.Tags", rows(3, NameMap<ColumnSettings>({{u"Code"_qs, ColumnSettings({.Generator = u"sequence"_qs})}}))}});
    EXPECT_TRUE(filled.broken.isEmpty()) << filled.broken.join(u'\n').toStdString();
    QStringList codes;
    for (const auto &row : filled.after.at(u"dbo.Tags"_qs))
        codes << tds::toText(*ValueOf(row, u"Code"_qs));
    EXPECT_EQ(codes, (QStringList{u"9"_qs, u"10"_qs, u"abc"_qs, u"11"_qs, u"12"_qs, u"13"_qs}));
}
