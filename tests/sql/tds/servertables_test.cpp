// The test server as a fill sees it: the reads it sends answered from the tables (with the
// deletes and loads of the asking connection's own transaction), and faults inside a bulk load
// and at the commit.

#include "sql/tds/bulkcopy.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <atomic>
#include <thread>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using json = nlohmann::ordered_json;

namespace {

const QString People = QStringLiteral("[dbo].[People]");
const QString Plain = QStringLiteral("[dbo].[Plain]");
// The subquery names People whatever `@table` holds, so the fourth value is the maximum of People
// even when the facts of another table are asked for.
const QString IdentityFacts = QStringLiteral(
    "SELECT CAST(last_value AS bigint), CAST(seed_value AS bigint), CAST(increment_value AS bigint), (SELECT "
    "CAST(MAX([Id]) AS bigint) FROM [dbo].[People]) FROM sys.identity_columns WHERE object_id = OBJECT_ID(@table)");

// Builds a fresh copy for each test to change. The order of the tables matters: tests reach Plain
// as `tables[1]` to add faults or triggers. The nulls of People sit in different rows and columns,
// so a filter on one column drops other rows than a filter on the next.
json fixture()
{
    const json people = {
        {"name", "[dbo].[People]"},
        {"columns", json::array({json{{"name", "Id"}, {"type", "int"}, {"identity", {{"seed", 1}, {"increment", 1}, {"last", 5}}}},
                                 json{{"name", "Name"}, {"type", "nvarchar(50)"}}, json{{"name", "Age"}, {"type", "int"}},
                                 json{{"name", "Born"}, {"type", "date"}}, json{{"name", "Score"}, {"type", "decimal(5,2)"}}})},
        {"rows", json::array({json::array({1, "bob", 30, "1990-05-01", "1.50"}), json::array({2, "Alice", nullptr, "1985-01-02", "10.00"}),
                              json::array({3, "carol", 25, nullptr, "2.25"}), json::array({4, "alice", 41, "1979-12-31", nullptr}),
                              json::array({5, "_x", 19, "2001-07-07", "-3.00"})})}};
    // The keys are stored out of order, so a read that sorted them would be told apart from one in
    // stored order.
    const json plain = {{"name", "[dbo].[Plain]"},
                        {"columns", json::array({json{{"name", "K"}, {"type", "int"}}})},
                        {"rows", json::array({json::array({7}), json::array({3})})}};
    // This table has neither rows nor a "last" identity value, so reads of both must come back as
    // nothing or NULL.
    const json empty = {{"name", "[dbo].[Empty]"},
                        {"columns", json::array({json{{"name", "Id"}, {"type", "bigint"}, {"identity", {{"seed", 100}, {"increment", 10}}}}})}};
    // The text equals a statement that the server could also play on the table itself; the error
    // shows that the scripted answer wins.
    const json failing = {{"text", "DELETE FROM [dbo].[Empty];"}, {"error", {{"number", 547}, {"message", "The DELETE statement conflicted."}}}};
    return json{{"tables", json::array({people, plain, empty})}, {"queries", json::array({failing})}};
}

/// Rows held in memory for a bulk copy.
class Rows : public BulkRowSource
{
public:
    // Each inner vector is one row and must hold a value for each name, in the same order, since
    // GetValue does not check its index.
    Rows(QStringList names, std::vector<std::vector<SqlValue>> rows) : m_names(std::move(names)), m_rows(std::move(rows)) {}
    int FieldCount() const override { return int(m_names.size()); }
    QString GetName(int i) const override { return m_names[i]; }
    // The cursor starts at -1, before the first row, so Read must be called once before GetValue;
    // after two rows the third call gives 2 < 2 and ends the load.
    bool Read() override { return ++m_current < qsizetype(m_rows.size()); }
    SqlValue GetValue(int i) const override { return m_rows[size_t(m_current)][size_t(i)]; }

private:
    QStringList m_names;
    std::vector<std::vector<SqlValue>> m_rows;
    qsizetype m_current = -1;
};

// Bulk-loads one row per key into a table with a column `K` and returns the number of rows that
// the copy reports. A failure of the load leaves as an exception. The source and the copy are
// locals, which is enough because run() returns only when the load has ended.
qint64 load(Connection &c, const QString &table, std::vector<qint32> keys, core::CancellationToken token = {})
{
    std::vector<std::vector<SqlValue>> rows;
    for (qint32 k : keys)
        rows.push_back({k});
    Rows source({QStringLiteral("K")}, rows);
    BulkCopy bulk(c, {});
    bulk.DestinationTableName = table;
    return run(bulk.WriteToServerAsync(source, token));
}

// Reads through `c`, so the result includes what the open transaction of that connection has done,
// while TestServer::tableRows gives the committed rows. Without an ORDER BY the rows come in
// stored order.
QList<QStringList> keys(Connection &c)
{
    return readAll(c, SqlCommand(QStringLiteral("SELECT TOP (1000000) [K] FROM [dbo].[Plain]")));
}

// The expected result of a one-column select, one row per value. A null is written as the text
// "NULL", as readAll gives it.
QList<QStringList> column(std::initializer_list<const char *> values)
{
    QList<QStringList> out;
    for (const char *v : values)
        out << QStringList{QString::fromUtf8(v)};
    return out;
}

SqlParameter tableParameter(const QString &table)
{
    return SqlParameter{QStringLiteral("@table"), SqlType::NVarChar, table, 4000};
}

// Returns 0 both when the call succeeds and when it fails with a TdsError that carries no server
// error, such as a lost connection. A test that expects 0 for a failure must therefore check
// separately that something was thrown. Exceptions of other types pass through.
int serverNumberOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TdsError &e) {
        return e.serverNumber();
    }
    return 0;
}

