/*
 * Plans fills for small schemas built in the tests and checks how keys, unique sets and check
 * constraints shape the plan. Most tests print the plan with dumpPlan and compare the lines that
 * start with a given prefix, so a changed reason text or dump layout fails them just as a changed
 * decision does. The refusals to empty a table are read from the plan's problems instead. Expected
 * date ranges are written out in full and rest on the moment Ref handed to the planner. The last
 * test calls the date literal reader directly.
 */
#include "engine/plan/constraintplanner.h"
#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"

#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::plantest;

namespace {


// The dump lines of a plan that start with `prefix`.
QStringList lines(const FillPlan &plan, const char *prefix)
{
    // The prefix is matched from the start of the line, indent included, which is why callers pass
    // two leading spaces. It is a plain text match: "  column Id" would also take a column named
    // IdX.
    QStringList out;
    for (const QString &line : dumpPlan(plan).split(u'\n')) {
        if (line.startsWith(QString::fromLatin1(prefix)))
            out << line;
    }
    return out;
}

FillPlan planOne(const sql::TableInfo &table, FillOptions options = FillOptions())
{
    // Options that name no table are replaced as a whole by a fill of this one table, so any other
    // option set on them is lost. A test that needs its own options must list the table in them.
    if (options.Tables().empty())
        options = fillTables({table.FullName()});
    return FillPlanner::Plan(makeSchema({table}), options, Ref, &engine::HoldsLanguage);
}

// A unique set of one column marks that column unique, while a set of several, such as UX_AB,
// marks none of its columns and appears just as a line of its own. UX_Total rests on a computed
// column, so the plan can not keep it and gives a note in place of a unique line. IX_Plain is not
// unique and leaves no trace.
TEST(ConstraintPlannerTest, UniqueSetsMarkColumnsAndKeys)
{
    // After its name and type a column takes nullable, identity and the computed expression. A key
    // takes its columns, then unique, which holds when left out, then primary and the filter.
    const auto table = makeTable(
        S("dbo"), S("T"),
        {{S("Id")}, {S("Email"), S("nvarchar(100)"), true}, {S("Alias"), S("nvarchar(100)"), true},
         {S("A"), S("int"), true}, {S("B"), S("int")}, {S("Total"), S("int"), false, false, S("([A]+[B])")}},
        {}, 0,
        {{S("PK_T"), {S("Id")}, true, true},
         {S("UX_Email"), {S("Email")}},
         {S("UX_Alias"), {S("Alias")}, true, false, S("([Alias] IS NOT NULL)")},
         {S("UX_AB"), {S("A"), S("B")}},
         {S("UX_Total"), {S("Total")}},
         {S("IX_Plain"), {S("B")}, false}});
    const FillPlan plan = planOne(table);
    // Email and A may be null, yet get a null share of 0 because they are in unique sets, and SQL
    // Server lets a unique index hold a null key just once. Alias keeps its share of 10, as the
    // filter of UX_Alias leaves null rows out of the index.
    EXPECT_EQ(lines(plan, "  column"),
              (QStringList{
                  S("  column Id int Value sequence [min=1 max=100000 null=0 unique] Numbered on from the table's highest value, as it is the primary key"),
                  S("  column Email nvarchar Value email [null=0 unique] Email, from the column's name"),
                  S("  column Alias nvarchar Value text [null=10 unique] Text, from the column's type"),
                  S("  column A int Value integer [min=1 max=100000 null=0] A whole number, from the column's type"),
                  S("  column B int Value integer [min=1 max=100000 null=0] A whole number, from the column's type"),
                  S("  column Total int Server server [null=0] Computed by SQL Server")}));
    EXPECT_EQ(lines(plan, "  unique"),
              (QStringList{S("  unique PK_T (Id)"), S("  unique UX_Email (Email)"), S("  unique UX_Alias (Alias)"),
                           S("  unique UX_AB (A,B)")}));
    EXPECT_EQ(lines(plan, "  note"),
              QStringList{S("  note UX_Total is unique, but some of its columns are left to SQL Server, so rows may clash.")});
}

// The sequence is given to an integer primary key that the plan fills and for which no generator
// was chosen. The four tables differ in the key column's type, in identity and in a user's choice,
// to show each way in or out of that rule.
TEST(ConstraintPlannerTest, PrimaryKeysNumberedOnlyWhenPlannedIntegers)
{
    const auto pk = [](Col id) {
        return makeTable(S("dbo"), S("T"), {id, {S("Name"), S("nvarchar(10)")}}, {}, 0, {{S("PK_T"), {id.name}, true, true}});
    };
    // The range follows the type: bigint is numbered up to 1000000, where the int key in the test
    // above stops at 100000.
    EXPECT_EQ(lines(planOne(pk({S("Id"), S("bigint")})), "  column Id").join(u'|'),
              S("  column Id bigint Value sequence [min=1 max=1000000 null=0 unique] Numbered on from the table's highest value, as it is the primary key"));
    EXPECT_EQ(lines(planOne(pk({S("Id"), S("uniqueidentifier")})), "  column Id").join(u'|'),
              S("  column Id uniqueidentifier Value guid [null=0 unique] A GUID, from the column's type"));
    // SQL Server numbers an identity column itself, so there is no planned value whose uniqueness
    // the plan has to keep, and no unique line.
    const FillPlan identity = planOne(pk({S("Id"), S("int"), false, true}));
    EXPECT_TRUE(lines(identity, "  unique").isEmpty());
    // The options name dbo.T, so planOne uses them as they are. The chosen integer generator
    // replaces the sequence, but the column stays marked unique, since the key still has to hold.
    const FillOptions chosen({.Tables = NameMap<TableSettings>{
                                  {S("dbo.T"), TableSettings({.Columns = NameMap<ColumnSettings>{
                                                                  {S("Id"), ColumnSettings({.Generator = S("integer")})}}})}}});
    EXPECT_EQ(lines(planOne(pk({S("Id")}), chosen), "  column Id").join(u'|'),
              S("  column Id int Value integer [min=1 max=100000 null=0 unique] Whole number, as you chose (chosen)"));
}

// The foreign key column is also the whole primary key, so two rows can not share a parent and the
// key is marked one-per-parent. The primary key spells the column "pid" and the dump gives PId,
// which shows that key columns are matched ignoring case.
TEST(ConstraintPlannerTest, KeyThatIsTheWholePrimaryKeyIsOnePerParent)
{
    const auto schema = makeSchema({makeTable(S("dbo"), S("P"), {{S("Id")}}, {}, 10),
                                    makeTable(S("dbo"), S("C"), {{S("PId")}, {S("Note"), S("nvarchar(10)"), true}},
                                              {{S("FK_C_P"), {S("PId")}, S("dbo"), S("P"), {S("Id")}}}, 0,
                                              {{S("PK_C"), {S("pid")}, true, true}})});
    // Just dbo.C is filled. Its parent dbo.P is in the schema with a row count of 10, so there are
    // rows to point to without filling it.
    const FillPlan plan = FillPlanner::Plan(schema, fillTables({S("dbo.C")}), Ref, &engine::HoldsLanguage);
    EXPECT_EQ(lines(plan, "  key"), QStringList{S("  key FK_C_P (PId) -> dbo.P [dbo.P] (Id) one-per-parent")});
    EXPECT_EQ(lines(plan, "  unique"), QStringList{S("  unique PK_C (PId)")});
}

struct CheckCase
{
    const char *type;
    const char *definition;
    const char *column; // the dump line of column X
    // Null means that the plan must carry no note at all, not that notes go unchecked.
    const char *note = nullptr;
};

// Prints the type as well, since one definition can be tried on several: ([X]>(0)) is run for
// decimal(10,2) and for float, with different lowest values.
void PrintTo(const CheckCase &c, std::ostream *out)
{
    *out << c.type << " " << c.definition;
}

class ConstraintPlannerChecks : public testing::TestWithParam<CheckCase>
{
};

TEST_P(ConstraintPlannerChecks, NarrowsListsAndNotes)
{
    const CheckCase &c = GetParam();
    // The decimal(38,0) case needs a column named Price, as its definition and its expected amount
    // generator both depend on that name. The other cases use X, whose name suggests no generator,
    // so the type decides.
    const QString name = QString::fromLatin1(c.type) == u"decimal(38,0)" ? S("Price") : S("X");
    // The second constraint has its last flag set, which turns it off, and it is present in every
    // case. If it were read, X > 5000 would contradict cases such as X < 10, and in the Price case
    // it would name a column the table does not have.
    const auto table = makeTable(S("dbo"), S("T"), {{S("Id")}, {name, QString::fromLatin1(c.type)}}, {}, 0, {},
                                 {{S("CK_T"), QString::fromUtf8(c.definition)}, {S("CK_Off"), S("([X]>(5000))"), true}});
    const FillPlan plan = planOne(table);
    // Index 1 is the tested column, as Id comes first. QStringList::value gives an empty string
    // when the index is out of range, so a missing line fails the comparison instead of stopping
    // the run.
    EXPECT_EQ(lines(plan, "  column ").value(1), QString::fromUtf8(c.column));
    EXPECT_EQ(lines(plan, "  note").join(u'|'), c.note ? QString::fromUtf8(c.note) : QString());
}

// The name CK_T is part of this text, so the constraint built in the test above must keep it. A
// note does not undo what was read: for X > 1 AND X LIKE '1%' the minimum still rises to 2 and
// this note is given too.
const char *const Unreadable =
    "  note Plentor can not read the check constraint CK_T, so some rows may be refused. Set its columns' values to suit it, or turn off checking.";

// A strict bound moves in by one step of the type: above 0 starts at 0.01 for decimal(10,2) and
// 0.000001 for float, below 10 ends at 9 for int, and dates move by a day or a second. A bound
// that misses the usual range moves the range along: decimal from 5000 runs to 6000, smallint up
// to -5 starts at -1004, and dates before 2000 cover the five years that end on 1999-12-31. A
// bound the usual range already meets, such as 2020-01-01, changes just the reason.
INSTANTIATE_TEST_SUITE_P(
    Definitions, ConstraintPlannerChecks,
    testing::Values(
        CheckCase{"decimal(10,2)", "([X]>(0))",
                  "  column X decimal Value decimal [min=0.01 max=1000 null=0] A number, from the column's type, inside the check constraint CK_T"},
        CheckCase{"decimal(10,2)", "([X]>=(5000))",
                  "  column X decimal Value decimal [min=5000 max=6000 null=0] A number, from the column's type, inside the check constraint CK_T"},
        CheckCase{"int", "([X]<(10))",
                  "  column X int Value integer [min=1 max=9 null=0] A whole number, from the column's type, inside the check constraint CK_T"},
        CheckCase{"smallint", "([X]<=(-5))",
                  "  column X smallint Value integer [min=-1004 max=-5 null=0] A whole number, from the column's type, inside the check constraint CK_T"},
        CheckCase{"float", "([X]>(0))",
                  "  column X float Value decimal [min=0.000001 max=1000 null=0] A number, from the column's type, inside the check constraint CK_T"},
        CheckCase{"nvarchar(10)", "([X]='A')",
                  "  column X nvarchar Value list [values=A null=0] From the check constraint CK_T"},
        CheckCase{"nvarchar(10)", "([X]='A' OR [X]='B')",
                  "  column X nvarchar Value list [values=A|B null=0] From the check constraint CK_T"},
        CheckCase{"nvarchar(10)", "([X]>'B')",
                  "  column X nvarchar Value text [null=0] Text, from the column's type"},
        CheckCase{"date", "([X]>='2020-01-01')",
                  "  column X date Value date [from=2021-05-01 00:00:00 to=2026-05-01 00:00:00 null=0] A date in the last five years, from the column's type, inside the check constraint CK_T"},
        CheckCase{"date", "([X]>='2024-01-01')",
                  "  column X date Value date [from=2024-01-01 00:00:00 to=2026-05-01 00:00:00 null=0] A date in the last five years, from the column's type, inside the check constraint CK_T"},
        CheckCase{"datetime", "([X]>'20240101 10:30:00')",
                  "  column X datetime Value date-time [from=2024-01-01 10:30:01 to=2026-05-01 00:00:00 null=0] A date in the last five years, from the column's type, inside the check constraint CK_T"},
        CheckCase{"date", "([X]<'20000101')",
                  "  column X date Value date [from=1994-12-31 00:00:00 to=1999-12-31 00:00:00 null=0] A date in the last five years, from the column's type, inside the check constraint CK_T"},
        // Literals the column's type can not take make the constraint unreadable.
        CheckCase{"date", "([X]>getdate())", "  column X date Value date [from=2021-05-01 00:00:00 to=2026-05-01 00:00:00 null=0] A date in the last five years, from the column's type", Unreadable},
        CheckCase{"date", "([X]>'tomorrow')", "  column X date Value date [from=2021-05-01 00:00:00 to=2026-05-01 00:00:00 null=0] A date in the last five years, from the column's type", Unreadable},
        CheckCase{"int", "([X]>'abc')", "  column X int Value integer [min=1 max=100000 null=0] A whole number, from the column's type", Unreadable},
        CheckCase{"int", "([X]>(1) AND [X] like '1%')",
                  "  column X int Value integer [min=2 max=100000 null=0] A whole number, from the column's type, inside the check constraint CK_T", Unreadable},
        // Near the ends of the decimal and date ranges the bounds are held at those ends.
        CheckCase{"decimal(38,0)", "([Price]>=(79228162514264337593543950335))",
                  "  column Price decimal Value amount [min=79228162514264337593543950335 max=79228162514264337593543950335 null=0] An amount of money, from the column's name, inside the check constraint CK_T"},
        CheckCase{"datetime2", "([X]>'9998-06-01')",
                  "  column X datetime2 Value date-time [from=9998-06-01 00:00:01 to=9999-12-31 23:59:59 null=0] A date in the last five years, from the column's type, inside the check constraint CK_T"},
        CheckCase{"datetime2", "([X]<'0003-01-01')",
                  "  column X datetime2 Value date-time [from=0001-01-01 00:00:00 to=0002-12-31 23:59:59 null=0] A date in the last five years, from the column's type, inside the check constraint CK_T"}));

// A foreign key column takes its values from the parent's rows, so a check on it has to limit
// which parents are picked. The number bound on LevelId and the value list on KindId can be kept
// that way, and their reasons name the constraint.
TEST(ConstraintPlannerTest, ChecksOnKeyColumnsAreKeptByTheParentPicks)
{
    const auto level = makeTable(S("dbo"), S("Level"), {{S("Id"), S("tinyint")}}, {}, 50);
    const auto task = makeTable(S("dbo"), S("Task"),
                                {{S("Id")}, {S("LevelId"), S("tinyint")}, {S("Code"), S("nvarchar(5)")}, {S("KindId"), S("int"), true}},
                                {{S("FK_Task_Level"), {S("LevelId")}, S("dbo"), S("Level"), {S("Id")}},
                                 {S("FK_Task_Code"), {S("Code")}, S("dbo"), S("Code"), {S("Code")}},
                                 {S("FK_Task_Kind"), {S("KindId")}, S("dbo"), S("Kind"), {S("Id")}}},
                                0, {},
                                {{S("CK_Level"), S("([LevelId]<=(5))")},
                                 {S("CK_Kind"), S("([KindId]=(1) OR [KindId]=(2))")},
                                 {S("CK_Code"), S("([Code]>'M')")}});
    const auto code = makeTable(S("dbo"), S("Code"), {{S("Code"), S("nvarchar(5)")}}, {}, 3);
    // The parents are not filled, but they have row counts of 50, 3 and 2, so Task has rows to
    // pick from.
    const FillPlan plan = FillPlanner::Plan(makeSchema({level, task, code, makeTable(S("dbo"), S("Kind"), {{S("Id")}}, {}, 2)}),
                                            fillTables({S("dbo.Task")}), Ref, &engine::HoldsLanguage);
    const QStringList columns = lines(plan, "  column ");
    // An assertion, as the lines below index the list directly.
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[1], S("  column LevelId tinyint ForeignKey foreign-key [null=0] From dbo.Level.Id, inside the check constraint CK_Level"));
    EXPECT_EQ(columns[2], S("  column Code nvarchar ForeignKey foreign-key [null=0] From dbo.Code.Code"));
    EXPECT_EQ(columns[3], S("  column KindId int ForeignKey foreign-key [null=10] From dbo.Kind.Id, inside the check constraint CK_Kind"));
    // A bound on a text key can not be kept by picking parents: it is noted as not read.
    EXPECT_EQ(lines(plan, "  note"),
              QStringList{S("  note Plentor can not read the check constraint CK_Code, so some rows may be refused. Set its columns' values to "
                            "suit it, or turn off checking.")});
}

