// The reads of the fill state against tables the TDS test server keeps: identity facts, sequence maxima,
// parent pools without NULL-bearing rows, stored unique values that made values clash with, and
// a user's query that ends the transaction.

#include "engine/fill/fillstatereader.h"

#include "engine/plan/generatorkeys.h"
#include "engine/plentorexception.h"
#include "engine/values/fillvalues.h"
#include "tests/engine/plan/planbuilders.h"
#include "tests/engine/qstringprint.h"
#include "tests/sql/tds/tdstestsupport.h"

using namespace vintrell;
using namespace vintrell::engine::testing;
using engine::ColumnFill;
using engine::ColumnRole;
using engine::FillState;
using engine::FillValue;
using engine::TableFill;
using json = nlohmann::ordered_json;

namespace {

// With emptyFirst the reader treats the plan's tables as already emptied. It deletes nothing
// itself, so a test that wants the rows gone sends its own DELETE.
FillState read(tds::Connection &c, const engine::FillPlan &plan, bool emptyFirst = false)
{
    return tds::testing::run(engine::FillStateReader::ReadAsync(&c, plan, engine::FillOptions({.EmptyFirst = emptyFirst}), {}));
}

// Describes a table with the single column Id. A null identity leaves the property out, so the
// server then has no identity facts to report for the column.
json identityTable(const char *name, json identity, json rows)
{
    json id = {{"name", "Id"}, {"type", "bigint"}};
    if (!identity.is_null())
        id["identity"] = identity;
    return {{"name", name}, {"columns", json::array({id})}, {"rows", rows}};
}

} // namespace

