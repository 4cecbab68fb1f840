// Row reader: its members before, during and after the rows, rows made ahead on a thread of the
// reader's (the same rows in the same order as the maker walked alone, failures at their row, the
// thread stopped by a close or the reader's end), and bulk copy of a table with a column of every
// family the engine writes into the TDS test server, read back as made.

#include "engine/values/languagesample.h"
#include "engine/values/rowreader.h"

#include "core/error.h"
#include "core/invalidoperationerror.h"
#include "engine/fill/fillstatereader.h"
#include "engine/plentorexception.h"
#include "engine/plan/fillplanner.h"
#include "engine/values/fillvalues.h"
#include "sql/tds/bulkcopy.h"
#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnForm;
using engine::ColumnRole;
using engine::FillRow;
using engine::FillState;
using engine::FillValue;
using engine::FillValues;
using engine::RowMaker;
using engine::RowReader;
using engine::TableFill;
using engine::ValueRule;

namespace {

// Every maker and the planner in these tests get this same date rather than the clock's, so two
// walks over equal states can be compared value by value.
const core::DateTime Reference(2024, 5, 1);

// The type text is used twice, as the declared type of the SQL column and parsed into the fill
// type, so the two cannot disagree. Any role but Identity gives a nullable column.
ColumnFill column(const char *name, const char *type, ColumnRole role, const char *generator, ValueRule rule = {})
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QString::fromLatin1(type),
                                                  .Nullable = role != ColumnRole::Identity}),
                       .Type = engine::FillType::Parse(QString::fromLatin1(type)),
                       .Role = role,
                       .Generator = QString::fromLatin1(generator),
                       .Rule = std::move(rule)});
}

// The schema is fixed to dbo, so a table made with the name Every is found in the state's maps
// under "dbo.Every".
TableFill table(std::vector<ColumnFill> columns, qint32 rows, const char *name = "T")
{
    return TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_qs, .Name = QString::fromLatin1(name)}),
                      .Rows = rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(columns))});
}

// Gives the message of an E thrown by the action. An exception of another type is not caught and
// fails the test, and a run without one gives "no failure", which matches no expected message.
template<class E>
QString failure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const E &e) {
        return e.message();
    }
    return QStringLiteral("no failure");
}

const RowReader::Making Makings[] = {RowReader::Making::OnRead, RowReader::Making::Ahead};

const char *nameOf(RowReader::Making making)
{
    return making == RowReader::Making::Ahead ? "made ahead" : "made on read";
}

// The members are declared in the order they depend on each other: the maker is built over the
// state and the reader over the maker. Destruction runs backwards, so the reader, with any thread
// it has, is gone before the maker and state it works on.
struct Small
{
    explicit Small(RowReader::Making making = RowReader::Making::OnRead, qint32 rows = 3)
        : maker(table({column("Name", "nvarchar(20)", ColumnRole::Value, "first-name"), column("N", "int", ColumnRole::Value, "integer"),
                       column("Gone", "int", ColumnRole::Empty, "empty")},
                      rows),
                engine::FillOptions(), state, Reference),
          reader(maker, making)
    {
    }
    FillState state;
    RowMaker maker;
    RowReader reader;
};

/// Every value of the reader's current row, as bulk copy reads them.
std::vector<tds::SqlValue> valuesOf(const RowReader &reader)
{
    // The buffer's size decides how many values `GetValues` copies, so it is sized by `FieldCount`
    // to take the whole row.
    std::vector<tds::SqlValue> values(size_t(reader.FieldCount()));
    reader.GetValues(values);
    return values;
}

// Converts a made row to the SQL values a reader hands out, so that rows from a maker and from a
// reader can be compared directly.
std::vector<tds::SqlValue> valuesOf(const FillRow &row)
{
    std::vector<tds::SqlValue> values;
    for (const FillValue &value : row)
        values.push_back(FillValues::ToSql(value));
    return values;
}

