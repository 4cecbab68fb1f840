/*
 * Runs the planner over small schemas built in memory and checks the plan that comes back: the
 * tables in fill order, the tables left out and why, the problems with the chosen settings, and
 * how each column gets its values. The tests build a schema and options, call the planner through
 * one helper, and read the plan through other helpers that turn its parts into string lists, or
 * through a text dump of the whole plan. Reasons and problems are compared word for word, so a
 * change of wording in the planner shows up here.
 */
#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"

#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::plantest;

namespace {


// Ref and the language check are the same in each call, so two plans can differ only through the
// schema and the options.
FillPlan plan(const sql::DatabaseSchema &schema, const FillOptions &options)
{
    return FillPlanner::Plan(schema, options, Ref, &engine::HoldsLanguage);
}

QStringList problems(const FillPlan &p)
{
    return QStringList(p.Problems().begin(), p.Problems().end());
}

// Joins each table and its reason into one string, in the plan's own order, so one comparison
// checks names, reasons and order together.
QStringList leftOut(const FillPlan &p)
{
    QStringList out;
    for (const LeftOutTable &t : p.LeftOut())
        out << t.Table() + QStringLiteral(": ") + t.Why();
    return out;
}

// The plan lists its tables in the order they are to be filled, and this keeps that order.
QStringList order(const FillPlan &p)
{
    QStringList out;
    for (const TableFill &t : p.Tables())
        out << t.FullName();
    return out;
}

// The table is found ignoring case, but the column name must match exactly. The result refers to a
// record held by the plan, so the plan has to outlive it.
const ColumnFill &column(const FillPlan &p, const char *table, const char *name)
{
    const TableFill *t = p.Find(QString::fromLatin1(table));
    EXPECT_NE(t, nullptr) << table;
    for (const ColumnFill &c : t->Columns()) {
        if (c.Name() == QString::fromLatin1(name))
            return c;
    }
    ADD_FAILURE() << "no column " << name;
    // The function returns a reference, so after a missing column is reported it still needs an
    // object to refer to. A static one outlives the call.
    static const ColumnFill none;
    return none;
}

// Only one table and one column are named, so whatever the plan says about choices comes from
// these settings.
FillOptions withColumn(const QString &table, const QString &columnName, ColumnSettings settings, qint32 rows = 1000)
{
    return FillOptions({.Tables = NameMap<TableSettings>{
                            {table, TableSettings({.Rows = rows, .Columns = NameMap<ColumnSettings>{{columnName, settings}}})}}});
}

TEST(FillPlannerTest, TablesMissingEmptyOrNeverFillable)
{
    // Each table starts out plain, and with returns a copy that has one field changed. The history
    // table is told apart by its temporal type, while the others are told apart by their kind.
    auto edge = makeTable(S("dbo"), S("Edge"), {{S("Id")}}).with([](auto &f) { f.Kind = sql::TableKind::Edge; });
    auto external = makeTable(S("dbo"), S("Ext"), {{S("Id")}}).with([](auto &f) { f.Kind = sql::TableKind::External; });
    auto files = makeTable(S("dbo"), S("Files"), {{S("Id")}}).with([](auto &f) { f.Kind = sql::TableKind::FileTable; });
    auto history = makeTable(S("dbo"), S("History"), {{S("Id")}}).with([](auto &f) { f.TemporalType = S("HISTORY_TABLE"); });
    auto node = makeTable(S("dbo"), S("Node"), {{S("Id")}}).with([](auto &f) { f.Kind = sql::TableKind::Node; });
    const auto schema = makeSchema({edge, external, files, history, node, makeTable(S("dbo"), S("Zero"), {{S("Id")}})});
    // Missing and Zero both ask for 0 rows but end differently. Missing is reported, because a
    // name that is not in the schema is named whatever its row count, while Zero exists and is
    // dropped without a word. Several names are spelled in another case than in the schema and
    // still find their tables.
    const FillOptions options({.Tables = NameMap<TableSettings>{
                                   {S("dbo.Missing"), TableSettings({.Rows = 0})},
                                   {S("dbo.zero"), TableSettings({.Rows = 0})},
                                   {S("DBO.EDGE"), TableSettings()},
                                   {S("dbo.Ext"), TableSettings()},
                                   {S("dbo.Files"), TableSettings()},
                                   {S("dbo.History"), TableSettings()},
                                   {S("dbo.Node"), TableSettings()}}});
    const FillPlan p = plan(schema, options);
    EXPECT_EQ(order(p), QStringList{S("dbo.Node")});
    // The list is in name order here, not in the order of the options: dbo.Missing was given first
    // and comes last. The names use the schema's spelling, so DBO.EDGE is shown as dbo.Edge.
    EXPECT_EQ(leftOut(p), (QStringList{S("dbo.Edge: It is a graph edge table, whose rows join node rows."),
                                       S("dbo.Ext: It is an external table, whose rows live outside the database."),
                                       S("dbo.Files: It is a FileTable, which holds files and folders."),
                                       S("dbo.History: It is a history table, which SQL Server fills itself."),
                                       S("dbo.Missing: It is not in the database.")}));
    EXPECT_TRUE(p.Problems().empty());
    // Tables left out do not block the rest. One table to fill and no problems are enough.
    EXPECT_TRUE(p.CanFill());
}

TEST(FillPlannerTest, ServerIdentityAndUnmakeableColumns)
{
    // A column reads as name, type, nullable, identity, computed expression and default. A name
    // alone makes a NOT NULL int column, which the shorter entries in these tests rely on.
    const auto schema = makeSchema(
        {makeTable(S("dbo"), S("T"),
                   {{S("Id"), S("int"), false, true},
                    {S("Total"), S("int"), false, false, S("([A]+[B])")},
                    {S("Version"), S("timestamp")},
                    {S("Area"), S("geography"), true},
                    {S("Secret"), S("nvarchar(10)"), false, false, std::nullopt, S("('x')")}}),
         makeTable(S("dbo"), S("Shapes"), {{S("Id")}, {S("Shape"), S("geography")}})});
    const sql::ColumnInfo secret = schema.Tables()[0].Columns()[4];
    // The column list is copied, its fifth column is replaced, and a new list goes into a copy of
    // the table. The first schema stays unencrypted and is used again further down.
    auto encrypted = schema.Tables()[0].with([&](auto &f) {
        std::vector<sql::ColumnInfo> cols(f.Columns.begin(), f.Columns.end());
        cols[4] = cols[4].with([](auto &c) { c.Encryption = sql::ColumnEncryption({.KeyName = S("k")}); });
        f.Columns = sql::SchemaList<sql::ColumnInfo>(cols);
    });
    const auto withSecret = makeSchema({encrypted, schema.Tables()[1]});
    const FillPlan p = plan(withSecret, fillTables({S("dbo.T"), S("dbo.Shapes")}));
    // Area and Shape have the same type but end differently. Area may be null, so it is left empty
    // with null=100 and its table stays. Shape is NOT NULL and has no default, so nothing can fill
    // it and the whole table is left out. Secret is encrypted but has a default, so that default
    // takes over.
    EXPECT_EQ(dumpPlan(p),
              S("table dbo.T rows=1000\n"
                "  column Id int Identity identity [null=0 unique] Identity, numbered on from the table's last value\n"
                "  column Total int Server server [null=0] Computed by SQL Server\n"
                "  column Version timestamp Server server [null=0] A rowversion, set by SQL Server\n"
                "  column Area geography Empty empty [null=100] It is geography, which Plentor can not make, so it is left empty\n"
                "  column Secret nvarchar Default default [null=0] It is Always Encrypted, so its default fills it\n"
                "left out dbo.Shapes: Column Shape is geography, which Plentor can not make, and has no default and can not be empty.\n"));
    const TableFill *t = p.Find(u"dbo.t");
    ASSERT_NE(t, nullptr);
    // The two written columns are Id and Area, since Identity and Empty columns are written. The
    // two Server columns and the Default one are not.
    EXPECT_EQ(t->Written().size(), 2u);
    EXPECT_TRUE(t->HasIdentity());

    // Choosing "empty" for the NOT NULL column is a problem, but no longer leaves the table out.
    const FillPlan chosen = plan(schema, withColumn(S("dbo.Shapes"), S("shape"), ColumnSettings({.Generator = S("Empty")})));
    EXPECT_TRUE(chosen.LeftOut().empty());
    // The settings said shape and Empty, so column and generator names are both matched ignoring
    // case, and the problem uses the schema's spelling.
    EXPECT_EQ(problems(chosen), QStringList{S("dbo.Shapes.Shape can not be empty.")});
    EXPECT_EQ(column(chosen, "dbo.Shapes", "Shape").Role(), ColumnRole::Empty);
}

// One choice for one column, with the dump line and the problems the plan should then hold. An
// accepted choice makes the line end in (chosen) and leaves the problems empty.
struct ChoiceCase
{
    const char *name;
    Col col;
    ColumnSettings settings;
    const char *dump;     // the column's dump line
    const char *problems; // joined by "\n"
};

// GoogleTest finds this function through the parameter's type and uses it to print the parameter.
// Without it a failing case would be shown as raw bytes rather than by its name.
void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class FillPlannerChoose : public testing::TestWithParam<ChoiceCase>
{
};

// Plans a table that holds the case's column, picks that column's line out of the dump, and checks
// it together with all problems of the plan. A case that expects no problems therefore also fails
// when another column raises one.
TEST_P(FillPlannerChoose, AppliesOrRefusesTheChoice)
{
    const ChoiceCase &c = GetParam();
    std::vector<Col> columns{{S("RowId"), S("int"), false, true}, c.col};
    // The foreign key below needs a column called Parent. It is added here unless the case brings
    // its own, as a second one would give the table two columns of the same name.
    if (c.col.name != u"Parent")
        columns.push_back({S("Parent"), S("int"), true});
    // The parent table is not filled by this plan, but it has 5 rows. Without them the key would
    // have nothing to point to, and the Parent column could not take its values from dbo.P.Id.
    const auto schema = makeSchema({makeTable(S("dbo"), S("T"), columns,
                                              {{S("FK_T_P"), {S("Parent")}, S("dbo"), S("P"), {S("Id")}}}),
                                    makeTable(S("dbo"), S("P"), {{S("Id")}}, {}, 5)});
    const FillPlan p = plan(schema, withColumn(S("dbo.T"), c.col.name, c.settings));
    QStringList lines = dumpPlan(p).split(u'\n');
    // The space at the end makes the whole name match, so a column whose name only begins the same
    // way is not picked up.
    const QString prefix = QStringLiteral("  column ") + c.col.name + u' ';
    QString line;
    for (const QString &l : lines) {
        if (l.startsWith(prefix))
            line = l;
    }
    EXPECT_EQ(line, S(c.dump));
    EXPECT_EQ(problems(p).join(u'\n'), S(c.problems));
}

using CS = ColumnSettings;
// Min and Max may be unset, so the parsed number is wrapped as an optional that holds a value.
const auto Dec = [](const char *text) { return std::optional<core::Decimal>(core::Decimal::Parse(QString::fromLatin1(text))); };

// Limits of 5 and 9 are taken, but 9 and 5 are refused together and the column keeps min=1
// max=100000. A share of 101 is refused too, so the nullable Note keeps null=10. Settings with
// nothing set still count as a choice, so that line ends in (chosen). Qty without a default is the
// one case that shows both a problem and the chosen fill. On the foreign key the generator is
// refused, yet the line shows the asked share of 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, FillPlannerChoose,
    testing::Values(
        ChoiceCase{"identity", {S("Id"), S("int"), false, true}, CS({.Generator = S("integer")}),
                   "  column Id int Identity identity [null=0 unique] Identity, numbered on from the table's last value",
                   "dbo.T.Id is an identity column, numbered by Plentor, so its values can not be chosen."},
        ChoiceCase{"server", {S("Total"), S("int"), false, false, S("(1)")}, CS({.Generator = S("integer")}),
                   "  column Total int Server server [null=0] Computed by SQL Server",
                   "dbo.T.Total is set by SQL Server, so its values can not be chosen."},
        ChoiceCase{"share above 100", {S("Note"), S("nvarchar(20)"), true}, CS({.NullPercent = 101}),
                   "  column Note nvarchar Value sentence [null=10] Sentence, from the column's name",
                   "dbo.T.Note: the share of empty rows must be from 0 to 100."},
        ChoiceCase{"share on NOT NULL", {S("Note"), S("nvarchar(20)")}, CS({.NullPercent = 20}),
                   "  column Note nvarchar Value sentence [null=0] Sentence, from the column's name",
                   "dbo.T.Note can not be empty."},
        ChoiceCase{"share", {S("Note"), S("nvarchar(20)"), true}, CS({.NullPercent = 30}),
                   "  column Note nvarchar Value sentence [null=30] Sentence, from the column's name, with your limits (chosen)", ""},
        ChoiceCase{"foreign key", {S("Parent"), S("int"), true}, CS({.Generator = S("integer"), .NullPercent = 0}),
                   "  column Parent int ForeignKey foreign-key [null=0] From dbo.P.Id",
                   "dbo.T.Parent takes its values from the table its foreign key points to."},
        ChoiceCase{"unknown generator", {S("Note"), S("nvarchar(20)")}, CS({.Generator = S("e-mail")}),
                   "  column Note nvarchar Value sentence [null=0] Sentence, from the column's name",
                   "dbo.T.Note: there is no generator called e-mail."},
        ChoiceCase{"default without one", {S("Qty")}, CS({.Generator = S("default")}),
                   "  column Qty int Default default [min=1 max=100 null=0] Left to its default, as you chose (chosen)",
                   "dbo.T.Qty has no default and can not be empty, so it can not be left to a default."},
        ChoiceCase{"default", {S("Qty"), S("int"), false, false, std::nullopt, S("((0))")}, CS({.Generator = S("DEFAULT")}),
                   "  column Qty int Default default [min=1 max=100 null=0] Left to its default, as you chose (chosen)", ""},
        ChoiceCase{"empty", {S("Qty"), S("int"), true}, CS({.Generator = S("empty")}),
                   "  column Qty int Empty empty [min=1 max=100 null=100] Left empty, as you chose (chosen)", ""},
        ChoiceCase{"does not fit", {S("Qty")}, CS({.Generator = S("email")}),
                   "  column Qty int Value integer [min=1 max=100 null=0] A quantity, from the column's name",
                   "dbo.T.Qty: Email can not go in a int column."},
        ChoiceCase{"limits only", {S("Flags")}, CS({.Min = Dec("5"), .Max = Dec("9")}),
                   "  column Flags int Value integer [min=5 max=9 null=0] A whole number, from the column's type, with your limits (chosen)", ""},
        ChoiceCase{"limits backwards", {S("Flags")}, CS({.Min = Dec("9"), .Max = Dec("5")}),
                   "  column Flags int Value integer [min=1 max=100000 null=0] A whole number, from the column's type",
                   "dbo.T.Flags: the smallest value is more than the largest."},
        ChoiceCase{"nothing set", {S("Flags")}, CS(),
                   "  column Flags int Value integer [min=1 max=100000 null=0] A whole number, from the column's type, with your limits (chosen)", ""},
        ChoiceCase{"named generator", {S("Code"), S("nvarchar(20)")}, CS({.Generator = S("Pattern"), .Pattern = S("[A-Z]{3}")}),
                   "  column Code nvarchar Value pattern [pattern=[A-Z]{3} null=0] From a pattern, as you chose (chosen)", ""},
        ChoiceCase{"bad pattern", {S("Code"), S("nvarchar(20)")}, CS({.Generator = S("pattern")}),
                   "  column Code nvarchar Value code [null=0] Code, such as ABC-12345, from the column's name",
                   "dbo.T.Code: The pattern is empty."},
        ChoiceCase{"list, sql and csv need sources", {S("Code"), S("nvarchar(20)")}, CS({.Generator = S("list")}),
                   "  column Code nvarchar Value code [null=0] Code, such as ABC-12345, from the column's name",
                   "dbo.T.Code: a list needs at least one value."},
        ChoiceCase{"blank query", {S("Code"), S("nvarchar(20)")}, CS({.Generator = S("sql"), .Query = S("  ")}),
                   "  column Code nvarchar Value code [null=0] Code, such as ABC-12345, from the column's name",
                   "dbo.T.Code: a SQL query is needed."},
        ChoiceCase{"no file", {S("Code"), S("nvarchar(20)")}, CS({.Generator = S("csv")}),
                   "  column Code nvarchar Value code [null=0] Code, such as ABC-12345, from the column's name",
                   "dbo.T.Code: a CSV file is needed."},
        ChoiceCase{"dates backwards", {S("Made"), S("date")},
                   CS({.From = core::DateTime(2020, 1, 2), .To = core::DateTime(2020, 1, 1)}),
                   "  column Made date Value date [from=2021-05-01 00:00:00 to=2026-05-01 00:00:00 null=0] A date in the last five years, from the column's type",
                   "dbo.T.Made: the earliest date is after the latest."}));

