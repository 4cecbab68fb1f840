// The reads of the fill state: the quoted names they go by, and the reads
// against the TDS test server's scripted answers.

#include "engine/fill/fillstatereader.h"

#include "engine/plan/generatorkeys.h"
#include "engine/plentorexception.h"
#include "engine/values/fillvalues.h"
#include "tests/engine/plan/planbuilders.h"
#include "tests/engine/qstringprint.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QTimer>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnRole;
using engine::FillState;
using engine::FillStateReader;
using engine::FillValue;
using engine::TableFill;
using engine::TextList;
using json = nlohmann::ordered_json;
using engine::testing::column;
using engine::testing::planOf;
using engine::testing::table;
using engine::testing::texts;

namespace {

// A dot inside a schema name stays within one pair of brackets, so sales.eu can't be taken for two
// name parts. A closing bracket inside a name is doubled, which turns Odd]Name into [Odd]]Name].
TEST(FillStateReaderHelpers, QuotedName)
{
    EXPECT_EQ(FillStateReader::Name(sql::TableInfo({.Schema = u"sales.eu"_qs, .Name = u"Odd]Name"_qs})), u"[sales.eu].[Odd]]Name]"_qs);
}

// Server reads -------------------------------------------------------------------------------

json answer(const std::string &text, json columns, json rows, json extra = json::object())
{
    // The query text must match exactly, so the fixture also pins the SQL that the reader sends. A
    // change in that SQL's wording or spacing needs the same change in the constants below.
    json query = {{"text", text}, {"match", "exact"},
                  {"results", json::array({{{"columns", std::move(columns)}, {"rows", std::move(rows)}}})}};
    // The extra entries are written last and replace a default of the same key. "SELECT many"
    // relies on this to put its own results in place of the ones built above.
    for (auto &[key, value] : extra.items())
        query[key] = value;
    return query;
}

// The explicit array keeps a single column a list of one object, the shape that the multi-column
// answers have too.
json oneColumn(const char *name, const char *type)
{
    return json::array({{{"name", name}, {"type", type}}});
}

// The sequence continues after the largest stored value. The cast gives the maximum as bigint
// whatever integer type the column has.
const std::string MaxSeq = "SELECT CAST(MAX([Seq]) AS bigint) FROM [dbo].[T]";
// This read has no ORDER BY and no NULL filter: the rows end up in a set, and a row with a NULL
// still takes part in the unique key.
const std::string UniqueRead = "SELECT TOP (1000000) [Code], [Amount] FROM [dbo].[T]";
// A pool row has to be usable as a foreign key value, so NULLs are filtered out on the server, and
// the order makes the pool's row numbers repeatable.
const std::string PoolRead = "SELECT TOP (1000000) [Id] FROM [sales.eu].[P] WHERE [Id] IS NOT NULL ORDER BY [Id]";
// The level is opened and counted in one batch, which gives the count that the transaction must
// still have after the user's query. Inside one open transaction that count is 2.
const std::string EnterLevel = "BEGIN TRANSACTION; SELECT @@TRANCOUNT";
const std::string TranCount = "SELECT @@TRANCOUNT";
const std::string LeaveLevel = "COMMIT TRANSACTION";

// Each entry scripts one batch. The transaction statements have no entry here, because the test
// server answers them from its own transaction state.
json fixture()
{
    json queries = json::array();
    queries.push_back(answer(MaxSeq, oneColumn("m", "bigint"), json::array({json::array({41})})));
    // The stored values are chosen to differ in form from the made ones in the preview test: "abc
    // " has a trailing blank, 1.50 a second decimal, and the second row a NULL.
    queries.push_back(answer(UniqueRead, json::array({{{"name", "Code"}, {"type", "nvarchar(10)"}}, {{"name", "Amount"}, {"type", "decimal(10,2)"}}}),
                             json::array({json::array({"abc ", "1.50"}), json::array({"X", nullptr})})));
    queries.push_back(answer(PoolRead, oneColumn("Id", "int"), json::array({json::array({1}), json::array({2}), json::array({3})})));
    // The NULL stands between two values, so the test shows that it is skipped and doesn't end the
    // list.
    queries.push_back(answer("SELECT pick FROM src", oneColumn("pick", "nvarchar(10)"),
                             json::array({json::array({"a"}), json::array({nullptr}), json::array({"b"})})));
    queries.push_back(answer("SELECT nulls", oneColumn("v", "int"), json::array({json::array({nullptr})})));
    queries.push_back(answer("SELECT nothing", oneColumn("v", "int"), json::array()));
    // The results given as extra replace the plain ones and repeat the three rows often enough to
    // pass the limit of a million values, even with the NULLs dropped.
    queries.push_back(answer("SELECT many", oneColumn("v", "int"), json::array({json::array({1}), json::array({nullptr}), json::array({2})}),
                             {{"results", json::array({{{"columns", oneColumn("v", "int")},
                                                        {"rows", json::array({json::array({1}), json::array({nullptr}), json::array({2})})},
                                                        {"repeat", 2000000}}})}}));
    // This entry is written out by hand because answer() always gives a result set, and here the
    // server answers with an error instead.
    queries.push_back({{"text", "SELECT broken"}, {"match", "exact"},
                       {"error", {{"number", 208}, {"class", 16}, {"message", "Invalid object name 'nowhere'."}}}});
    // The delay is far longer than the 200 ms after which the cancellation test gives up.
    queries.push_back(answer("SELECT slowly", oneColumn("v", "int"), json::array({json::array({1})}), {{"delayMs", 5000}}));
    return json{{"queries", queries}};
}

engine::ValueRule query(const char *text)
{
    return engine::ValueRule({.Query = QString::fromLatin1(text)});
}

// Builds a plan for dbo.T that needs each kind of read once: a sequence maximum, stored unique
// values, a parent pool and a user's query. Tests pick Code and Amount by their positions 1 and 2,
// so the column order matters.
engine::FillPlan plan(const char *userQuery)
{
    const engine::KeyFill key({.Name = u"FK_P"_qs, .Columns = texts({"PId"}), .Parent = u"sales.eu.P"_qs,
                               .ParentSchema = u"sales.eu"_qs, .ParentName = u"P"_qs, .ParentColumns = texts({"Id"})});
    // This key has the same parent and parent column as the first one, so both have to share the
    // pool "sales.eu.P|Id" and its single read.
    const engine::KeyFill same({.Name = u"FK_P2"_qs, .Columns = texts({"PId2"}), .Parent = u"sales.eu.P"_qs,
                                .ParentSchema = u"sales.eu"_qs, .ParentName = u"P"_qs, .ParentColumns = texts({"Id"})});
    // A key left empty needs no parent rows. The fixture has no answer for a read of dbo.Q, and
    // the expected batches list none.
    const engine::KeyFill empty({.Name = u"FK_Q"_qs, .Columns = texts({"QId"}), .Parent = u"dbo.Q"_qs,
                                 .ParentSchema = u"dbo"_qs, .ParentName = u"Q"_qs, .ParentColumns = texts({"Id"}),
                                 .LeftEmpty = true});
    const TableFill t = table("dbo", "T",
                              {column("Seq", "int", ColumnRole::Value, engine::GeneratorKeys::Sequence),
                               column("Code", "nvarchar(10)"), column("Amount", "decimal(10,2)"),
                               column("PId", "int", ColumnRole::ForeignKey), column("PId2", "int", ColumnRole::ForeignKey),
                               column("QId", "int", ColumnRole::ForeignKey),
                               column("Pick", "nvarchar(10)", ColumnRole::Value, engine::GeneratorKeys::Sql, query(userQuery))},
                              {engine::UniqueFill({.Name = u"UQ_Code_Amount"_qs, .Columns = texts({"Code", "Amount"})})},
                              {key, same, empty});
    return engine::FillPlan({.Tables = core::RecordList<TableFill>({t})});
}

// GoogleTest builds the fixture anew for each test, so every test has its own server and request
// log.
class FillStateReaderServerTest : public ::testing::Test
{
protected:
    tds::testing::ServerUnderTest server{fixture()};