// A column of every family the engine writes, with a generator that fits it.
struct Family
{
    const char *name;
    const char *type;
    ColumnRole role;
    const char *generator;
    ValueRule rule = {};
};

// Big's bounds of -5000000000 and 5000000000 lie outside the 32-bit range, which ends at
// 2147483647, so a value cut to 32 bits on the way would come back different. Name is the column
// that asks for nulls among its values, and Doc draws from a list because its values have to be
// XML.
std::vector<Family> families()
{
    return {
        {"Id", "int", ColumnRole::Identity, "identity"},
        {"Tiny", "tinyint", ColumnRole::Value, "integer"},
        {"Small", "smallint", ColumnRole::Value, "integer"},
        {"Big", "bigint", ColumnRole::Value, "integer", ValueRule({.Min = core::Decimal(-5000000000LL), .Max = core::Decimal(5000000000LL)})},
        {"Amount", "decimal(10,2)", ColumnRole::Value, "amount"},
        {"Cash", "money", ColumnRole::Value, "amount"},
        {"Ratio", "float", ColumnRole::Value, "decimal"},
        {"Share", "real", ColumnRole::Value, "decimal"},
        {"Flag", "bit", ColumnRole::Value, "boolean"},
        {"Name", "nvarchar(50)", ColumnRole::Value, "full-name", ValueRule({.NullPercent = 30})},
        {"Code", "varchar(12)", ColumnRole::Value, "code"},
        {"Country", "char(2)", ColumnRole::Value, "country-code"},
        {"Data", "varbinary(16)", ColumnRole::Value, "bytes"},
        {"Day", "date", ColumnRole::Value, "date"},
        {"Old", "datetime", ColumnRole::Value, "date-time"},
        {"Minute", "smalldatetime", ColumnRole::Value, "date-time"},
        {"Stamp", "datetime2(7)", ColumnRole::Value, "date-time"},
        {"Zoned", "datetimeoffset(7)", ColumnRole::Value, "date-time"},
        {"At", "time(7)", ColumnRole::Value, "time"},
        {"Uid", "uniqueidentifier", ColumnRole::Value, "guid"},
        {"Doc", "xml", ColumnRole::Value, "list", ValueRule({.Values = engine::TextList({u"<a/>"_qs, u"<b>x</b>"_qs})})},
        {"Nothing", "int", ColumnRole::Empty, "empty"},
    };
}

} // namespace

TEST(RowReaderTest, MembersBeforeDuringAndAfterTheRows)
{
  for (const RowReader::Making making : Makings) {
    SCOPED_TRACE(nameOf(making));
    Small s(making);
    RowReader &r = s.reader;
    EXPECT_EQ(r.FieldCount(), 3);
    EXPECT_EQ(r.GetName(1), u"N"_qs);
    // Ordinals are found whatever the case of the name, and before the first `Read`: "name" finds
    // Name at 0 and "GONE" finds Gone at 2.
    EXPECT_EQ(r.GetOrdinal(u"name"_qs), 0);
    EXPECT_EQ(r.GetOrdinal(u"GONE"_qs), 2);
    EXPECT_EQ(failure<core::ArgumentError>([&] { r.GetOrdinal(u"Missing"_qs); }), u"There is no column named Missing."_qs);
    EXPECT_EQ(r.GetFieldType(0), engine::ValueKind::Text);
    EXPECT_EQ(r.GetFieldType(1), engine::ValueKind::Int32);
    // The type name comes without its length: the column was declared as nvarchar(20).
    EXPECT_EQ(r.GetDataTypeName(0), u"nvarchar"_qs);

    // The same message is expected before the first row and, further down, after the last one.
    const QString none = u"There is no row to read."_qs;
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { r.GetValue(0); }), none);
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { r.IsDBNull(0); }), none);

    ASSERT_TRUE(r.Read());
    EXPECT_TRUE(std::holds_alternative<QString>(r.GetValue(0)));
    // Gone has the Empty role, so it is null in whichever row is current.
    EXPECT_TRUE(r.IsDBNull(2));
    EXPECT_TRUE(tds::isNull(r.GetValue(2)));
    // `GetValues` copies as many values as both the buffer and the row have: a buffer of two gets
    // 2 of the 3 columns, and one of five gets 3.
    std::vector<tds::SqlValue> two(2);
    EXPECT_EQ(r.GetValues(two), 2);
    EXPECT_EQ(two[1], r.GetValue(1));
    std::vector<tds::SqlValue> five(5);
    EXPECT_EQ(r.GetValues(five), 3);

    ASSERT_TRUE(r.Read());
    ASSERT_TRUE(r.Read());
    EXPECT_FALSE(r.Read());
    // Reading past the end again stays false and makes no further row, so the maker's count below
    // is still 3.
    EXPECT_FALSE(r.Read());
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { r.GetValue(0); }), none);
    EXPECT_EQ(s.maker.Made(), 3);
  }
}