TEST(FillPlannerTest, UnknownColumnsAreNamedInKeyOrder)
{
    const auto schema = makeSchema({makeTable(S("dbo"), S("T"), {{S("Id")}})});
    // The key id finds the column Id, so three of the four names are unknown.
    const FillOptions options({.Tables = NameMap<TableSettings>{
                                   {S("dbo.T"), TableSettings({.Columns = NameMap<ColumnSettings>{
                                                                   {S("Zed"), CS()}, {S("id"), CS()}, {S("a_b"), CS()}, {S("ab"), CS()}}})}}});
    // The order fits a comparison in upper case: B comes before the underscore, so ab comes before
    // a_b, and Z comes last. Comparing in lower case would put a_b first, and comparing the text
    // as it stands would put Zed first.
    EXPECT_EQ(problems(plan(schema, options)),
              (QStringList{S("dbo.T has no column ab."), S("dbo.T has no column a_b."), S("dbo.T has no column Zed.")}));
}

// The two tables differ only in the case of one letter, and dbo.T has a NOT NULL key into dbo.t.
// If the key's parent were matched ignoring case alone, the key would look like one from dbo.T to
// itself, and the table would be planned instead of left out.
TEST(FillPlannerTest, NamesDifferingOnlyInCaseTakeTheExactSpellingFirst)
{
    // Under a case-sensitive collation dbo.T and dbo.t are two tables.
    const auto schema = makeSchema({makeTable(S("dbo"), S("T"), {{S("Id")}, {S("Ref")}},
                                              {{S("FK_T_t"), {S("Ref")}, S("dbo"), S("t"), {S("Id")}}}, 0),
                                    makeTable(S("dbo"), S("t"), {{S("Id")}}, {}, 0)});
    // dbo.T points at the empty, unfilled dbo.t: not a self key, so it is left out.
    EXPECT_EQ(leftOut(plan(schema, fillTables({S("dbo.T")}))),
              QStringList{S("dbo.T: It needs rows in dbo.t, which is empty. Fill dbo.t too.")});
    // The exact spelling picks the second table, though the first also matches when case is
    // ignored. It has no foreign key, so having 0 rows does not keep it out.
    const FillPlan small = plan(schema, fillTables({S("dbo.t")}));
    EXPECT_EQ(order(small), QStringList{S("dbo.t")});
    // A spelling that matches neither exactly takes the first in catalog order.
    EXPECT_EQ(leftOut(plan(schema, fillTables({S("DBO.T")}))).join(u'|'),
              S("dbo.T: It needs rows in dbo.t, which is empty. Fill dbo.t too."));
}