// Lists what the server has recorded from every connection since its start or the last
// clearRequests(), oldest first, so last() is the newest request.
QStringList kinds(const ServerUnderTest &s)
{
    QStringList out;
    for (const auto &r : s.server->requests())
        out << r.kind;
    return out;
}

} // namespace

// The statements are the shapes that the server plays on its tables: TOP, a filter on nulls, ORDER
// BY on one or two columns, and MAX. One connection serves them all, as none of these reads
// changes a row.
TEST(ServerTables, TheEnginesReadsAreAnsweredFromTheRows)
{
    struct Case
    {
        const char *text;
        QList<QStringList> rows;
    };
    // Values must sort by type and not as text: the scores give -3.00, 1.50, 2.25, where a text
    // order would put 10.00 before 2.25. The filter on Age and Born drops row 2 (no age) and row 3
    // (no birth date), leaving 19, 30 and 41. On the empty table MAX gives one row holding NULL,
    // while a plain select gives no row.
    const Case cases[] = {
        {"SELECT TOP (1000000) [Name] FROM [dbo].[People]", column({"bob", "Alice", "carol", "alice", "_x"})},
        {"SELECT TOP (2) [Id], [Age] FROM [dbo].[People]", {{"1", "30"}, {"2", "NULL"}}},
        {"SELECT TOP (1000000) [Age], [Born] FROM [dbo].[People] WHERE [Age] IS NOT NULL AND [Born] IS NOT NULL ORDER BY [Age], [Born]",
         {{"19", "2001-07-07"}, {"30", "1990-05-01"}, {"41", "1979-12-31"}}},
        // Text ordinally ignoring case: "_" after the letters, equal names in their stored order.
        {"SELECT TOP (1000000) [Name] FROM [dbo].[People] WHERE [Name] IS NOT NULL ORDER BY [Name]",
         column({"Alice", "alice", "bob", "carol", "_x"})},
        {"SELECT TOP (3) [Score] FROM [dbo].[People] WHERE [Score] IS NOT NULL ORDER BY [Score]", column({"-3.00", "1.50", "2.25"})},
        {"SELECT TOP (1000000) [Born] FROM [dbo].[People] WHERE [Born] IS NOT NULL ORDER BY [Born]",
         column({"1979-12-31", "1985-01-02", "1990-05-01", "2001-07-07"})},
        {"SELECT TOP (1000000) [Name], [Id] FROM [dbo].[People] WHERE [Id] IS NOT NULL ORDER BY [Name], [Id]",
         {{"Alice", "2"}, {"alice", "4"}, {"bob", "1"}, {"carol", "3"}, {"_x", "5"}}},
        {"SELECT CAST(MAX([Age]) AS bigint) FROM [dbo].[People]", column({"41"})},
        {"SELECT CAST(MAX([Id]) AS bigint) FROM [dbo].[Empty]", column({"NULL"})},
        {"SELECT TOP (1000000) [Id] FROM [dbo].[Empty]", {}},
        {"SELECT @@TRANCOUNT", column({"0"})},
    };
    ServerUnderTest s(fixture());
    auto c = s.open();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(readAll(*c, SqlCommand(QString::fromUtf8(k.text))), k.rows);
    }

    // The identity facts: the fixture's last value, seed and increment, and the maximum of the
    // rows; none for a table without an identity column.
    struct Facts
    {
        QString table;
        QList<QStringList> rows;
    };
    // Empty has no last value, hence NULL, then its seed 100 and increment 10; its final 5 is the
    // maximum of People, which the statement names itself. Plain has no identity column and so
    // gives no row at all.
    const Facts facts[] = {
        {People, {{"5", "1", "1", "5"}}},
        {QStringLiteral("[dbo].[Empty]"), {{"NULL", "100", "10", "5"}}},
        {Plain, {}},
    };
    for (const Facts &k : facts) {
        SCOPED_TRACE(k.table.toStdString());
        EXPECT_EQ(readAll(*c, SqlCommand(IdentityFacts, {tableParameter(k.table)})), k.rows);
    }

    // Scripted queries come first; statements of other shapes stay unanswered.
    EXPECT_EQ(serverNumberOf([&] { run(c->ExecuteNonQueryAsync(SqlCommand(QStringLiteral("DELETE FROM [dbo].[Empty];")))); }), 547);
    // The server answers a statement that it cannot play with error 50000, here for an unknown
    // column and next for an unknown table, instead of returning an empty result that a test could
    // mistake for data.
    EXPECT_EQ(serverNumberOf([&] { readAll(*c, SqlCommand(QStringLiteral("SELECT TOP (5) [Nope] FROM [dbo].[People]"))); }), 50000);
    EXPECT_EQ(serverNumberOf([&] { readAll(*c, SqlCommand(QStringLiteral("SELECT TOP (5) [K] FROM [dbo].[Missing]"))); }), 50000);
}