    FillState read(tds::Connection &c, const engine::FillPlan &p, bool emptyFirst = false,
                   core::CancellationToken token = {})
    {
        // Waits for the asynchronous read to end and lets its exception through, which failure()
        // and the cancellation test depend on.
        return tds::testing::run(FillStateReader::ReadAsync(&c, p, engine::FillOptions({.EmptyFirst = emptyFirst}), token));
    }

    // The batches and transaction requests after the login, as "kind: text".
    QStringList sent()
    {
        // Batches and remote calls are listed by their text, other requests by their kind, such as
        // "begin" or "rollback". One list can therefore check the order of both.
        QStringList out;
        for (const auto &r : server.server->requests())
            if (r.kind != u"login")
                out << (r.kind == u"batch" || r.kind == u"rpc" ? r.text : r.kind);
        return out;
    }

    // Catches only PlentorException, so an error of another type still fails the test. A read that
    // succeeds gives a text that no expected message equals.
    QString failure(tds::Connection &c, const engine::FillPlan &p)
    {
        try {
            read(c, p);
        } catch (const engine::PlentorException &e) {
            return e.message();
        }
        return u"no failure"_qs;
    }
};

} // namespace

TEST_F(FillStateReaderServerTest, APreviewReadsEverythingOnceInsideATransactionItRollsBack)
{
    auto c = server.open();
    // Forgets what opening the connection sent, so the log starts with the read.
    server.server->clearRequests();
    const FillState state = read(*c, plan("SELECT pick FROM src"));
    EXPECT_FALSE(c->InTransaction());

    // The stored maximum is 41, so the next number is 41 + 1 = 42.
    EXPECT_EQ(state.NextSequence.at(u"dbo.T|Seq"_qs), 42);
    // A stored unique row clashes with a made row that differs in case, trailing blanks and scale.
    const engine::FillPlan p = plan("SELECT pick FROM src");
    const TableFill &t = p.Tables()[0];
    // The forms come in the order of the unique key's columns, Code then Amount, because the
    // values passed to Key pair up with them by position.
    const std::vector<engine::ColumnForm> forms = {engine::ColumnForm::Of(t.Columns()[1]), engine::ColumnForm::Of(t.Columns()[2])};
    const std::vector<FillValue> made = {u"ABC"_qs, core::Decimal::Parse(u"1.5")};
    const auto &keys = state.UniqueKeys.at(u"dbo.T|UQ_Code_Amount"_qs);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys.contains(engine::FillValues::Key(made, forms)));
    // In a unique key SQL Server treats two NULLs as equal, so (x, NULL) has to clash with the
    // stored (X, NULL).
    const std::vector<FillValue> withNull = {u"x"_qs, std::monostate()};
    EXPECT_TRUE(keys.contains(engine::FillValues::Key(withNull, forms)));

    // One pool for the two keys, none for the key left empty; the dotted schema stays whole.
    ASSERT_EQ(state.ParentRows.size(), 1u);
    const engine::ParentPool &pool = state.ParentRows.at(u"sales.eu.P|Id"_qs);
    ASSERT_EQ(pool.Count(), 3);
    // The pool keeps the order of the query, so index 2 is the third row, with Id 3.
    EXPECT_EQ(std::get<qint32>(pool.Row(2)[0]), 3);

    const auto &picked = state.UserValues.at(u"dbo.T|Pick"_qs);
    // Three rows came back, and the one with a NULL gives no value.
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(std::get<QString>(picked[0]), u"a"_qs);
    EXPECT_EQ(std::get<QString>(picked[1]), u"b"_qs);

    // The user's query runs one transaction level down, which is left once the count shows the
    // query kept to it.
    const QStringList expected = {u"begin"_qs, QString::fromStdString(MaxSeq), QString::fromStdString(UniqueRead),
                                  QString::fromStdString(PoolRead), QString::fromStdString(EnterLevel),
                                  u"SELECT pick FROM src"_qs, QString::fromStdString(TranCount),
                                  QString::fromStdString(LeaveLevel), u"rollback"_qs};
    // The order is part of the check: the transaction opens before the first read, and the user's
    // query comes after the reader's own reads.
    EXPECT_EQ(sent(), expected);
    // The user's query ran inside that transaction.
    for (const auto &r : server.server->requests())
        if (r.text == u"SELECT pick FROM src") {
            // A batch carries the descriptor of the transaction it runs in, and zero means that it
            // runs in none.
            EXPECT_NE(r.transactionDescriptor, 0u);
        }
}