TEST(FillPlannerTest, KeysToEmptyParentsAndParentsWithRows)
{
    const Col customer{S("CustomerId"), S("int")};
    const Col nullableCustomer{S("CustomerId"), S("int"), true};
    // Varies the two things that decide a key's fate when its parent is not being filled: whether
    // the column may be null, and the parent's row count, which may also be absent.
    const auto orders = [](Col c, std::optional<qint64> parentRows) {
        return makeSchema({makeTable(S("dbo"), S("Orders"), {{S("Id")}, c},
                                     {{S("FK_Orders_Customers"), {S("CustomerId")}, S("dbo"), S("Customers"), {S("Id")}}}),
                           makeTable(S("dbo"), S("Customers"), {{S("Id")}}, {}, parentRows)});
    };
    // The column can not be null and the parent has 0 rows, so no row could be made. The only
    // table drops out, which leaves nothing to fill.
    const FillPlan refused = plan(orders(customer, 0), fillTables({S("dbo.Orders")}));
    EXPECT_EQ(leftOut(refused), QStringList{S("dbo.Orders: It needs rows in dbo.Customers, which is empty. Fill dbo.Customers too.")});
    EXPECT_FALSE(refused.CanFill());

    // With a nullable column the same empty parent costs only the key. The column turns Empty with
    // null=100, the key stays in the plan marked left-empty, and a note says why.
    const FillPlan empty = plan(orders(nullableCustomer, 0), fillTables({S("dbo.Orders")}));
    EXPECT_EQ(dumpPlan(empty),
              S("table dbo.Orders rows=1000\n"
                "  column Id int Value integer [min=1 max=100000 null=0] A whole number, from the column's type\n"
                "  column CustomerId int Empty empty [null=100] Left empty, from FK_Orders_Customers\n"
                "  key FK_Orders_Customers (CustomerId) -> dbo.Customers [dbo.Customers] (Id) left-empty\n"
                "  note FK_Orders_Customers is left empty, as dbo.Customers has no rows.\n"));

    // Only a count of 0 makes a parent empty. With 12 rows, or with no count at all, the key is
    // kept and the column takes its values from the parent.
    for (std::optional<qint64> rows : {std::optional<qint64>(12), std::optional<qint64>()}) {
        const FillPlan kept = plan(orders(customer, rows), fillTables({S("dbo.Orders")}));
        EXPECT_EQ(column(kept, "dbo.Orders", "CustomerId").Why(), S("From dbo.Customers.Id"));
        EXPECT_FALSE(kept.Tables()[0].Keys()[0].LeftEmpty());
    }
}