// Only CK_Nums becomes an order: int and bigint pair up, and [Hi]>=[Lo] is turned round to Lo <=
// Hi. In CK_Dates a date column and a datetime2 column do not count as one family. In CK_Made the
// Made column is computed by SQL Server, so the plan has no value of its own to put in order.
TEST(ConstraintPlannerTest, OrdersNeedTwoValueColumnsOfOneFamily)
{
    const auto table = makeTable(S("dbo"), S("T"),
                                 {{S("Id")}, {S("StartDate"), S("date")}, {S("EndDate"), S("datetime2")},
                                  {S("Lo"), S("int")}, {S("Hi"), S("bigint")}, {S("Made"), S("datetime2"), false, false, S("(getdate())")}},
                                 {}, 0, {},
                                 {{S("CK_Dates"), S("([StartDate]<[EndDate])")}, {S("CK_Nums"), S("([Hi]>=[Lo])")},
                                  {S("CK_Made"), S("([Made]>[Lo])")}});
    EXPECT_EQ(lines(planOne(table), "  order"), QStringList{S("  order CK_Nums Lo <= Hi")});
}

TEST(ConstraintPlannerTest, EmptyFirstRefusesToStrandRows)
{
    // The argument is the row count of dbo.Orders, and no value stands for an unknown count. The
    // foreign key writes the parent as "customers", so the planner has to find dbo.Customers
    // ignoring case.
    const auto schema = [](std::optional<qint64> ordersRows) {
        return makeSchema({makeTable(S("dbo"), S("Customers"), {{S("Id")}}, {}, 10),
                           makeTable(S("dbo"), S("Orders"), {{S("Id")}, {S("CustomerId")}},
                                     {{S("FK_O_C"), {S("CustomerId")}, S("dbo"), S("customers"), {S("Id")}}}, ordersRows)});
    };
    const FillOptions options = fillTables({S("dbo.Customers")}).with([](FillOptions::Fields &f) { f.EmptyFirst = true; });
    // Orders has five rows and is not filled, so emptying Customers would leave those rows without
    // a parent. The plan reports this as a problem, not as a note.
    EXPECT_EQ(FillPlanner::Plan(schema(5), options, Ref, &engine::HoldsLanguage).Problems().items(),
              std::vector<QString>{S("dbo.Customers can not be emptied first, as dbo.Orders points to it and keeps its rows. "
                                     "Fill dbo.Orders too, or add rows without emptying.")});
    // An unknown count is treated like a table with rows, because the planner can not tell that
    // nothing would be stranded.
    EXPECT_EQ(FillPlanner::Plan(schema(std::nullopt), options, Ref, &engine::HoldsLanguage).Problems().size(), 1u);
    // With no rows in Orders there is nothing to strand. The next two checks lift the refusal in
    // other ways: by not emptying at all, and by filling Orders too, so that it does not keep its
    // old rows.
    EXPECT_TRUE(FillPlanner::Plan(schema(0), options, Ref, &engine::HoldsLanguage).Problems().empty());
    EXPECT_TRUE(FillPlanner::Plan(schema(5), fillTables({S("dbo.Customers")}), Ref, &engine::HoldsLanguage).Problems().empty());
    const FillOptions both = fillTables({S("dbo.Customers"), S("dbo.Orders")}).with([](FillOptions::Fields &f) { f.EmptyFirst = true; });
    EXPECT_TRUE(FillPlanner::Plan(schema(5), both, Ref, &engine::HoldsLanguage).Problems().empty());
}