TEST_F(FillStateReaderServerTest, EmptyFirstSkipsWhatItEmpties)
{
    // The parent is one of the filled tables, so its pool starts empty too.
    engine::FillPlan p = plan("SELECT pick FROM src");
    const TableFill parent = table("sales.eu", "P", {column("Id", "int")});
    // The first plan's only table is taken over unchanged, with its parent put before it.
    p = engine::FillPlan({.Tables = core::RecordList<TableFill>({parent, p.Tables()[0]})});
    auto c = server.open();
    tds::testing::run(c->BeginTransactionAsync());
    // Cleared after the caller's BEGIN, so a begin or rollback in the log could only come from the
    // read.
    server.server->clearRequests();
    const FillState state = read(*c, p, true);
    EXPECT_TRUE(c->InTransaction()); // the caller's transaction is left to the caller
    // The stored 41 is about to be deleted, so counting starts at 1 and not at 42.
    EXPECT_EQ(state.NextSequence.at(u"dbo.T|Seq"_qs), 1);
    // The entry is there although nothing was read for it, so a lookup by key finds an empty set.
    EXPECT_TRUE(state.UniqueKeys.at(u"dbo.T|UQ_Code_Amount"_qs).isEmpty());
    EXPECT_TRUE(state.ParentRows.at(u"sales.eu.P|Id"_qs).IsEmpty());
    // Only the user's query still has to run. It keeps its own transaction level, since the
    // caller's transaction needs the same protection.
    const QStringList expected = {QString::fromStdString(EnterLevel), u"SELECT pick FROM src"_qs,
                                  QString::fromStdString(TranCount), QString::fromStdString(LeaveLevel)};
    EXPECT_EQ(sent(), expected);
    tds::testing::run(c->RollbackAsync());
}

