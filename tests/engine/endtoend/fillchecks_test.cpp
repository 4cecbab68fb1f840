// The end-to-end checks must catch what they promise to: a small database whose rows break one
// promise at a time (a dangling key, a unique clash that only a case-insensitive collation sees,
// a repeated or backward identity, a broken check, a NULL share off its mark, a short table
// without a note), the check evaluator's forms, and the reader of a script's rows.

#include "tests/engine/support/fillchecks.h"
#include "tests/engine/support/scriptrows.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using tds::SqlValue;
using tds::testserver::StoredRow;

namespace {

// Tests the checkers on hand-made data, with no server involved. The first test builds a sound
// Shop for each case, lets the case spoil its rows, results or schema, and looks for a piece of
// the expected sentence in what CheckFill returns. The other tests feed definitions, filters,
// script text and single values straight to the helpers that read them. Shop ties its outcome to
// its own schema and plan by pointer, so a change a case makes to the schema is seen by the check
// without further steps.
StoredRow row(std::initializer_list<const char *> columns, std::vector<SqlValue> values)
{
    // Values belong to names by position, so both lists must have the same length and order.
    auto names = std::make_shared<QStringList>();
    for (const char *c : columns)
        *names << QString::fromUtf8(c);
    return StoredRow{names, std::move(values)};
}

// The type is int for each planned column, even for Code, which the schema declares as
// varchar(10). What the cases rely on here is the name, the role and the share of NULLs.
ColumnFill planned(const char *name, bool nullable, qint32 nullPercent, ColumnRole role = ColumnRole::Value)
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QStringLiteral("int"), .Nullable = nullable}),
                       .Type = FillType::Parse(QStringLiteral("int")),
                       .Role = role,
                       .Rule = ValueRule({.NullPercent = nullPercent})});
}

// The row count is what the plan asks for; what was stored and reported is set apart from it in
// the outcome.
TableFill plannedTable(const char *name, qint32 rows, std::vector<ColumnFill> columns, std::vector<KeyFill> keys = {})
{
    return TableFill({.Table = sql::TableInfo({.Schema = QStringLiteral("dbo"), .Name = QString::fromLatin1(name)}),
                      .Rows = rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(columns)),
                      .Keys = core::RecordList<KeyFill>(std::move(keys))});
}

// Parents numbered by an identity; children with a nullable key, a filtered unique code, a
// share of NULLs and a check. Two parents were there; the fill adds four of each.
struct Shop
{
    GeneratedSchema schema;
    FillPlan plan;
    // Holds pointers to the schema and plan above, so a copied or moved Shop would still look at
    // the old object's members.
    FillOutcome outcome;