TEST(FillPlannerTest, ChainsLeaveOutPassByPass)
{
    // C -> B -> A; A is empty and not filled; both keys NOT NULL.
    const auto chain = [](qint64 rowsOfB) {
        return makeSchema({makeTable(S("dbo"), S("A"), {{S("Id")}}, {}, 0),
                           makeTable(S("dbo"), S("B"), {{S("Id")}, {S("AId")}}, {{S("FK_B"), {S("AId")}, S("dbo"), S("A"), {S("Id")}}}, rowsOfB),
                           makeTable(S("dbo"), S("C"), {{S("Id")}, {S("BId")}}, {{S("FK_C"), {S("BId")}, S("dbo"), S("B"), {S("Id")}}})});
    };
    // B is refused because A has no rows. C could have been filled alongside B, but once B is out
    // and has 0 rows of its own, C has nothing to point to and is left out as well.
    EXPECT_EQ(leftOut(plan(chain(0), fillTables({S("dbo.C"), S("dbo.B")}))),
              (QStringList{S("dbo.B: It needs rows in dbo.A, which is empty. Fill dbo.A too."),
                           S("dbo.C: It needs rows in dbo.B, which is empty. Fill dbo.B too.")}));
    // B is still left out, since its own key needs rows in A. C stays this time, because the 3
    // rows already in B are enough for its key.
    const FillPlan kept = plan(chain(3), fillTables({S("dbo.C"), S("dbo.B")}));
    EXPECT_EQ(order(kept), QStringList{S("dbo.C")});
    EXPECT_EQ(leftOut(kept), QStringList{S("dbo.B: It needs rows in dbo.A, which is empty. Fill dbo.A too.")});
}