TEST(RowReaderTest, CloseEndsTheRowsThatRemain)
{
    // This reader makes its rows on read, which is why the count below can be exactly 1 after one
    // `Read`. A reader working ahead may have made more by then.
    Small s;
    ASSERT_TRUE(s.reader.Read());
    s.reader.Close();
    EXPECT_FALSE(s.reader.Read());
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { s.reader.GetValue(0); }), u"There is no row to read."_qs);
    EXPECT_EQ(s.maker.Made(), 1);
}

TEST(RowReaderTest, MakerFailuresSurfaceFromRead)
{
    for (const RowReader::Making making : Makings) {
        SCOPED_TRACE(nameOf(making));
        FillState state;
        // Hour 25 is outside a day, so the only value in the list cannot become a time(7) and the
        // very first row fails.
        RowMaker maker(table({column("At", "time(7)", ColumnRole::Value, "list", ValueRule({.Values = engine::TextList({u"25:00:00"_qs})}))}, 2),
                       engine::FillOptions(), state, Reference);
        // The reader is built outside `failure`, so the exception has to come from `Read`. Made
        // ahead, the row fails on the other thread and the failure must still be thrown on this
        // one.
        RowReader reader(maker, making);
        EXPECT_EQ(failure<engine::PlentorException>([&] { reader.Read(); }), u"A value for column At is not a time."_qs);
    }
}