    Shop()
    {
        TableDescription parent;
        parent.name = QStringLiteral("Parent");
        // The 2 is the last number handed out. It matches the two parents already there, so the
        // fill goes on from 3.
        ColumnDescription id{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{1, 1, 2}, {}, {}};
        parent.columns = {id};
        parent.primaryKeyName = QStringLiteral("PK_Parent");
        parent.primaryKey = {QStringLiteral("Id")};
        TableDescription child;
        child.name = QStringLiteral("Child");
        // This Id is a plain int and not an identity, so the rules on repeated or backward numbers
        // are tried on Parent alone.
        child.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, {}, {}, {}},
                         {QStringLiteral("ParentId"), QStringLiteral("int"), true, {}, {}, {}},
                         {QStringLiteral("Code"), QStringLiteral("varchar(10)"), true, {}, {}, {}},
                         {QStringLiteral("Qty"), QStringLiteral("int"), true, {}, {}, {}}};
        child.primaryKeyName = QStringLiteral("PK_Child");
        child.primaryKey = {QStringLiteral("Id")};
        // The filter keeps NULL codes out of the unique set. Several cases put another filter in
        // its place to move rows in or out.
        child.uniqueIndexes = {{QStringLiteral("UX_Child_Code"), {QStringLiteral("Code")}, QStringLiteral("([Code] IS NOT NULL)")}};
        child.foreignKeys = {{QStringLiteral("FK_Child_Parent"), {QStringLiteral("ParentId")}, QStringLiteral("dbo"),
                              QStringLiteral("Parent"), {QStringLiteral("Id")}, QStringLiteral("NO_ACTION")}};
        // The sound rows have a NULL Qty, which makes the comparison unknown; a CHECK refuses a
        // row only when it is false.
        child.checks = {{QStringLiteral("CK_Child_Qty"), QStringLiteral("Qty"), QStringLiteral("([Qty]>(0))")}};
        // Stands in the schema but not in the plan, so its row must still be there after the fill.
        TableDescription other;
        other.name = QStringLiteral("Other");
        other.columns = {{QStringLiteral("N"), QStringLiteral("int"), false, {}, {}, {}}};
        schema.description.tables = {parent, child, other};

        // The NULL shares are 0 or 100 percent, which leaves no room for chance: four children
        // must have four NULLs in Qty and none elsewhere. OnePerParent asks that each child have a
        // parent of its own.
        plan = FillPlan({.Tables = core::RecordList<TableFill>(std::vector<TableFill>{
                             plannedTable("Parent", 4, {planned("Id", false, 0, ColumnRole::Identity)}),
                             plannedTable("Child", 4, {planned("Id", false, 0), planned("ParentId", true, 0, ColumnRole::ForeignKey),
                                                       planned("Code", true, 0), planned("Qty", true, 100)},
                                          {KeyFill({.Name = QStringLiteral("FK_Child_Parent"), .Columns = TextList({QStringLiteral("ParentId")}),
                                                    .Parent = QStringLiteral("dbo.Parent"), .ParentColumns = TextList({QStringLiteral("Id")}),
                                                    .OnePerParent = true})}),
                         })});
        outcome.schema = &schema;
        outcome.plan = &plan;
        // The order matters to the cases, which replace results[1] to change what is reported for
        // Child.
        outcome.results = {TableResult({.Table = QStringLiteral("dbo.Parent"), .Rows = 4, .Requested = 4}),
                           TableResult({.Table = QStringLiteral("dbo.Child"), .Rows = 4, .Requested = 4})};
        // Two parents with Ids 1 and 2, no children and one row in Other are the state the fill
        // finds.
        outcome.before[QStringLiteral("dbo.Parent")] = {row({"Id"}, {qint32(1)}), row({"Id"}, {qint32(2)})};
        outcome.before[QStringLiteral("dbo.Child")] = {};
        outcome.before[QStringLiteral("dbo.Other")] = {row({"N"}, {qint32(7)})};
        // Starting from a copy puts the old rows first: parents 0 and 1 are old, 2 to 5 are new
        // and carry the Ids 3 to 6.
        outcome.after = outcome.before;
        for (qint32 i = 3; i <= 6; ++i)
            outcome.after[QStringLiteral("dbo.Parent")].push_back(row({"Id"}, {i}));
        // Child i points at parent i, so the first two use the old parents and the last two the
        // new ones. The codes c1 to c4 are all different.
        for (qint32 i = 1; i <= 4; ++i)
            outcome.after[QStringLiteral("dbo.Child")].push_back(
                row({"Id", "ParentId", "Code", "Qty"}, {i, qint32(i), QStringLiteral("c%1").arg(i), SqlValue()}));
    }

    // Counts from 0, so child(0) is the row with Id 1. Its values stand in the order Id, ParentId,
    // Code, Qty, which gives the cases their indexes 0 to 3.
    StoredRow &child(size_t i) { return outcome.after[QStringLiteral("dbo.Child")][i]; }
    // Old rows are counted as well, so parent(2) is the first one the fill added.
    StoredRow &parent(size_t i) { return outcome.after[QStringLiteral("dbo.Parent")][i]; }
};

} // namespace