TEST(ConstraintPlannerTest, DateLiteralsAsStored)
{
    using detail::ReadDateLiteral;
    const core::DateTime day(2020, 1, 2, core::DateTimeKind::Utc);
    EXPECT_EQ(ReadDateLiteral(u"2020-01-02"), day);
    EXPECT_EQ(ReadDateLiteral(u"2020/01/02"), day);
    EXPECT_EQ(ReadDateLiteral(u"20200102"), day);
    // Times are checked as an offset from midnight: 10:30:15 is 36000 + 1800 + 15 = 37815 seconds,
    // and the 630 minutes below are 10:30 without seconds.
    EXPECT_EQ(ReadDateLiteral(u"20200102 10:30:15")->Ticks(), day.AddSeconds(10 * 3600 + 30 * 60 + 15).Ticks());
    EXPECT_EQ(ReadDateLiteral(u"2020-01-02T10:30")->Ticks(), day.AddMinutes(630).Ticks());
    // The fraction is a decimal part of a second, so .5 is 500 milliseconds and not 5.
    EXPECT_EQ(ReadDateLiteral(u"2020-01-02 00:00:00.5")->Ticks(), day.AddMilliseconds(500).Ticks());
    // Ticks carry no time kind, so the kind is checked by itself.
    EXPECT_EQ(ReadDateLiteral(u"2020-01-02")->Kind(), core::DateTimeKind::Utc);
    // These are refused, not repaired: days, months and hours that do not exist, a time without a
    // date, a zone mark or offset, and parts without their leading zeros.
    for (const char16_t *bad : {u"2020-02-30", u"2020-13-01", u"10:30", u"2020-01-02Z", u"2020-01-02 25:00",
                                u"2020-01-02+01:00", u"tomorrow", u"", u"2020-1-2"})
        EXPECT_FALSE(ReadDateLiteral(bad)) << QString::fromUtf16(bad).toStdString();
}

} // namespace