// `mine` changes the table inside a transaction while `other` reads the committed rows, first up
// to a rollback and then up to a commit.
TEST(ServerTables, ATransactionsDeletesAndLoadsAreSeenByItsConnectionUntilTheyAreCommitted)
{
    ServerUnderTest s(fixture());
    auto mine = s.open();
    auto other = s.open();

    run(mine->BeginTransactionAsync());
    EXPECT_EQ(readAll(*mine, SqlCommand(QStringLiteral("SELECT @@TRANCOUNT"))), column({"1"}));
    // The count is of the rows deleted, here the two committed ones.
    EXPECT_EQ(run(mine->ExecuteNonQueryAsync(SqlCommand(QStringLiteral("DELETE FROM [dbo].[Plain];")))), 2);
    EXPECT_EQ(load(*mine, Plain, {9, 8}), 2);
    EXPECT_EQ(keys(*mine), column({"9", "8"}));
    // The other connection neither waits for the open transaction nor sees its changes.
    EXPECT_EQ(keys(*other), column({"7", "3"}));
    EXPECT_EQ(readAll(*other, SqlCommand(QStringLiteral("SELECT @@TRANCOUNT"))), column({"0"}));
    run(mine->RollbackAsync());
    EXPECT_EQ(keys(*mine), column({"7", "3"}));
    EXPECT_EQ(readAll(*mine, SqlCommand(QStringLiteral("SELECT @@TRANCOUNT"))), column({"0"}));

    run(mine->BeginTransactionAsync());
    EXPECT_EQ(load(*mine, Plain, {1}), 1);
    // The delete takes the two committed rows and the one that this transaction loaded: 2 + 1 = 3.
    // The key 9, loaded afterwards, outlives it, so the order of deletes and loads within a
    // transaction counts.
    EXPECT_EQ(run(mine->ExecuteNonQueryAsync(SqlCommand(QStringLiteral("DELETE FROM [dbo].[Plain];")))), 3);
    EXPECT_EQ(load(*mine, Plain, {9}), 1);
    EXPECT_EQ(readAll(*mine, SqlCommand(QStringLiteral("SELECT CAST(MAX([K]) AS bigint) FROM [dbo].[Plain]"))), column({"9"}));
    // Until the commit the other connection still finds 7, the larger of the committed keys 7 and
    // 3.
    EXPECT_EQ(readAll(*other, SqlCommand(QStringLiteral("SELECT CAST(MAX([K]) AS bigint) FROM [dbo].[Plain]"))), column({"7"}));
    run(mine->CommitAsync());
    EXPECT_EQ(keys(*other), column({"9"}));
    EXPECT_EQ(s.server->tableRows(Plain), (std::vector<QStringList>{{"9"}}));

    // Outside a transaction a delete takes effect at once.
    EXPECT_EQ(run(other->ExecuteNonQueryAsync(SqlCommand(QStringLiteral("DELETE FROM [dbo].[Plain];")))), 1);
    EXPECT_TRUE(s.server->tableRows(Plain).empty());
}