TEST(FillPlannerTest, OrderPutsParentsFirstAndSelfKeysNeverWait)
{
    // B points to C and C points to A, so the only order that suits the keys is A, C, B. That is
    // neither the order of the schema nor that of the options, so a planner that just kept either
    // one would fail here.
    const auto schema = makeSchema(
        {makeTable(S("dbo"), S("A"), {{S("Id")}, {S("Boss"), S("int"), true}}, {{S("FK_A_Self"), {S("Boss")}, S("dbo"), S("A"), {S("Id")}}}),
         makeTable(S("dbo"), S("B"), {{S("Id")}, {S("CId")}}, {{S("FK_B"), {S("CId")}, S("dbo"), S("C"), {S("Id")}}}),
         makeTable(S("dbo"), S("C"), {{S("Id")}, {S("AId")}}, {{S("FK_C"), {S("AId")}, S("dbo"), S("A"), {S("Id")}}})});
    const FillPlan p = plan(schema, fillTables({S("dbo.B"), S("dbo.A"), S("dbo.C")}));
    EXPECT_EQ(order(p), (QStringList{S("dbo.A"), S("dbo.C"), S("dbo.B")}));
    // Boss points back into its own table. If such a key counted as something to wait for, A could
    // never be placed, so it is marked as a self key and keeps its values.
    const KeyFill &self = p.Tables()[0].Keys()[0];
    EXPECT_TRUE(self.IsSelf());
    EXPECT_FALSE(self.LeftEmpty());
    EXPECT_EQ(self.Parent(), S("dbo.A"));
    EXPECT_EQ(column(p, "dbo.A", "Boss").Why(), S("From dbo.A.Id"));
}