// A spoiled Shop may break a second promise along the way; the case asks just that the named one
// is among those reported. A case with an empty piece is stricter and allows no sentence at all.
TEST(FillChecks, EachBrokenPromiseIsReported)
{
    struct Case
    {
        const char *what;
        std::function<void(Shop &)> spoil;
        const char *reported; // a piece of the sentence; empty when nothing is broken
    };
    // The counts in the sentences follow from Shop. Parent has 2 old and 4 new rows, so one more
    // makes 7. With emptied set the old ones should be gone, and the 6 rows there are too many for
    // the 4 reported.
    const std::vector<Case> cases = {
        {"a sound fill", [](Shop &) {}, ""},
        {"a key naming no parent", [](Shop &s) { s.child(0).values[1] = qint32(99); }, "points through FK_Child_Parent at no row of dbo.Parent"},
        {"two children of one parent through a one-per-parent key", [](Shop &s) { s.child(1).values[1] = qint32(1); },
         "shares a parent through the one-per-parent key FK_Child_Parent"},
        {"a NULL key", [](Shop &s) { s.child(0).values[1] = SqlValue(); }, "dbo.Child.ParentId has 1 NULLs in 4 new rows"},
        {"codes alike but for case and trailing blanks",
         [](Shop &s) {
             // SQL Server ignores trailing blanks when it compares text, and a case-insensitive
             // collation ignores case, so "Abc  " and "aBC" are one key.
             s.child(0).values[2] = QStringLiteral("Abc  ");
             s.child(1).values[2] = QStringLiteral("aBC");
         },
         "breaks its unique set UX_Child_Code"},
        {"codes alike but for leading blanks", [](Shop &s) {
             // Leading blanks do count in a comparison, so these two are different keys.
             s.child(0).values[2] = QStringLiteral(" abc");
             s.child(1).values[2] = QStringLiteral("abc");
         }, ""},
        {"NULL codes outside the filtered index, but not their share",
         [](Shop &s) {
             // The filter leaves both rows out of the unique set. The plan wants 0 percent NULLs
             // in Code, so two of them in four rows are still one promise broken.
             s.child(0).values[2] = SqlValue();
             s.child(1).values[2] = SqlValue();
         },
         "dbo.Child.Code has 2 NULLs in 4 new rows"},
        {"an identity handed out again", [](Shop &s) { s.parent(2).values[0] = qint32(2); }, "dbo.Parent.Id hands out 2 again"},
        {"an identity going back", [](Shop &s) { std::swap(s.parent(4).values[0], s.parent(5).values[0]); },
         "goes from 6 to 5 against its increment 1"},
        {"a check broken", [](Shop &s) { s.child(2).values[3] = qint32(0); }, "breaks CK_Child_Qty ([Qty]>(0))"},
        {"a short table without a note",
         [](Shop &s) {
             // Taking the row away and reporting 3 keeps the stored and reported counts equal,
             // which leaves the absent note as the thing to find.
             s.outcome.after[QStringLiteral("dbo.Child")].pop_back();
             s.outcome.results[1] = TableResult({.Table = QStringLiteral("dbo.Child"), .Rows = 3, .Requested = 4});
         },
         "got 3 of 4 rows without a note"},
        {"a short table with its note",
         [](Shop &s) {
             // The same shortfall as in the case before, now explained, so it must pass.
             s.outcome.after[QStringLiteral("dbo.Child")].pop_back();
             s.outcome.results[1] = TableResult({.Table = QStringLiteral("dbo.Child"), .Rows = 3, .Requested = 4,
                                                 .Notes = TextList({QStringLiteral("dbo.Child got 3 of 4 rows, as its unique values ran out.")})});
         },
         ""},
        {"more rows stored than reported", [](Shop &s) { s.outcome.after[QStringLiteral("dbo.Parent")].push_back(row({"Id"}, {qint32(7)})); },
         "dbo.Parent reports 4 new rows but holds 7"},
        {"a table that is not filled changed", [](Shop &s) { s.outcome.after[QStringLiteral("dbo.Other")].clear(); },
         "dbo.Other is not filled but went from 1 to 0 rows"},
        {"an emptying fill that kept old rows", [](Shop &s) { s.outcome.emptied = true; }, "dbo.Parent reports 4 new rows but holds 6"},
        {"two NULL codes inside a filter on another column",
         [](Shop &s) {
             // Every child has a NULL Qty, so this filter takes them all in. A unique index in SQL
             // Server treats two NULLs as equal, hence the clash.
             s.schema.description.tables[1].uniqueIndexes[0].filter = QStringLiteral("([Qty] IS NULL)");
             s.child(0).values[2] = SqlValue();
             s.child(1).values[2] = SqlValue();
         },
         "breaks its unique set UX_Child_Code"},
        {"rows a filter leaves out may repeat a code",
         [](Shop &s) {
             // With Qty NULL the comparison is unknown, which puts the rows outside the filter,
             // and equal codes there do not clash.
             s.schema.description.tables[1].uniqueIndexes[0].filter = QStringLiteral("([Qty]>(0))");
             s.child(0).values[2] = QStringLiteral("same");
             s.child(1).values[2] = QStringLiteral("same");
         },
         ""},
        {"a filter the checks can not read",
         [](Shop &s) { s.schema.description.tables[1].uniqueIndexes[0].filter = QStringLiteral("([Code] like 'a%')"); },
         "has a filter the checks can not read"},
        {"codes alike but for case under a case-sensitive collation",
         [](Shop &s) {
             // The collation is set for this one column. Without it the two codes would clash, as
             // in the case with "aBC" above.
             s.schema.description.tables[1].collations[QStringLiteral("Code")] = QStringLiteral("SQL_Latin1_General_CP1_CS_AS");
             s.child(0).values[2] = QStringLiteral("abc");
             s.child(1).values[2] = QStringLiteral("ABC");
         },
         ""},
        {"codes stored as the same question marks",
         [](Shop &s) {
             // Letters a code page lacks are stored as question marks, so texts that once differed
             // can end up equal. The check must judge what is stored.
             s.child(0).values[2] = QStringLiteral("????");
             s.child(1).values[2] = QStringLiteral("????");
         },
         "breaks its unique set UX_Child_Code"},
        {"a code longer than its column", [](Shop &s) { s.child(3).values[2] = QStringLiteral("abcdefghijk"); },
         "dbo.Child.Code holds a value its type can not"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new Shop per case keeps one case's damage out of the next.
        Shop shop;
        c.spoil(shop);
        const QStringList broken = CheckFill(shop.outcome);
        // An empty piece begins with the terminating zero, which marks a case where nothing is
        // broken.
        if (*c.reported == 0) {
            EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(broken.join(u'\n').contains(QString::fromUtf8(c.reported))) << broken.join(u'\n').toStdString();
        }
    }
}

TEST(FillChecks, TheEvaluatorReadsTheGeneratedForms)
{
    struct Case
    {
        const char *definition;
        StoredRow values;
        // No value means the definition is not a form the evaluator reads, which differs from a
        // broken check. A NULL operand, or a column the row does not have, counts as kept.
        std::optional<bool> keeps;
    };
    const core::Date may(2024, 5, 1), june(2024, 6, 1);
    // Decimals compare by value, so 5.50 is not above 5.5, and text ignores case, so 'b' matches
    // 'B'. The date range takes in 2009-12-31 and leaves out 2010-01-01. The case with the doubled
    // bracket expects false on purpose: had the name Odd]Name not been found in the row, the
    // answer would be true.
    const std::vector<Case> cases = {
        {"([Qty]>(0))", row({"Qty"}, {qint32(1)}), true},
        {"([Qty]>(0))", row({"Qty"}, {qint32(0)}), false},
        {"([Qty]>(0))", row({"Qty"}, {SqlValue()}), true},
        {"([Qty]>(0))", row({"Other"}, {qint32(0)}), true}, // a column the load left to SQL Server
        {"([Price]>(5.5))", row({"Price"}, {core::Decimal::Parse(u"5.50")}), false},
        {"([Price]>(5.5))", row({"Price"}, {core::Decimal::Parse(u"5.51")}), true},
        {"([Weight]<(500))", row({"Weight"}, {qint64(499)}), true},
        {"([Grade]<=(5))", row({"Grade"}, {quint8(6)}), false},
        {"([Level]=(3))", row({"Level"}, {qint16(3)}), true},
        {"([Status]='A' OR [Status]='B' OR [Status]='C')", row({"Status"}, {QStringLiteral("b")}), true},
        {"([Status]='A' OR [Status]='B' OR [Status]='C')", row({"Status"}, {QStringLiteral("D")}), false},
        {"([Born]>='1950-01-01' AND [Born]<'2010-01-01')", row({"Born"}, {core::Date(1949, 12, 31)}), false},
        {"([Born]>='1950-01-01' AND [Born]<'2010-01-01')", row({"Born"}, {core::Date(2009, 12, 31)}), true},
        {"([Born]>='1950-01-01' AND [Born]<'2010-01-01')", row({"Born"}, {core::Date(2010, 1, 1)}), false},
        {"([Ordered]<[Shipped])", row({"Ordered", "Shipped"}, {may, may}), false},
        {"([Ordered]<=[Shipped])", row({"Ordered", "Shipped"}, {may, may}), true},
        {"([Ordered]<=[Shipped])", row({"Ordered", "Shipped"}, {june, may}), false},
        {"([Ordered]<[Shipped])", row({"Ordered", "Shipped"}, {june, SqlValue()}), true},
        {"([Odd]]Name]>(1))", row({"Odd]Name"}, {qint32(1)}), false},
        {"([Code] like 'A%')", row({"Code"}, {QStringLiteral("Ab")}), std::nullopt},
    };
    for (const Case &c : cases) {
        // Reads the first value for the trace, so each case needs a row with at least one.
        SCOPED_TRACE(std::string(c.definition) + " " + tds::toText(c.values.values[0]).toStdString());
        EXPECT_EQ(KeepsCheck(QString::fromUtf8(c.definition), c.values), c.keeps);
    }
}

TEST(FillChecks, TheScriptReaderReadsTheWritersForms)
{
    // The text is full of traps for a reader that splits on commas: they appear inside a bracketed
    // name, inside a quoted literal and inside no fewer than three CAST expressions. Doubled
    // quotes and a doubled bracket are there too, and GO must not be taken for a row.
    const QString script = QStringLiteral(
        "-- dbo.T: 2 rows\n"
        "INSERT INTO [dbo].[T]]x] ([Id], [Name, full], [Born], [At], [Price], [Rate], [Ok], [Key]) VALUES\n"
        "(1, CAST(N'a, b' AS nvarchar(max)) + NCHAR(10) + N'it''s', CAST('2024-05-01' AS date), "
        "CAST('2024-05-01T13:45:12.347' AS datetime), 12.50, 1.5E0, 1, '0f8fad5b-d9cb-469f-a165-70867728950e'),\n"
        "(2, NULL, NULL, NULL, -0.125, 1E+20, 0, NULL);\n"
        "GO\n");
    const auto tables = ReadScriptRows(script);
    // The key keeps the quoted spelling, doubled bracket included. The assertion comes first
    // because at() would throw on an absent key.
    ASSERT_EQ(tables.count(QStringLiteral("[dbo].[T]]x]")), 1u);
    const ScriptTable &t = tables.at(QStringLiteral("[dbo].[T]]x]"));
    EXPECT_EQ(t.columns, QStringList({u"Id"_qs, u"Name, full"_qs, u"Born"_qs, u"At"_qs, u"Price"_qs, u"Rate"_qs, u"Ok"_qs, u"Key"_qs}));
    ASSERT_EQ(t.rows.size(), 2u);
    // Three pieces are joined: the CAST loses its wrapper, NCHAR(10) becomes a line feed and the
    // doubled quote a single one.
    EXPECT_EQ(LiteralText(t.rows[0][1]), std::optional<QString>(u"a, b\nit's"_qs));
    EXPECT_EQ(LiteralText(t.rows[1][1]), std::nullopt);
    EXPECT_EQ(Comparable(LiteralText(t.rows[0][2]), u"date"_qs), Comparable(SqlValue(core::Date(2024, 5, 1)), u"date"_qs));
    // datetime keeps 1/300 s: the script's milliseconds and the stored value meet there.
    const core::DateTime at(2024, 5, 1, 13, 45, 12, 346);
    EXPECT_EQ(Comparable(LiteralText(t.rows[0][3]), u"datetime"_qs), Comparable(SqlValue(at.AddTicks(6667)), u"datetime"_qs));
    // The literal 12.50 and the stored 12.5 differ in trailing zeros only and must compare as
    // equal.
    EXPECT_EQ(Comparable(LiteralText(t.rows[0][4]), u"decimal(10,2)"_qs), Comparable(SqlValue(core::Decimal::Parse(u"12.5")), u"decimal"_qs));
    EXPECT_EQ(Comparable(LiteralText(t.rows[1][5]), u"float"_qs), Comparable(SqlValue(1e20), u"float"_qs));
    EXPECT_EQ(Comparable(LiteralText(t.rows[0][6]), u"bit"_qs), Comparable(SqlValue(true), u"bit"_qs));
    // The same identifier in lower and upper case must compare as equal.
    EXPECT_EQ(Comparable(LiteralText(t.rows[0][7]), u"uniqueidentifier"_qs),
              Comparable(std::optional<QString>(u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs), u"uniqueidentifier"_qs));
    // Guards the equalities above: a Comparable that gave one text for everything would satisfy
    // them but fail here.
    EXPECT_NE(Comparable(LiteralText(t.rows[0][4]), u"money"_qs), Comparable(LiteralText(t.rows[1][4]), u"money"_qs));
    // Two columns with one value must throw, so that a short row is not read with its values under
    // the wrong columns.
    EXPECT_THROW(ReadScriptRows(u"INSERT INTO [dbo].[T] ([a], [b]) VALUES\n(1);\n"_qs), std::runtime_error);
}

TEST(FillChecks, FiltersAreReadAsSqlServerStoresThem)
{
    struct Case
    {
        const char *filter;
        StoredRow values;
        // No value again marks a filter that can not be read. Otherwise a row is inside only when
        // the filter is true, so an unknown result is false here, where a CHECK would keep the
        // row.
        std::optional<bool> inside;
    };
    // In the case that joins a comparison and IS NULL with OR, a NULL Qty makes the first part
    // unknown and the second true, and the row is inside. With AND, one false part is enough to
    // leave it out.
    const std::vector<Case> cases = {
        {"([Email] IS NOT NULL)", row({"Email"}, {QStringLiteral("a@b.c")}), true},
        {"([Email] IS NOT NULL)", row({"Email"}, {SqlValue()}), false},
        {"([Email] IS NULL)", row({"Email"}, {SqlValue()}), true},
        {"([IsDeleted]=(0))", row({"IsDeleted", "Email"}, {false, SqlValue()}), true},
        {"([IsDeleted]=(0))", row({"IsDeleted", "Email"}, {true, SqlValue()}), false},
        {"([IsDeleted]=(0))", row({"IsDeleted"}, {SqlValue()}), false}, // unknown leaves the row out
        {"([IsDeleted]=(0) AND [Email] IS NOT NULL)", row({"IsDeleted", "Email"}, {false, SqlValue()}), false},
        {"([Status]='A' OR [Status]='B')", row({"Status"}, {QStringLiteral("b")}), true},
        {"([Status]='A' OR [Status]='B')", row({"Status"}, {QStringLiteral("C")}), false},
        {"(([Qty]>(5)) OR ([Qty] IS NULL))", row({"Qty"}, {SqlValue()}), true},
        {"([Code] like 'a%')", row({"Code"}, {QStringLiteral("ab")}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(InsideFilter(QString::fromUtf8(c.filter), c.values), c.inside);
    }
}

TEST(FillChecks, ValuesAreStoredAndBoundedAsTheirColumnsHoldThem)
{
    // The collation decides the code page of varchar text. The Latin one has no Cyrillic letters,
    // so each becomes a question mark while the blank stays; the Cyrillic one keeps them, and
    // nvarchar keeps its text under either.
    const QString latin = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
    const QString cyrillic = QStringLiteral("Cyrillic_General_CI_AS");
    // Script literals as the columns store them: varchar text in its code page.
    EXPECT_EQ(StoredValue(QStringLiteral("N'Иван Петров'"), u"varchar(20)"_qs, latin), SqlValue(QStringLiteral("???? ??????")));
    EXPECT_EQ(StoredValue(QStringLiteral("N'Иван'"), u"varchar(20)"_qs, cyrillic), SqlValue(QStringLiteral("Иван")));
    EXPECT_EQ(StoredValue(QStringLiteral("N'山田'"), u"nvarchar(20)"_qs, latin), SqlValue(QStringLiteral("山田")));
    EXPECT_EQ(StoredValue(QStringLiteral("N'Zoë'"), u"varchar(20)"_qs, latin), SqlValue(QStringLiteral("Zoë")));
    EXPECT_EQ(StoredValue(QStringLiteral("NULL"), u"int"_qs, latin), SqlValue());
    EXPECT_EQ(StoredValue(QStringLiteral("CAST('2024-05-01T13:45:12.347' AS datetime)"), u"datetime"_qs, latin),
              SqlValue(core::DateTime(2024, 5, 1, 13, 45, 12, 346).AddTicks(6666)));
    // Text that is no number must throw for an int column instead of giving some value.
    EXPECT_THROW(StoredValue(QStringLiteral("'x'"), u"int"_qs, latin), std::runtime_error);

    struct Case
    {
        SqlValue value;
        const char *type;
        bool fits;
    };
    // The cases sit on the edges of the types. decimal(10,2) leaves eight digits before the point,
    // so 99999999.99 fits and 100000000 does not, and -1.005 has a decimal too many. datetime
    // starts in 1753 and smalldatetime ends on 2079-06-06, while date reaches further back.
    // nvarchar(10) takes ten Cyrillic letters, as it does not count single bytes.
    const std::vector<Case> cases = {
        {qint64(255), "tinyint", true},
        {qint64(256), "tinyint", false},
        {core::Decimal::Parse(u"-32769"), "smallint", false},
        {core::Decimal::Parse(u"2147483647"), "int", true},
        {core::Decimal::Parse(u"1.5"), "int", false},
        {core::Decimal::Parse(u"99999999.99"), "decimal(10,2)", true},
        {core::Decimal::Parse(u"100000000"), "decimal(10,2)", false},
        {core::Decimal::Parse(u"-1.005"), "decimal(10,2)", false},
        {core::Decimal::Parse(u"1.0000"), "money", true},
        {true, "bit", true},
        {core::Date(1752, 12, 31), "date", true},
        {core::DateTime(1752, 12, 31, 0, 0, 0), "datetime", false},
        {core::DateTime(2079, 6, 7, 0, 0, 0), "smalldatetime", false},
        {QStringLiteral("abcdefghij"), "varchar(10)", true},
        {QStringLiteral("abcdefghijk"), "varchar(10)", false},
        {QStringLiteral("ЖЖЖЖЖЖЖЖЖЖ"), "nvarchar(10)", true},
        {QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖ"), "nvarchar(10)", false},
        {QStringLiteral("x"), "nvarchar(max)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + tds::toText(c.value).toStdString());
        // OutOfRange speaks up for a value that does not fit, hence the negation.
        EXPECT_EQ(!OutOfRange(c.value, QString::fromLatin1(c.type), latin), c.fits);
    }
    // varchar counts bytes of its code page: two per Japanese letter in 932.
    EXPECT_TRUE(OutOfRange(SqlValue(QStringLiteral("山田太郎山田")), u"varchar(10)"_qs, u"Japanese_CI_AS"_qs));
    // Five letters take exactly 10 bytes and fit; the six above take 12.
    EXPECT_FALSE(OutOfRange(SqlValue(QStringLiteral("山田太郎山")), u"varchar(10)"_qs, u"Japanese_CI_AS"_qs));
}