// Each case breaks a load of five rows after the second. Whatever the client sees, the rows taken
// before the fault must not reach the committed table.
TEST(ServerTables, FaultsInsideALoadLeaveTheConnectionReadyForTheRollback)
{
    struct Case
    {
        const char *name;
        json fault;
        int number;       // the server error the load fails with; 0: another failure
        bool usable;      // the connection takes the rollback afterwards
    };
    const Case cases[] = {
        {"error", {{"afterRows", 2}, {"error", {{"number", 2627}, {"message", "Violation of PRIMARY KEY constraint."}}}}, 2627, true},
        {"stall", {{"afterRows", 2}, {"stall", true}}, 0, true},
        {"drop", {{"afterRows", 2}, {"drop", true}}, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        json f = fixture();
        // Index 1 is Plain in the list that fixture() builds. The server is made anew for each
        // case, so neither faults nor rows carry over.
        f["tables"][1]["bulkFault"] = k.fault;
        ServerUnderTest s(f);
        auto c = s.open();
        run(c->BeginTransactionAsync());
        // Cancels once the server says the load stalled: the client is then waiting on it.
        core::CancellationSource cancel;
        // Set by this thread and read by the watcher, hence atomic. It ends the watcher in the
        // cases where no stall is ever recorded.
        std::atomic<bool> finished{false};
        // The load blocks this thread, so a second one has to cancel it. It polls up to 2000 times
        // with 5 ms between, at least 10 seconds in all, before it gives up.
        std::thread watcher([&] {
            for (int i = 0; i < 2000 && !finished; ++i) {
                if (kinds(s).contains(QStringLiteral("stalled"))) {
                    cancel.cancel();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // The exception is kept and judged later, because the watcher must be joined first: an
        // assertion that left the test earlier would destroy a running thread, which ends the
        // program.
        std::exception_ptr failure;
        try {
            load(*c, Plain, {1, 2, 3, 4, 5}, cancel.token());
        } catch (...) {
            failure = std::current_exception();
        }
        // Must come before the join, or the join would wait until the watcher had used up its
        // polls.
        finished = true;
        watcher.join();
        ASSERT_TRUE(failure) << "the load did not fail";
        if (k.number != 0) {
            EXPECT_EQ(serverNumberOf([&] { std::rethrow_exception(failure); }), k.number);
        } else if (QByteArray(k.name) == "stall") {
            // A cancelled load throws its own type and not a TdsError. The attention recorded last
            // shows that the client told the server to stop and kept the connection, which is why
            // the rollback below can work.
            EXPECT_THROW(std::rethrow_exception(failure), core::OperationCancelled);
            EXPECT_EQ(kinds(s).last(), QStringLiteral("attention"));
        } else {
            EXPECT_THROW(std::rethrow_exception(failure), TdsError);
        }
        if (k.usable) {
            // The fault ended the load but not the transaction, which is still open here and has
            // to be rolled back by the client.
            run(c->RollbackAsync());
            EXPECT_EQ(kinds(s).last(), QStringLiteral("rollback"));
            EXPECT_EQ(keys(*c), column({"7", "3"}));
        }
        // Checked after a dropped connection too: its transaction was never committed, so the
        // loaded rows are gone without a rollback request.
        EXPECT_EQ(s.server->tableRows(Plain), (std::vector<QStringList>{{"7"}, {"3"}}));
    }
}

// Shows what a client can and cannot learn from a failed commit, with one loaded row as the
// evidence of what the server did.
TEST(ServerTables, FaultsAtTheCommit)
{
    struct Case
    {
        const char *name;
        json commit;
        int number;      // the server error the commit fails with; -1: it succeeds; 0: another failure
        bool kept;       // the loaded row is in the table afterwards
    };
    // dropBefore and dropAfter look the same to the client, a failure without a server error, yet
    // the row is kept only in the second. A lost connection at the commit therefore does not tell
    // whether the transaction took effect.
    const Case cases[] = {
        {"error", {{"error", {{"number", 3902}, {"message", "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."}}}}, 3902, false},
        {"dropBefore", {{"dropBefore", true}}, 0, false},
        {"dropAfter", {{"dropAfter", true}}, 0, true},
        {"delayMs", {{"delayMs", 300}}, -1, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        json f = fixture();
        f["commit"] = k.commit;
        ServerUnderTest s(f);
        auto c = s.open();
        run(c->BeginTransactionAsync());
        EXPECT_EQ(load(*c, Plain, {9}), 1);
        std::exception_ptr failure;
        try {
            run(c->CommitAsync());
        } catch (...) {
            failure = std::current_exception();
        }
        if (k.number < 0) {
            EXPECT_FALSE(failure);
        } else {
            ASSERT_TRUE(failure);
            // For the dropped connections the expected number is 0; the assertion above has
            // already ruled out that the 0 stands for success.
            EXPECT_EQ(serverNumberOf([&] { std::rethrow_exception(failure); }), k.number);
        }
        // The commit itself never needs an attention, however long it takes.
        EXPECT_FALSE(kinds(s).contains(QStringLiteral("attention")));
        // The fixture's two rows, plus the loaded one where the commit took effect.
        EXPECT_EQ(s.server->tableRows(Plain).size(), k.kept ? 3u : 2u);
        if (k.number != 0) { // answered: the transaction is over and the connection usable
            EXPECT_FALSE(c->InTransaction());
            EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT @@TRANCOUNT"))), column({"0"}));
        }
    }
}

namespace {

// value() gives an empty string when there is no row or column, so a missing answer fails the
// comparison instead of reading out of bounds.
QString tranCount(Connection &c)
{
    return readAll(c, SqlCommand(QStringLiteral("SELECT @@TRANCOUNT"))).value(0).value(0);
}

// Drops the row count; a server error leaves as a TdsError, which serverNumberOf can turn into its
// number.
void execute(Connection &c, const char *text)
{
    run(c.ExecuteNonQueryAsync(SqlCommand(QString::fromUtf8(text))));
}

} // namespace

TEST(ServerTables, TransactionStatementsMoveTheCountAsSqlServerDoes)
{
    ServerUnderTest s(fixture());
    auto c = s.open();

    // Nested levels only count; the outermost COMMIT keeps what the transaction did.
    run(c->BeginTransactionAsync());
    // The batch adds a level to the transaction begun by the request above, so the count goes from
    // 1 to 2.
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("BEGIN TRANSACTION; SELECT @@TRANCOUNT"))), column({"2"}));
    execute(*c, "DELETE FROM [dbo].[Plain];");
    execute(*c, "COMMIT TRANSACTION");
    // The inner COMMIT only lowers the count from 2 to 1. The delete is still pending, so the
    // committed table keeps its two rows until the next COMMIT brings the count to 0.
    EXPECT_EQ(tranCount(*c), QStringLiteral("1"));
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(s.server->tableRows(Plain).size(), 2u);
    execute(*c, "COMMIT");
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(tranCount(*c), QStringLiteral("0"));
    EXPECT_TRUE(s.server->tableRows(Plain).empty());

    // A ROLLBACK ends every level, whatever the depth; statements after a select are played
    // once its rows are sent.
    EXPECT_EQ(load(*c, Plain, {4}), 1);
    execute(*c, "BEGIN TRAN");
    // The transaction was begun by a statement and not through BeginTransactionAsync, and the
    // connection must still know that it is in one.
    EXPECT_TRUE(c->InTransaction());
    execute(*c, "begin transaction");
    execute(*c, "DELETE FROM [dbo].[Plain];");
    // The select runs before the ROLLBACK of the same batch and so sees the table as the delete
    // left it, empty. The key 4, loaded before the transaction began, is back afterwards although
    // the count stood at 2.
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT TOP (9) [K] FROM [dbo].[Plain]; ROLLBACK"))), QList<QStringList>());
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(tranCount(*c), QStringLiteral("0"));
    EXPECT_EQ(keys(*c), column({"4"}));

    // Without a transaction COMMIT and ROLLBACK fail and change nothing.
    EXPECT_EQ(serverNumberOf([&] { execute(*c, "COMMIT"); }), 3902);
    EXPECT_EQ(serverNumberOf([&] { execute(*c, "ROLLBACK TRANSACTION"); }), 3903);
    EXPECT_EQ(tranCount(*c), QStringLiteral("0"));
}

// The list of fired triggers is the evidence throughout: Plain has one trigger that is on and one
// that the fixture switches off.
TEST(ServerTables, TriggersFireUnlessSwitchedOffAndSwitchesFollowTheTransaction)
{
    json f = fixture();
    // A trigger without a "disabled" entry is on, so trAudit fires from the start and trOff does
    // not.
    f["tables"][1]["triggers"] = json::array({{{"name", "[dbo].[trAudit]"}}, {{"name", "[dbo].[trOff]"}, {"disabled", true}}});
    ServerUnderTest s(f);
    auto c = s.open();
    // Each call also clears the record, so it reports only what fired since the call before. That
    // is why a call is needed after every step, even where nothing is expected.
    const auto fired = [&] {
        QStringList out;
        for (const auto &r : s.server->requests())
            if (r.kind == u"fired")
                out << r.text + u' ' + r.detail;
        s.server->clearRequests();
        return out;
    };
    // Two inserts in one batch give a single record whose detail ends in 2, not two records.
    execute(*c, "INSERT INTO [dbo].[Plain] DEFAULT VALUES;INSERT INTO [dbo].[Plain] DEFAULT VALUES;");
    EXPECT_EQ(fired(), QStringList{u"[dbo].[trAudit] [dbo].[Plain]|2"_qs});
    // A load fires them only when asked to.
    load(*c, Plain, {1});
    EXPECT_TRUE(fired().isEmpty());
    {
        Rows source({QStringLiteral("K")}, {{qint32(2)}});
        // The same load as the one above apart from this option, so the record below can only come
        // from it.
        BulkCopy bulk(*c, BulkCopyOptions{.fireTriggers = true});
        bulk.DestinationTableName = Plain;
        run(bulk.WriteToServerAsync(source));
    }
    EXPECT_EQ(fired(), QStringList{u"[dbo].[trAudit] [dbo].[Plain]|1"_qs});

    // Switched off inside a transaction: off for it, back on after its rollback.
    run(c->BeginTransactionAsync());
    execute(*c, "DISABLE TRIGGER [dbo].[trAudit] ON [dbo].[Plain];");
    execute(*c, "INSERT INTO [dbo].[Plain] DEFAULT VALUES;");
    // The switch already holds for the connection that made it, before any commit.
    EXPECT_TRUE(fired().isEmpty());
    run(c->RollbackAsync());
    execute(*c, "INSERT INTO [dbo].[Plain] DEFAULT VALUES;");
    EXPECT_EQ(fired(), QStringList{u"[dbo].[trAudit] [dbo].[Plain]|1"_qs});
    // Committed, the switch stays; ENABLE brings it back.
    run(c->BeginTransactionAsync());
    execute(*c, "DISABLE TRIGGER [dbo].[trAudit] ON [dbo].[Plain];");
    run(c->CommitAsync());
    execute(*c, "INSERT INTO [dbo].[Plain] DEFAULT VALUES;");
    // After the commit both triggers are off, so an insert fires nothing.
    EXPECT_TRUE(fired().isEmpty());
    // This turns on the trigger that the fixture had switched off, outside a transaction and so at
    // once. trAudit stays off from the committed switch, which leaves trOff as the one record.
    execute(*c, "ENABLE TRIGGER [dbo].[trOff] ON [dbo].[Plain];");
    execute(*c, "INSERT INTO [dbo].[Plain] DEFAULT VALUES;");
    EXPECT_EQ(fired(), QStringList{u"[dbo].[trOff] [dbo].[Plain]|1"_qs});
    // A trigger that the table does not have is an error, not a switch kept for later.
    EXPECT_EQ(serverNumberOf([&] { execute(*c, "DISABLE TRIGGER [dbo].[trNone] ON [dbo].[Plain];"); }), 3701);
}

TEST(ServerTables, ADeleteMeetsTheRowsThatPointAtItsTable)
{
    // The rows form a ring: department 1 has the manager 10, and employee 10 belongs to department
    // 1. Employee 10 is also his own boss, which gives a key that points into its own table.
    // Department 2 has no manager.
    const json dept = {{"name", "[dbo].[Dept]"},
                       {"columns", json::array({{{"name", "Id"}, {"type", "int"}}, {{"name", "ManagerId"}, {"type", "int"}}})},
                       {"rows", json::array({{1, 10}, {2, nullptr}})},
                       {"foreignKeys", json::array({{{"name", "FK_Dept_Emp"}, {"columns", {"ManagerId"}}, {"references", "[dbo].[Emp]"}}})}};
    const json emp = {{"name", "[dbo].[Emp]"},
                      {"columns", json::array({{{"name", "Id"}, {"type", "int"}}, {{"name", "DeptId"}, {"type", "int"}},
                                               {{"name", "BossId"}, {"type", "int"}}})},
                      {"rows", json::array({{10, 1, 10}})},
                      {"foreignKeys", json::array({{{"name", "FK_Emp_Dept"}, {"columns", {"DeptId"}}, {"references", "[dbo].[Dept]"}},
                                                   {{"name", "FK_Emp_Boss"}, {"columns", {"BossId"}}, {"references", "[dbo].[Emp]"}}})}};
    ServerUnderTest s(json{{"tables", json::array({dept, emp})}});
    auto c = s.open();
    run(c->BeginTransactionAsync());
    // Each table's rows point at the other's: neither goes first.
    EXPECT_EQ(serverNumberOf([&] { execute(*c, "DELETE FROM [dbo].[Emp];"); }), 547);
    // Both refused deletes leave the transaction open, so the statements that follow still belong
    // to it and the rollback at the end covers them.
    EXPECT_EQ(serverNumberOf([&] { execute(*c, "DELETE FROM [dbo].[Dept];"); }), 547);
    // With the nullable key cleared, children then parents; a key to its own table is no bar.
    EXPECT_EQ(run(c->ExecuteNonQueryAsync(
                  SqlCommand(QStringLiteral("UPDATE [dbo].[Dept] SET [ManagerId] = NULL WHERE [ManagerId] IS NOT NULL;")))),
              1);
    // The update counted 1 because only department 1 had a manager to clear; now neither row
    // points at Emp.
    EXPECT_EQ(readAll(*c, SqlCommand(QStringLiteral("SELECT TOP (9) [Id], [ManagerId] FROM [dbo].[Dept]"))),
              (QList<QStringList>{{"1", "NULL"}, {"2", "NULL"}}));
    // Emp has to go first, since its row still points at department 1. Its BossId names a row that
    // is deleted along with it and does not stand in the way. With Emp empty, nothing points at
    // Dept any more.
    execute(*c, "DELETE FROM [dbo].[Emp];");
    execute(*c, "DELETE FROM [dbo].[Dept];");
    // The clear is the transaction's like the deletes: a rollback brings every row back.
    run(c->RollbackAsync());
    // The manager 10 is back as well, so the rollback undoes the update and not just the deletes.
    EXPECT_EQ(s.server->tableRows(QStringLiteral("[dbo].[Dept]")), (std::vector<QStringList>{{"1", "10"}, {"2", "NULL"}}));
    EXPECT_EQ(s.server->tableRows(QStringLiteral("[dbo].[Emp]")).size(), 1u);
}