TEST(RowReaderTest, RowsMadeAheadAreTheRowsOfTheMakerWalkedAlone)
{
    // Two tables with keys, a unique e-mail, a check between two dates and persons shared by a
    // row's columns, each more rows than are ever made ahead, walked once by a reader that
    // makes them ahead and once by the makers alone over the same state: the same values in
    // the same order, the same counts and notes, and the same state left for later tables.
    using namespace engine::plantest;
    const auto schema = makeSchema(
        {makeTable(S("dbo"), S("Customer"),
                   {{S("Id"), S("int"), false, true}, {S("Email"), S("nvarchar(100)")}, {S("FirstName"), S("nvarchar(50)")},
                    {S("LastName"), S("nvarchar(50)")}, {S("BirthDate"), S("date")}, {S("Joined"), S("date")}},
                   {}, 0, {{S("PK_Customer"), {S("Id")}, true, true}, {S("UX_Email"), {S("Email")}}},
                   {{S("CK_Order"), S("([BirthDate]>[Joined])")}}),
         makeTable(S("dbo"), S("Order"),
                   {{S("Id"), S("int"), false, true}, {S("CustomerId")}, {S("Total"), S("decimal(10,2)")},
                    {S("Note"), S("nvarchar(200)"), true}},
                   {{S("FK_Order_Customer"), {S("CustomerId")}, S("dbo"), S("Customer"), {S("Id")}}}, 0,
                   {{S("PK_Order"), {S("Id")}, true, true}})});
    // With nothing read yet, the thread may be at most AheadRows and two blocks ahead, the bound
    // the close test checks. Three blocks and 17 rows on top of AheadRows are more than that, so
    // the thread has to wait for the reader and go on again.
    const qint32 rows = RowReader::AheadRows + 3 * RowReader::BlockRows + 17;
    std::vector<engine::NameMap<engine::TableSettings>::Entry> entries;
    for (const char *name : {"dbo.Customer", "dbo.Order"})
        entries.emplace_back(S(name), engine::TableSettings({.Rows = rows}));
    const engine::FillOptions options({.Tables = engine::NameMap<engine::TableSettings>(std::move(entries)), .Seed = 11});
    const engine::FillPlan plan = engine::FillPlanner::Plan(schema, options, Reference, &engine::HoldsLanguage);
    // These two must stop the test: a plan with no tables would skip the loops below and compare
    // nothing.
    ASSERT_TRUE(plan.CanFill());
    ASSERT_EQ(plan.Tables().size(), 2u);
    // Each call builds a new state, so the two walks start equal and share nothing.
    const auto prepared = [&plan] {
        FillState state;
        for (const TableFill &t : plan.Tables()) {
            state.AddTable(t, {}, engine::IdentityFacts{});
            // Each foreign key gets an empty pool for its parent's rows, as wide as the key: one
            // column for Order's CustomerId. `emplace` keeps a pool that is already there, so keys
            // to the same parent columns share one.
            for (const engine::KeyFill &k : t.Keys())
                state.ParentRows.emplace(FillState::PoolName(k.Parent(), k.ParentColumns()),
                                         engine::ParentPool(int(k.ParentColumns().size())));
        }
        return state;
    };

    FillState aheadState = prepared();
    FillState aloneState = prepared();
    // Both states live across the tables, so what filling one table leaves in them is there for
    // the next. A difference after the first table would therefore also show in the second.
    for (const TableFill &t : plan.Tables()) {
        SCOPED_TRACE(t.FullName().toStdString());
        RowMaker ahead(t, options, aheadState, Reference);
        RowMaker alone(t, options, aloneState, Reference);
        RowReader reader(ahead, RowReader::Making::Ahead);
        auto expected = alone.Rows();
        qint32 row = 0;
        // The lone maker drives the loop and the reader must keep up with it row for row. `Next`
        // gives null at the end.
        while (const FillRow *made = expected.Next()) {
            ASSERT_TRUE(reader.Read()) << row;
            ASSERT_EQ(valuesOf(reader), valuesOf(*made)) << row;
            ++row;
        }
        // The loop ends with the lone maker's rows, so an extra row from the reader would only be
        // noticed here.
        EXPECT_FALSE(reader.Read());
        EXPECT_EQ(row, rows);
        EXPECT_EQ(ahead.Made(), alone.Made());
        EXPECT_EQ(ahead.Notes(), alone.Notes());
    }
    // Equal sizes, and every name of one map found in the other by `at`, which throws for a
    // missing one, together prove that both hold the same pools.
    ASSERT_EQ(aheadState.ParentRows.size(), aloneState.ParentRows.size());
    for (const auto &[name, pool] : aloneState.ParentRows) {
        SCOPED_TRACE(name.toStdString());
        const engine::ParentPool &other = aheadState.ParentRows.at(name);
        ASSERT_EQ(other.Count(), pool.Count());
        for (qsizetype i = 0; i < pool.Count(); ++i)
            ASSERT_EQ(valuesOf(FillRow(other.Row(i).begin(), other.Row(i).end())),
                      valuesOf(FillRow(pool.Row(i).begin(), pool.Row(i).end())))
                << i;
    }
    EXPECT_EQ(aheadState.UniqueKeys, aloneState.UniqueKeys);
    EXPECT_EQ(aheadState.NextIdentity, aloneState.NextIdentity);
}