TEST(FillPlannerTest, LoopsAreBrokenThroughNullableKeysOrLeftOut)
{
    // A and B point to each other, and C points to A from outside the loop. The three flags say,
    // in turn, whether the key column of A, B and C may be null.
    const auto loop = [](bool aNullable, bool bNullable, bool cNullable) {
        return makeSchema(
            {makeTable(S("dbo"), S("A"), {{S("Id")}, {S("BId"), S("int"), aNullable}}, {{S("FK_A"), {S("BId")}, S("dbo"), S("B"), {S("Id")}}}),
             makeTable(S("dbo"), S("B"), {{S("Id")}, {S("AId"), S("int"), bNullable}}, {{S("FK_B"), {S("AId")}, S("dbo"), S("A"), {S("Id")}}}),
             makeTable(S("dbo"), S("C"), {{S("Id")}, {S("AId"), S("int"), cNullable}}, {{S("FK_C"), {S("AId")}, S("dbo"), S("A"), {S("Id")}}})});
    };
    const QStringList all{S("dbo.A"), S("dbo.B"), S("dbo.C")};
    // No key can be left empty, so nothing can go first. C is not part of the loop itself, but it
    // waits on A, so it is left out too and named along with the other two.
    const FillPlan stuck = plan(loop(false, false, false), fillTables(all));
    EXPECT_TRUE(stuck.Tables().empty());
    EXPECT_EQ(leftOut(stuck),
              (QStringList{S("dbo.A: It and dbo.B, dbo.C point to each other through keys that can not be empty."),
                           S("dbo.B: It and dbo.A, dbo.C point to each other through keys that can not be empty."),
                           S("dbo.C: It and dbo.A, dbo.B point to each other through keys that can not be empty.")}));

    // Only C's key is nullable: it is no loop key, so C still waits on the stuck pair... and the
    // pair itself has nothing to break. With B's key nullable, B's key is left empty.
    const FillPlan broken = plan(loop(false, true, false), fillTables(all));
    // With its key left empty, B waits for nothing and goes first. A needs B and comes next, and C
    // needs A and comes last.
    EXPECT_EQ(order(broken), (QStringList{S("dbo.B"), S("dbo.A"), S("dbo.C")}));
    EXPECT_EQ(broken.Tables()[0].Notes().items(),
              std::vector<QString>{S("FK_B is left empty, as dbo.B and dbo.A point to each other.")});
    // The column's role and reason must agree with the note on the table, as all three come from
    // the same broken key.
    EXPECT_EQ(column(broken, "dbo.B", "AId").Role(), ColumnRole::Empty);
    EXPECT_EQ(column(broken, "dbo.B", "AId").Why(), S("Left empty, from FK_B"));
    EXPECT_TRUE(leftOut(broken).isEmpty());

    // A nullable key of C into the stuck pair is a loop candidate too, so C's key is left empty
    // first and C is filled; the pair is then left out.
    const FillPlan third = plan(loop(false, false, true), fillTables(all));
    EXPECT_EQ(order(third), QStringList{S("dbo.C")});
    // C has left the group by now, so the reasons for A and B name only each other.
    EXPECT_EQ(leftOut(third),
              (QStringList{S("dbo.A: It and dbo.B point to each other through keys that can not be empty."),
                           S("dbo.B: It and dbo.A point to each other through keys that can not be empty.")}));
}