TEST(FillStateTables, IdentityContinuesWhereTheTableStands)
{
    struct Case
    {
        // Names the case in the trace of a failed check.
        const char *what;
        // Holds the seed, the increment and, once a number has been handed out, the last one. Null
        // means that the table has no identity column on the server.
        json identity;
        json rows;
        // The number that the first new row gets, with the step already added where numbers are in
        // use.
        qint64 next;
        qint64 step;
    };
    // Numbering goes on from whichever is further along in the direction of the step, the last
    // number or the rows. With last 10 and a row 7 it is 10 + 1 = 11; with last 7 and a row 12 it
    // is 12 + 1 = 13. Counting down, -5 is further than -1, which gives -5 - 1 = -6. A table that
    // has handed out nothing starts at its seed, 5.
    const std::vector<Case> cases = {
        {"never handed out, empty", {{"seed", 5}, {"increment", 1}}, json::array(), 5, 1},
        {"last beyond the maximum", {{"seed", 1}, {"increment", 1}, {"last", 10}}, json::array({{7}}), 11, 1},
        {"rows above last", {{"seed", 1}, {"increment", 1}, {"last", 7}}, json::array({{12}, {3}}), 13, 1},
        {"counting down", {{"seed", -1}, {"increment", -1}, {"last", -5}}, json::array({{-1}}), -6, -1},
        {"no identity row: seed 1, whatever the schema says", nullptr, json::array({{40}}), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tds::testing::ServerUnderTest server(json{{"tables", json::array({identityTable("[dbo].[T]", c.identity, c.rows)})}});
        auto connection = server.open();
        // The schema's seed of 100 differs from each expected number in the cases, so a read that
        // took it from the plan would show at once.
        const FillState state = read(*connection, planOf({table("dbo", "T", {column("Id", "bigint", ColumnRole::Identity, {}, {}, u"100"_qs)})}));
        EXPECT_EQ(state.NextIdentity.at(u"dbo.T"_qs), c.next);
        EXPECT_EQ(state.IdentityStep.at(u"dbo.T"_qs), c.step);
        // Emptied first: the schema's seed, nothing read.
        const FillState emptied = read(*connection, planOf({table("dbo", "T", {column("Id", "bigint", ColumnRole::Identity, {}, {}, u"100"_qs)})}), true);
        // The server still holds its rows and identity facts here, and the result must not depend
        // on them.
        EXPECT_EQ(emptied.NextIdentity.at(u"dbo.T"_qs), 100);
    }
}

TEST(FillStateTables, SequencesPoolsAndStoredUniqueValues)
{
    json tables = json::array();
    // The server's table has no PA or PB, although the plan fills them. The reader asks only for
    // the sequence column and the columns of unique keys, so their absence does no harm.
    tables.push_back({{"name", "[dbo].[T]"},
                      {"columns", json::array({{{"name", "Seq"}, {"type", "int"}}, {{"name", "Amount"}, {"type", "decimal(10,2)"}},
                                               {{"name", "At"}, {"type", "datetime2(7)"}}, {{"name", "Day"}, {"type", "date"}},
                                               {{"name", "Name"}, {"type", "nvarchar(10)"}}})},
                      {"rows", json::array({{41, "1.50", "2024-05-01T12:00:00.1234567", "2024-05-01", "Abc  "},
                                            {7, nullptr, nullptr, nullptr, nullptr}})}});
    // Without rows MAX gives NULL, which has to lead to a start at 1.
    tables.push_back({{"name", "[dbo].[Empty]"}, {"columns", json::array({{{"name", "Seq"}, {"type", "int"}}})}});
    // The rows are stored out of order, and each key column has a NULL once, so the test covers
    // both the sorting and the filter on either column.
    tables.push_back({{"name", "[sales.eu].[P]"},
                      {"columns", json::array({{{"name", "A"}, {"type", "int"}}, {{"name", "B"}, {"type", "nvarchar(5)"}}})},
                      {"rows", json::array({{3, "c"}, {2, nullptr}, {nullptr, "x"}, {1, "a"}})}});
    tds::testing::ServerUnderTest server(json{{"tables", tables}});

    std::vector<engine::UniqueFill> uniques;
    // Each column gets a unique key of its own, so a clash that fails to show points to one data
    // type.
    for (const char *name : {"Amount", "At", "Day", "Name"})
        uniques.push_back(engine::UniqueFill({.Name = QStringLiteral("UQ_%1").arg(QLatin1String(name)), .Columns = texts({name})}));
    // A key of two columns gives one pool with whole rows, so that A and B always come from the
    // same parent row. The pool's name joins the columns with a comma.
    const engine::KeyFill key({.Name = u"FK_P"_qs, .Columns = texts({"PA", "PB"}), .Parent = u"sales.eu.P"_qs,
                               .ParentSchema = u"sales.eu"_qs, .ParentName = u"P"_qs, .ParentColumns = texts({"A", "B"})});
    const TableFill t = table("dbo", "T",
                              {column("Seq", "int", ColumnRole::Value, engine::GeneratorKeys::Sequence),
                               column("Amount", "decimal(10,2)"), column("At", "datetime2(7)"), column("Day", "date"),
                               column("Name", "nvarchar(10)"), column("PA", "int", ColumnRole::ForeignKey),
                               column("PB", "nvarchar(5)", ColumnRole::ForeignKey)},
                              uniques, {key});
    const TableFill empty = table("dbo", "Empty", {column("Seq", "int", ColumnRole::Value, engine::GeneratorKeys::Sequence)});
    auto connection = server.open();
    const FillState state = read(*connection, planOf({t, empty}));

    // 41 is the maximum although 7 is the row stored last, so the next number is 42.
    EXPECT_EQ(state.NextSequence.at(u"dbo.T|Seq"_qs), 42);
    EXPECT_EQ(state.NextSequence.at(u"dbo.Empty|Seq"_qs), 1);

    // Rows with a NULL in a key column are left out; the rest come ordered by the key.
    const engine::ParentPool &pool = state.ParentRows.at(u"sales.eu.P|A,B"_qs);
    ASSERT_EQ(pool.Count(), 2);
    // Of the four rows only (1, a) and (3, c) are complete, and they stand in this order although
    // 3 was stored first.
    EXPECT_EQ(std::get<qint32>(pool.Row(0)[0]), 1);
    EXPECT_EQ(std::get<QString>(pool.Row(1)[1]), u"c"_qs);

    // Made values clash with the stored ones as SQL Server compares them.
    const std::vector<std::pair<const char *, FillValue>> made = {
        {"Amount", core::Decimal::Parse(u"1.5")},
        {"At", core::DateTime(core::DateTime(2024, 5, 1, 12, 0, 0).Ticks() + 1234567, core::DateTimeKind::Utc)},
        {"Day", core::DateTime(2024, 5, 1, 9, 30, 0)},
        {"Name", u"ABC"_qs},
    };
    // Each made value differs from the stored one in form only: 1.5 against 1.50, a UTC time
    // against one without a zone, a day with 9:30 on it against the bare date, and ABC against
    // "Abc  ". The 1234567 ticks of 100 ns are the stored fraction .1234567.
    for (const auto &[name, value] : made) {
        SCOPED_TRACE(name);
        const ColumnFill *c = nullptr;
        for (const ColumnFill &candidate : t.Columns())
            if (candidate.Name() == QLatin1String(name))
                c = &candidate;
        // Ends the test if the name matches no column, before the pointer is used.
        ASSERT_NE(c, nullptr);
        const engine::ColumnForm form = engine::ColumnForm::Of(*c);
        // The value is first brought to the column's type, as for a row about to be written, and
        // only then made into a key. For the date column this pairing has to make the time of day
        // irrelevant.
        const FillValue converted = engine::FillValues::Convert(value, form, c->Name());
        const auto &keys = state.UniqueKeys.at(QStringLiteral("dbo.T|UQ_%1").arg(QLatin1String(name)));
        EXPECT_TRUE(keys.contains(engine::FillValues::Key(std::vector<FillValue>{converted}, std::vector<engine::ColumnForm>{form})));
    }
}

namespace {

// A user's query of the "sql" generator whose scripted answer also empties [dbo].[T], as a query
// that writes would: what the query's transaction statements do to that write, and to the fill's
// own, shows in the table's rows afterwards.
struct QueryShape
{
    // Names the shape in the trace of a failed check.
    const char *what;
    const char *query;
    bool stops; // the read refuses the run
};

// The query starts at transaction count 2, the fill's level plus its own. A COMMIT leaves 1, a
// ROLLBACK 0 and an extra BEGIN 3, and each of these stops the run. COMMIT followed by BEGIN ends
// at 2 again, so the count can't tell it from a query without such statements, and the run goes
// on.
const QueryShape Shapes[] = {
    {"a COMMIT after the select", "SELECT v FROM src; COMMIT", true},
    {"a COMMIT TRANSACTION before it", "COMMIT TRANSACTION; SELECT v FROM src", true},
    {"a ROLLBACK after it", "SELECT v FROM src; ROLLBACK", true},
    {"a BEGIN TRANSACTION after it", "SELECT v FROM src; begin tran", true},
    {"a COMMIT and a BEGIN: the level it found", "SELECT v FROM src; COMMIT; BEGIN TRANSACTION", false},
    {"no transaction statement", "SELECT v FROM src", false},
};

// Only the select is scripted, and its answer also empties the table. The transaction statements
// around it act on the server's transaction state.
json shapesFixture()
{
    json queries = json::array();
    queries.push_back({{"text", "SELECT v FROM src"}, {"match", "exact"}, {"empties", "[dbo].[T]"},
                       {"results", json::array({{{"columns", json::array({{{"name", "v"}, {"type", "int"}}})},
                                                 {"rows", json::array({{1}})}}})}});
    // The two rows are the measure for the tests below: finding both again means that no delete
    // has lasted.
    json tables = json::array({{{"name", "[dbo].[T]"}, {"columns", json::array({{{"name", "V"}, {"type", "int"}}})},
                                {"rows", json::array({{1}, {2}})}}});
    return json{{"queries", queries}, {"tables", tables}};
}

// Column V has no sequence, unique key or foreign key, so the user's query is the only read that
// the plan needs.
engine::FillPlan shapePlan(const char *query)
{
    return planOf({table("dbo", "T", {column("V", "int", ColumnRole::Value, engine::GeneratorKeys::Sql,
                                             engine::ValueRule({.Query = QString::fromLatin1(query)}))})});
}

// Gives the message of a refused run, or nothing if the read went through.
std::optional<QString> refusal(tds::Connection &c, const engine::FillPlan &plan, bool emptyFirst = false)
{
    try {
        read(c, plan, emptyFirst);
    } catch (const engine::PlentorException &e) {
        return e.message();
    }
    return std::nullopt;
}

// Counts over the same connection, so a delete still pending in its transaction would show as
// missing rows.
size_t rowsOf(tds::Connection &c)
{
    return size_t(tds::testing::readAll(c, tds::SqlCommand(u"SELECT TOP (1000000) [V] FROM [dbo].[T]"_qs)).size());
}

} // namespace

TEST(FillStateTables, AQueryCanNotEndTheFillsTransaction)
{
    const QString stopped = u"The SQL query for dbo.T.V changed the transaction, so Plentor stopped."_qs;
    for (const QueryShape &shape : Shapes) {
        SCOPED_TRACE(shape.what);
        // Each shape gets a fresh server, because the query changes the table and the transaction
        // state.
        tds::testing::ServerUnderTest server(shapesFixture());
        auto connection = server.open();
        // As the fill runner does: a transaction, the emptying, then the state.
        tds::testing::run(connection->BeginTransactionAsync());
        // The delete comes before the read, so the final rollback has to bring back what the fill
        // removed as well as what the query did.
        tds::testing::run(connection->ExecuteNonQueryAsync(tds::SqlCommand(u"DELETE FROM [dbo].[T];"_qs)));
        const std::optional<QString> refused = refusal(*connection, shapePlan(shape.query), true);
        EXPECT_EQ(refused, shape.stops ? std::optional<QString>(stopped) : std::nullopt);
        if (!shape.stops) {
            // The query's level is left and the fill's transaction goes on where it was.
            EXPECT_TRUE(connection->InTransaction());
            // A count of 1 shows that the query's level was closed and the caller's was left open.
            EXPECT_EQ(tds::testing::readAll(*connection, tds::SqlCommand(u"SELECT @@TRANCOUNT"_qs)),
                      QList<QStringList>({{u"1"_qs}}));
        }
        // The runner rolls back after any failure, as here: nothing the fill or the query did
        // stays, whatever the query's statements said.
        tds::testing::run(connection->RollbackAsync());
        // The COMMIT shapes matter most here: an inner COMMIT only lowers the count, so the outer
        // rollback still undoes both deletes.
        EXPECT_EQ(rowsOf(*connection), 2u);
        EXPECT_EQ(server.server->tableRows(u"[dbo].[T]"_qs).size(), 2u);
    }
}

// Uses the same shapes without a caller's transaction, where the read alone has to open the
// transaction and undo it, whether it refuses the query or not.
TEST(FillStateTables, APreviewsQueryCanNotMakeItsWritesPermanent)
{
    for (const QueryShape &shape : Shapes) {
        SCOPED_TRACE(shape.what);
        tds::testing::ServerUnderTest server(shapesFixture());
        auto connection = server.open();
        // Without the caller's transaction the read runs in one of its own and rolls it back.
        const std::optional<QString> refused = refusal(*connection, shapePlan(shape.query));
        // The message is printed on a mismatch, since a bare true or false wouldn't tell what the
        // read objected to.
        EXPECT_EQ(refused.has_value(), shape.stops) << refused.value_or(QString()).toStdString();
        // This holds even for the shape that leaves an extra level open, because a ROLLBACK in SQL
        // Server ends all nested levels at once.
        EXPECT_FALSE(connection->InTransaction());
        EXPECT_EQ(rowsOf(*connection), 2u);
        EXPECT_EQ(server.server->tableRows(u"[dbo].[T]"_qs).size(), 2u);
        // The query ran one level inside the read's transaction.
        bool ran = false;
        for (const auto &r : server.server->requests())
            if (r.kind == u"batch" && r.text == QLatin1String(shape.query)) {
                // Records that the batch was found, since a loop without a match would otherwise
                // check nothing and still pass.
                ran = true;
                EXPECT_NE(r.transactionDescriptor, 0u);
            }
        EXPECT_TRUE(ran);
    }
}