TEST(RowReaderTest, AFailureMadeAheadComesAfterTheRowsBeforeIt)
{
    // One value in many is not a number: the rows before the one that draws it are read first,
    // then its failure, as the maker alone gives them.
    std::vector<QString> values;
    // The list holds 4000 numbers and one text, 4001 values in all. The table has 1000000 rows, so
    // the text should be drawn long before the end, yet after a good many valid rows.
    for (int i = 0; i < 4000; ++i)
        values.push_back(QString::number(i));
    values.push_back(u"not a number"_qs);
    const TableFill picks = table({column("N", "int", ColumnRole::Value, "list", ValueRule({.Values = engine::TextList(values)}))},
                                  1000000, "Picks");

    FillState aloneState;
    RowMaker alone(picks, engine::FillOptions(), aloneState, Reference);
    auto expected = alone.Rows();
    // Rows are copied out as they come, because they are compared only after this walk has ended
    // in its failure.
    std::vector<FillRow> before;
    QString aloneFailure;
    try {
        while (const FillRow *row = expected.Next())
            before.push_back(*row);
    } catch (const engine::PlentorException &e) {
        aloneFailure = e.message();
    }
    // A walk without a failure leaves the message empty and stops here, so the comparison with the
    // reader below always has a real failure to match.
    ASSERT_EQ(aloneFailure, u"A value for column N is not a int."_qs);
    // Past the first block, so that whole blocks were handed over before the failing one.
    ASSERT_GT(before.size(), size_t(RowReader::BlockRows));

    FillState state;
    RowMaker maker(picks, engine::FillOptions(), state, Reference);
    RowReader reader(maker, RowReader::Making::Ahead);
    // Exactly the rows before the failure are read here, so the next `Read` is the one that must
    // throw. With 3000 good rows, reads 1 to 3000 succeed and read 3001 fails.
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_TRUE(reader.Read()) << i;
        ASSERT_EQ(valuesOf(reader), valuesOf(before[i])) << i;
    }
    EXPECT_EQ(failure<engine::PlentorException>([&] { reader.Read(); }), aloneFailure);
    // The failure is thrown once and ends the rows: a later `Read` gives false and does not throw
    // again.
    EXPECT_FALSE(reader.Read());
}

TEST(RowReaderTest, ACloseOrTheReadersEndStopsTheRowsMadeAhead)
{
    // The thread making ahead stops within a block of the rows read and is gone once `Close`
    // or the reader's end returns: the maker's count no longer moves, and this thread may use
    // the maker again.
    const qint32 rows = 200000;
    // Takes the maker's count twice, 20 ms apart. A thread still making rows would move it in
    // between.
    const auto settled = [](const RowMaker &maker) {
        const qint32 made = maker.Made();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return maker.Made() == made;
    };
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "destroyed");
        FillState state;
        RowMaker maker(table({column("N", "int", ColumnRole::Value, "integer")}, rows), engine::FillOptions(), state, Reference);
        {
            // The reader has a scope of its own inside the maker's, so its end can be tested while
            // the maker lives on and can still be asked for its count.
            RowReader reader(maker, RowReader::Making::Ahead);
            for (int i = 0; i < 10; ++i)
                ASSERT_TRUE(reader.Read());
            // Checked while the reader still exists, so it is `Close` and not the destructor that
            // must have stopped the thread.
            if (close) {
                reader.Close();
                EXPECT_FALSE(reader.Read());
                EXPECT_TRUE(settled(maker));
            }
        }
        EXPECT_TRUE(settled(maker));
        // Ten rows were read, and AheadRows more may be waiting. The two blocks on top leave room
        // for rows being handed over in whole blocks, not singly.
        EXPECT_LE(maker.Made(), 10 + RowReader::AheadRows + 2 * RowReader::BlockRows);
        // Walking the maker from this thread is allowed only now that the reader's thread is gone.
        auto more = maker.Rows();
        EXPECT_NE(more.Next(), nullptr);
    }
}