TEST(FillPlannerTest, PlansAreEqualOnEveryRunAndThread)
{
    const auto schema = makeSchema(
        {makeTable(S("dbo"), S("A"), {{S("Id")}, {S("Email"), S("nvarchar(100)"), true}}),
         makeTable(S("dbo"), S("B"), {{S("Id")}, {S("AId"), S("int"), true}}, {{S("FK_B"), {S("AId")}, S("dbo"), S("A"), {S("Id")}}})});
    const QString expected = dumpPlan(plan(schema, fillTables({S("dbo.A"), S("dbo.B")})));
    // The tables are asked for in the opposite order, and the plan must still come out the same,
    // character for character.
    EXPECT_EQ(dumpPlan(plan(schema, fillTables({S("dbo.B"), S("dbo.A")}))), expected);
    // The list gets its full size before the threads start. Each thread then writes only its own
    // element and nothing is moved meanwhile, so no lock is needed.
    std::vector<QString> seen(4);
    std::vector<std::thread> threads;
    // The counter is captured by value, because it goes on changing while the threads run. The
    // schema and the list are captured by reference, which works because both outlive the join
    // below.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = dumpPlan(plan(schema, fillTables({S("dbo.B"), S("dbo.A")}))); });
    // The results may be read only after each thread has ended, so all are joined before the first
    // comparison.
    for (auto &t : threads)
        t.join();
    for (const QString &s : seen)
        EXPECT_EQ(s, expected);
}

} // namespace