TEST_F(FillStateReaderServerTest, UserQueriesFailWithTheirSentences)
{
    auto c = server.open();
    // A result with nothing but NULLs counts as no values, just like a result without rows.
    EXPECT_EQ(failure(*c, plan("SELECT nulls")), u"The SQL query for dbo.T.Pick returned no values."_qs);
    EXPECT_EQ(failure(*c, plan("SELECT nothing")), u"The SQL query for dbo.T.Pick returned no values."_qs);
    // The server's own message follows the name of the column, so the user sees which query failed
    // and why.
    EXPECT_EQ(failure(*c, plan("SELECT broken")), u"The SQL query for dbo.T.Pick failed: Invalid object name 'nowhere'."_qs);
    EXPECT_EQ(failure(*c, plan("")), u"The SQL query for dbo.T.Pick returned no values."_qs);
    // Each failed read still rolled its own transaction back, and the connection goes on.
    EXPECT_FALSE(c->InTransaction());
    // The same connection has to give both values after the failures above.
    EXPECT_EQ(read(*c, plan("SELECT pick FROM src")).UserValues.at(u"dbo.T|Pick"_qs).size(), 2u);
}

TEST_F(FillStateReaderServerTest, AQueryGivesAtMostAMillionValues)
{
    auto c = server.open();
    // The NULLs are dropped before counting, so the kept values run 1, 2, 1, 2 and so on up to the
    // limit.
    const FillState state = read(*c, plan("SELECT many"));
    const auto &values = state.UserValues.at(u"dbo.T|Pick"_qs);
    ASSERT_EQ(qint64(values.size()), FillState::MaxRows);
    // The limit is an even number, so the last value kept is a 2. A count that included the NULLs
    // would fall short of the limit.
    EXPECT_EQ(std::get<qint32>(values.back()), 2);
    // The rest of the rows were read and dropped, never cancelled: an attention would roll a
    // fill's transaction back. The connection answers again.
    for (const auto &r : server.server->requests())
        EXPECT_NE(r.kind, u"attention"_qs);
    EXPECT_EQ(read(*c, plan("SELECT pick FROM src")).UserValues.at(u"dbo.T|Pick"_qs).size(), 2u);
}

TEST_F(FillStateReaderServerTest, ADelayedReadIsCancelled)
{
    auto c = server.open();
    core::CancellationSource source;
    QObject timers; // gone with the test, so the timer never fires on a source that is gone
    // Cancels at 200 ms, while the server still holds back its answer for 5000 ms.
    QTimer::singleShot(200, &timers, [&] { source.cancel(); });
    // The cancellation has to arrive as its own exception type and not as the "query failed"
    // sentence of a PlentorException.
    EXPECT_THROW(read(*c, plan("SELECT slowly"), false, source.token()), core::OperationCancelled);
    // The read's own transaction has to be closed on this way out too.
    EXPECT_FALSE(c->InTransaction());
}