TEST(RowReaderTest, BulkCopyStoresTheMadeRows)
{
    engine::testing::TableDescription description;
    description.name = u"Every"_qs;
    std::vector<ColumnFill> columns;
    // The server's table and the maker's columns come from the same list in the same order, so a
    // column has the same position in both.
    for (const Family &f : families()) {
        engine::testing::ColumnDescription c;
        c.name = QString::fromLatin1(f.name);
        c.type = QString::fromLatin1(f.type);
        // Matches what `column` does for this role: the identity column is the one that does not
        // take null.
        if (f.role == ColumnRole::Identity) {
            c.nullable = false;
            c.identity = engine::testing::IdentityDescription{};
        }
        description.columns.push_back(c);
        columns.push_back(column(f.name, f.type, f.role, f.generator, f.rule));
    }
    tds::testing::ServerUnderTest server(engine::testing::MakeSchemaFixture(engine::testing::SchemaDescription{{description}}));
    auto connection = server.open();

    // The rows are made twice from the same state: once to copy, once to compare with.
    const TableFill every = table(columns, 40, "Every");
    const auto prepared = [] {
        // `AddTable` is not called here, so the identity's next value and step are set by hand
        // under the table's full name.
        FillState state;
        state.NextIdentity[u"dbo.Every"_qs] = 1;
        state.IdentityStep[u"dbo.Every"_qs] = 1;
        return state;
    };
    FillState copyState = prepared();
    RowMaker maker(every, engine::FillOptions(), copyState, Reference);
    RowReader reader(maker);
    // Makes the server store the Ids the maker made instead of numbering the rows itself, so that
    // Id too is compared as a made value.
    tds::BulkCopy bulk(*connection, tds::BulkCopyOptions{.keepIdentity = true});
    bulk.DestinationTableName = u"dbo.Every"_qs;
    EXPECT_EQ(tds::testing::run(bulk.WriteToServerAsync(reader)), 40);
    EXPECT_EQ(maker.Made(), 40);

    // The copy has moved its own state on, its identity included, so the rows to compare with need
    // a state prepared afresh.
    FillState expectState = prepared();
    RowMaker again(every, engine::FillOptions(), expectState, Reference);
    std::vector<FillRow> made;
    auto rows = again.Rows();
    while (const FillRow *row = rows.Next())
        made.push_back(*row);

    // The names are asked for in the order of the columns, so value c of a stored row, `forms[c]`
    // and value c of a made row all belong to the same column.
    std::vector<QString> names;
    std::vector<ColumnForm> forms;
    for (const ColumnFill &c : columns) {
        names.push_back(c.Name());
        forms.push_back(ColumnForm::Of(c));
    }
    const engine::ParentPool stored = tds::testing::run(
        engine::FillStateReader::ReadRowsAsync(connection.get(), u"[dbo].[Every]"_qs, engine::TextList(names), false, {}));
    // Must stop the test on a difference, since the loop indexes the made rows by the stored
    // count.
    ASSERT_EQ(stored.Count(), qsizetype(made.size()));
    int nulls = 0;
    for (qsizetype i = 0; i < stored.Count(); ++i) {
        for (size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE(columns[c].Name().toStdString() + " row " + std::to_string(i));
            const FillValue &back = stored.Row(i)[c];
            // datetime is stored at 1/300 s and smalldatetime at the minute: the keys compare
            // what SQL Server keeps.
            EXPECT_EQ(FillValues::Key(back, forms[c]), FillValues::Key(made[size_t(i)][c], forms[c]));
            // A value must come back null exactly where null was made, and its text must then be
            // empty. An empty but present value counts as not null.
            EXPECT_EQ(FillValues::Text(back).isEmpty() && engine::isNull(back), engine::isNull(made[size_t(i)][c]));
            // Only Value columns count. Nothing is null in all 40 rows and would make the check
            // below pass by itself, while Name, at 30 percent, should give about 12.
            nulls += engine::isNull(back) && columns[c].Role() == ColumnRole::Value ? 1 : 0;
        }
    }
    // Without a single null among the Value columns, the comparisons above would not have shown
    // that a null in such a column survives the copy.
    EXPECT_GT(nulls, 0);
}
