// The fill runner against the TDS test server's tables: the order of its steps inside the one
// transaction, the load hints and batches, and what the caller gets and the tables hold when a
// step fails, is cancelled or loses the connection.

#include "engine/fill/fillrunner.h"

#include "core/cancellation.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plentorexception.h"
#include "engine/values/fillstate.h"
#include "engine/values/rowmaker.h"
#include "sql/tds/error.h"
#include "tests/engine/plan/planbuilders.h"
#include "tests/engine/qstringprint.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;
using tds::testserver::RecordedRequest;

namespace {

// A fixed date given to each fill here and to the row maker that is tried on its own in the last
// test, so both work from the same value whatever day the tests run.
const core::DateTime Reference(2026, 1, 1);

// A fixture table with a single int column N. Unless told otherwise it starts with the rows 1 and
// 2, so a fill that was undone leaves 2 rows, while a committed fill of 3 rows leaves 3 if the
// table was emptied first and 5 if it was not.
json tableJson(const char *name, json rows = json::array({{1}, {2}}))
{
    return {{"name", std::string("[dbo].[") + name + "]"}, {"columns", json::array({{{"name", "N"}, {"type", "int"}}})},
            {"rows", rows}};
}

// The plan's side of `tableJson`: the schema, table and column names must match the fixture's for
// the load to find its target. `rows` is the number requested, not a promise of how many are made.
TableFill plainTable(const char *name, qint32 rows, QStringView generator = GeneratorKeys::Integer)
{
    return table("dbo", name, {column("N", "int", ColumnRole::Value, generator)}).with([&](TableFill::Fields &f) {
        f.Rows = rows;
    });
}

// What one run left behind. Either `results` or `failure` is filled: when the run throws, the
// assignment to `results` never happens and it stays empty. `lines` holds the progress reported up
// to the end in both cases.
struct FillRun
{
    std::vector<TableResult> results;
    std::exception_ptr failure;
    QStringList lines;
};

/// Runs a fill; `cancelWhen` (polled while it runs) cancels it once it sees the request it waits for.
FillRun fill(tds::testing::ServerUnderTest &server, tds::Connection &connection, const FillPlan &plan, FillOptions options,
         std::function<bool(const RecordedRequest &)> cancelWhen = {}, sql::DatabaseSchema schema = {})
{
    FillRun run;
    core::CancellationSource source;
    QTimer poll;
    if (cancelWhen) {
        // A QTimer fires only while this thread's event loop turns, so the server is looked at
        // while the run below waits, and never before it has started.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Each tick goes through the whole record again, login and earlier fills included. A
            // predicate must therefore be narrow enough not to match a request sent before the
            // step it is meant for.
            for (const RecordedRequest &r : server.server->requests()) {
                if (cancelWhen(r)) {
                    source.cancel();
                    poll.stop();
                    return;
                }
            }
        });
        poll.start(2);
    }
    // The line is taken by value, so the coroutine owns its text. The list is reached through a
    // pointer into `run`, which stays in place until the run has ended.
    FillRunner::Progress progress = [lines = &run.lines](QString line) -> QCoro::Task<void> {
        lines->push_back(line);
        co_return;
    };
    // The exception is kept instead of let through, so a test can look at the server's tables and
    // requests after a failed fill before or after it checks what was thrown.
    try {
        run.results = tds::testing::run(
            FillRunner::RunAsync(&connection, std::move(schema), plan, std::move(options), Reference, progress, source.token()));
    } catch (...) {
        run.failure = std::current_exception();
    }
    return run;
}

/// Checks that the run failed with an `E` and hands it to `check`.
template<class E, class Check>
void expectFailure(const FillRun &run, Check check)
{
    // Rethrowing a null exception pointer is undefined, so a run that succeeded has to stop here.
    // The assertion leaves only this helper: the calling test goes on with its checks of the
    // tables.
    ASSERT_TRUE(run.failure);
    try {
        std::rethrow_exception(run.failure);
    } catch (const E &e) {
        // `E` is caught first, so a class derived from it passes too. Another std::exception is
        // reported with its text, and anything not derived from std::exception travels on to the
        // test.
        check(e);
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another failure: " << e.what();
    }
}

qsizetype threadsNow()
{
    // Linux keeps one directory per thread here, named by thread id, so the number of entries is
    // the number of threads. Where the path does not exist the list is empty and the count is 0.
    return QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

/// The threads of this process, waiting a little for those that just ended to leave the list.
qsizetype threadsSettledAt(qsizetype expected)
{
    QElapsedTimer waited;
    waited.start();
    qsizetype count = 0;
    // The count is taken at least once and returned as soon as it is down to `expected`. If it
    // stays higher for about two seconds, the last count is returned, so the caller's comparison
    // fails with the real number.
    do {
        count = threadsNow();
        if (count <= expected)
            break;
        QThread::msleep(5);
    } while (waited.elapsed() < 2000);
    return count;
}

// Copies the requests of one kind in the order the server recorded them. Being copies, they are
// not touched by what the server records afterwards.
std::vector<RecordedRequest> requestsOf(const tds::testing::ServerUnderTest &server, const QString &kind)
{
    std::vector<RecordedRequest> out;
    for (const RecordedRequest &r : server.server->requests()) {
        if (r.kind == kind)
            out.push_back(r);
    }
    return out;
}

} // namespace

TEST(FillRunnerTables, StepsRunInOrderInsideOneTransaction)
{
    // The progress lines are compared with grouped numbers such as 25,000, so the separator can
    // not be left to the machine's own locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    tds::testing::ServerUnderTest server(json{{"tables", json::array({tableJson("A"), tableJson("B"), tableJson("C")})}});
    auto connection = server.open();
    const size_t opened = server.server->requests().size(); // the login and the session settings
    // Only B is larger than one load: its 25000 rows have to go out as 10000, 10000 and 5000. A
    // and C fit in one load each, so full, partial and single loads all appear in one run.
    const FillPlan plan = planOf({plainTable("A", 1000), plainTable("B", 25000), plainTable("C", 3)});
    const FillRun run = fill(server, *connection, plan, FillOptions({.EmptyFirst = true}));
    ASSERT_FALSE(run.failure);

    // Tables are emptied in the reverse of the plan's order and filled in the plan's order. That
    // way a later table's rows, which may point at an earlier table, are gone before the rows they
    // point at.
    EXPECT_EQ(run.lines, QStringList({u"Emptying dbo.C"_qs, u"Emptying dbo.B"_qs, u"Emptying dbo.A"_qs,
                                      u"Filling dbo.A with 1,000 rows"_qs, u"Filling dbo.B with 25,000 rows"_qs,
                                      u"Filling dbo.C with 3 rows"_qs}));
    ASSERT_EQ(run.results.size(), 3u);
    EXPECT_EQ(run.results[1].Table(), u"dbo.B"_qs);
    EXPECT_EQ(run.results[1].Rows(), 25000);
    EXPECT_EQ(run.results[1].Requested(), 25000);
    // The counts equal the requested rows exactly, so the two rows each table started with were
    // deleted and not merely added to.
    EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 1000u);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[B]"_qs).size(), 25000u);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[C]"_qs).size(), 3u);

    // The settings outside the transaction; then every statement and load inside the one
    // transaction, ending with its commit.
    auto requests = server.server->requests();
    // Dropping what was recorded while the connection opened leaves the fill's own requests.
    // Without this the loop below would take the login for a step before the transaction and fail
    // on its text.
    requests.erase(requests.begin(), requests.begin() + qsizetype(opened));
    QStringList steps;
    quint64 descriptor = 0;
    bool begun = false;
    // Requests are read in two phases divided by the `begin` request. Before it only the settings
    // batch may appear, with descriptor 0, which means no transaction; after it each request must
    // carry a transaction's descriptor.
    for (const RecordedRequest &r : requests) {
        if (r.kind == u"begin") {
            begun = true;
            steps << r.kind;
            continue;
        }
        if (!begun) {
            EXPECT_EQ(r.text, u"SET XACT_ABORT ON; SET NOCOUNT ON;"_qs);
            EXPECT_EQ(r.transactionDescriptor, 0u);
            steps << r.text;
            continue;
        }
        // The first request after `begin` supplies the descriptor that the later ones are compared
        // with. A second transaction opened halfway would show up as a different number.
        if (descriptor == 0)
            descriptor = r.transactionDescriptor;
        EXPECT_NE(r.transactionDescriptor, 0u) << r.kind.toStdString() << " " << r.text.toStdString();
        // The commit is held only to having a descriptor other than 0, which the check above has
        // already done; it is not compared with the shared one.
        if (r.kind != u"commit") {
            EXPECT_EQ(r.transactionDescriptor, descriptor) << r.kind.toStdString() << " " << r.text.toStdString();
        }
        // Loads are listed with their table and row count, so the batch split shows in the steps.
        // Batches that are not a DELETE, such as the INSERT BULK statement ahead of each load,
        // have their descriptor checked but are not listed.
        if (r.kind == u"bulk")
            steps << u"bulk "_qs + r.text + u' ' + r.detail;
        else if (r.kind == u"batch" && r.text.startsWith(u"DELETE"))
            steps << r.text;
        else if (r.kind == u"commit")
            steps << r.kind;
    }
    EXPECT_EQ(steps, QStringList({u"SET XACT_ABORT ON; SET NOCOUNT ON;"_qs, u"begin"_qs, u"DELETE FROM [dbo].[C];"_qs,
                                  u"DELETE FROM [dbo].[B];"_qs, u"DELETE FROM [dbo].[A];"_qs, u"bulk [dbo].[A] 1000"_qs,
                                  u"bulk [dbo].[B] 10000"_qs, u"bulk [dbo].[B] 10000"_qs, u"bulk [dbo].[B] 5000"_qs,
                                  u"bulk [dbo].[C] 3"_qs, u"commit"_qs}));
    EXPECT_TRUE(requestsOf(server, u"rollback"_qs).empty());
}

TEST(FillRunnerTables, LoadHintsFollowTheChoices)
{
    struct Case
    {
        bool identity;
        bool checkConstraints;
        bool fireTriggers;
        const char *hints;
    };
    // KEEP_IDENTITY follows the column and the other two optional hints follow the options, so the
    // cases vary them apart. KEEP_NULLS is there in each case: without it SQL Server would put a
    // column's default where the load sends a null.
    const std::vector<Case> cases = {
        {true, true, true, " WITH (KEEP_NULLS, CHECK_CONSTRAINTS, FIRE_TRIGGERS, KEEP_IDENTITY)"},
        {false, true, true, " WITH (KEEP_NULLS, CHECK_CONSTRAINTS, FIRE_TRIGGERS)"},
        {true, false, false, " WITH (KEEP_NULLS, KEEP_IDENTITY)"},
        {false, false, false, " WITH (KEEP_NULLS)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hints);
        json columns = json::array({{{"name", "Id"}, {"type", "int"}}, {{"name", "N"}, {"type", "int"}}});
        if (c.identity)
            columns[0]["identity"] = {{"seed", 1}, {"increment", 1}};
        // The fixture uses the quoted name and the plan below the bare one. The dot in `sales.eu`
        // must stay part of the schema name, and the bracket in `Odd]T` must be doubled inside the
        // quotes, giving `[Odd]]T]`.
        tds::testing::ServerUnderTest server(
            json{{"tables", json::array({{{"name", "[sales.eu].[Odd]]T]"}, {"columns", columns}}})}});
        auto connection = server.open();
        // The plan and the fixture have to agree on whether Id is an identity column, since the
        // expected KEEP_IDENTITY hint depends on it. Otherwise Id is an ordinary generated column
        // like N.
        const ColumnFill id = c.identity ? column("Id", "int", ColumnRole::Identity, {}, {}, u"1"_qs)
                                         : column("Id", "int", ColumnRole::Value, GeneratorKeys::Integer);
        const TableFill t = table("sales.eu", "Odd]T", {id, column("N", "int", ColumnRole::Value, GeneratorKeys::Integer)})
                                .with([](TableFill::Fields &f) { f.Rows = 4; });
        const FillRun run = fill(server, *connection, planOf({t}),
                             FillOptions({.FireTriggers = c.fireTriggers, .CheckConstraints = c.checkConstraints}));
        // Thrown on instead of asserted, so the test report shows the failure's own text and not
        // just that there was one.
        if (run.failure)
            std::rethrow_exception(run.failure);
        QStringList inserts;
        // The INSERT BULK statement travels as an ordinary batch, and the rows that follow it are
        // recorded apart as `bulk`. The hints can be seen only in the statement. Four rows fit in
        // one load, so exactly one such statement is expected.
        for (const RecordedRequest &r : requestsOf(server, u"batch"_qs)) {
            if (r.text.startsWith(u"INSERT BULK"))
                inserts << r.text;
        }
        ASSERT_EQ(inserts.size(), 1);
        EXPECT_TRUE(inserts[0].startsWith(u"INSERT BULK [sales.eu].[Odd]]T] ("_qs)) << inserts[0].toStdString();
        // Comparing the end of the statement fixes the order of the hints as well, and a hint too
        // many would fail just like a missing one.
        EXPECT_TRUE(inserts[0].endsWith(QString::fromLatin1(c.hints))) << inserts[0].toStdString();
        EXPECT_EQ(server.server->tableRows(u"[sales.eu].[Odd]]T]"_qs).size(), 4u);
    }
}

TEST(FillRunnerTables, FailuresRollBackAndSayWhatHappened)
{
    // The four ways a run can end for its caller: results in spite of a late cancellation, a
    // PlentorException with a readable sentence, the connection's own TdsError passed on as it
    // was, or the cancellation itself.
    enum class Gets { Results, Sentence, Unchanged, Cancelled };
    struct Case
    {
        const char *what;
        json change;     // merged into the fixture
        bool emptyFirst;
        const char *cancelAt; // cancel once a request of this kind (and text prefix after ":") is seen
        Gets gets;
        const char *sentence; // for `Sentence`; for `Unchanged` the TdsError kind's name
        bool kept;            // the tables hold the fill's rows
        bool rollback;        // a rollback request reached the server
    };
    const json boom = {{"number", 50001}, {"message", "Boom."}};
    // The faults are tied to statement text, so these strings have to follow the runner's wording.
    // If they drift apart the fault never strikes, the fill succeeds, and the case fails for want
    // of a failure.
    const char *settings = "SET XACT_ABORT ON; SET NOCOUNT ON;";
    const char *deleteB = "DELETE FROM [dbo].[B];";
    // The query that reads the highest N already in A, whose column uses the Sequence generator.
    // The three cases that put a fault on it leave `emptyFirst` off.
    const char *maxA = "SELECT CAST(MAX([N]) AS bigint) FROM [dbo].[A]";
    // `fault` is taken by value, so adding the text changes only this copy and `boom` can be
    // shared among the cases.
    auto query = [](const char *text, json fault) {
        fault["text"] = text;
        return json{{"queries", json::array({fault})}};
    };
    auto bulkFault = [](const char *table, json fault) { return json{{"bulkFault", {{table, fault}}}}; };
    // The cases follow the fill's steps. A server error before the transaction passes on
    // unchanged; inside it, it becomes a sentence and a rollback is sent. A lost connection leaves
    // nobody to send a rollback to, so none is expected although the rows are gone. A connection
    // lost during the commit is the one failure after which the rows may be kept, so its sentence
    // must not say that nothing was changed.
    const std::vector<Case> cases = {
        {"settings: server error", query(settings, {{"error", boom}}), true, nullptr, Gets::Unchanged, "Server", false, false},
        {"settings: dropped", query(settings, {{"drop", true}}), true, nullptr, Gets::Unchanged, "Io", false, false},
        {"settings: cancelled", query(settings, {{"delayMs", 10000}}), true, "batch:SET", Gets::Cancelled, nullptr, false, false},
        {"delete: server error", query(deleteB, {{"error", boom}}), true, nullptr, Gets::Sentence,
         "Filling dbo.B failed: Boom. Nothing was changed.", false, true},
        {"delete: dropped", query(deleteB, {{"drop", true}}), true, nullptr, Gets::Unchanged, "Io", false, false},
        {"delete: cancelled", query(deleteB, {{"delayMs", 10000}}), true, "batch:DELETE FROM [dbo].[B]", Gets::Cancelled,
         nullptr, false, true},
        {"state read: server error", query(maxA, {{"error", boom}}), false, nullptr, Gets::Sentence,
         "The fill failed: Boom. Nothing was changed.", false, true},
        {"state read: dropped", query(maxA, {{"drop", true}}), false, nullptr, Gets::Unchanged, "Io", false, false},
        {"state read: cancelled", query(maxA, {{"delayMs", 10000}}), false, "batch:SELECT CAST(MAX", Gets::Cancelled,
         nullptr, false, true},
        {"first load: error after rows", bulkFault("A", {{"afterRows", 2}, {"error", boom}}), true, nullptr, Gets::Sentence,
         "Filling dbo.A failed: Boom. Nothing was changed.", false, true},
        {"second load: stalled and cancelled", bulkFault("B", {{"afterRows", 1}, {"stall", true}}), true, "stalled:",
         Gets::Cancelled, nullptr, false, true},
        {"second load: error after rows", bulkFault("B", {{"afterRows", 1}, {"error", boom}}), true, nullptr, Gets::Sentence,
         "Filling dbo.B failed: Boom. Nothing was changed.", false, true},
        {"last load: stalled and cancelled", bulkFault("C", {{"afterRows", 1}, {"stall", true}}), true, "stalled:",
         Gets::Cancelled, nullptr, false, true},
        {"last load: dropped", bulkFault("C", {{"afterRows", 1}, {"drop", true}}), true, nullptr, Gets::Unchanged, "Io",
         false, false},
        {"commit: server error", json{{"commit", {{"error", boom}}}}, true, nullptr, Gets::Sentence,
         "Filling dbo.C failed: Boom. Nothing was changed.", false, false}, // the refused commit ended it
        {"commit: dropped before committing", json{{"commit", {{"dropBefore", true}}}}, true, nullptr, Gets::Sentence,
         "The connection to the server was lost while the fill was being committed, so Plentor can not tell whether the "
         "rows were kept. Look at the tables before you fill again.",
         false, false},
        {"commit: dropped after committing", json{{"commit", {{"dropAfter", true}}}}, true, nullptr, Gets::Sentence,
         "The connection to the server was lost while the fill was being committed, so Plentor can not tell whether the "
         "rows were kept. Look at the tables before you fill again.",
         true, false},
        {"commit: cancelled while it waits", json{{"commit", {{"delayMs", 300}}}}, true, "commit:", Gets::Results, nullptr,
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        json fixture = {{"tables", json::array({tableJson("A"), tableJson("B"), tableJson("C")})}};
        // A load fault belongs inside the table it is for, so it is hung on the table whose quoted
        // name matches its key: `B` goes to `[dbo].[B]`. Other changes, such as `queries` and
        // `commit`, become top-level entries of the fixture.
        for (auto &[key, value] : c.change.items()) {
            if (key == "bulkFault") {
                for (auto &table : fixture["tables"]) {
                    for (auto &[name, fault] : value.items()) {
                        if (table["name"] == "[dbo].[" + name + "]")
                            table["bulkFault"] = fault;
                    }
                }
            } else {
                fixture[key] = value;
            }
        }
        tds::testing::ServerUnderTest server(fixture);
        auto connection = server.open();
        const FillPlan plan = planOf({plainTable("A", 3, GeneratorKeys::Sequence), plainTable("B", 3), plainTable("C", 3)});
        std::function<bool(const RecordedRequest &)> cancelWhen;
        // Split at the first colon: `batch:DELETE FROM [dbo].[B]` waits for a batch starting with
        // that DELETE. `stalled:` leaves an empty prefix, which every text starts with, so the
        // kind alone decides.
        if (c.cancelAt) {
            const QString at = QString::fromLatin1(c.cancelAt);
            const QString kind = at.section(u':', 0, 0);
            const QString prefix = at.section(u':', 1);
            // The kind and prefix are captured by value because both locals end with this block,
            // while the predicate is called later, during the run.
            cancelWhen = [kind, prefix](const RecordedRequest &r) { return r.kind == kind && r.text.startsWith(prefix); };
        }
        const FillRun run = fill(server, *connection, plan, FillOptions({.EmptyFirst = c.emptyFirst}), cancelWhen);

        switch (c.gets) {
        case Gets::Results:
            EXPECT_FALSE(run.failure);
            EXPECT_EQ(run.results.size(), 3u);
            // In TDS an attention is the client's request to stop what the server is running. None
            // may be sent here: the cancellation arrives while the commit is being carried out,
            // and the fill waits for the answer and returns its results.
            EXPECT_TRUE(requestsOf(server, u"attention"_qs).empty());
            break;
        case Gets::Sentence:
            expectFailure<PlentorException>(
                run, [&](const PlentorException &e) { EXPECT_EQ(e.message(), QString::fromLatin1(c.sentence)); });
            break;
        case Gets::Unchanged:
            expectFailure<tds::TdsError>(run, [&](const tds::TdsError &e) {
                const bool server = e.kind() == tds::TdsError::Kind::Server;
                // Only whether the error came from the server is compared, so `Io` in a case
                // stands for any other kind. For a server error the message must be the server's
                // own, with nothing added.
                EXPECT_EQ(server, std::string(c.sentence) == "Server") << e.message().toStdString();
                if (server) {
                    EXPECT_EQ(e.message(), u"Boom."_qs);
                }
            });
            break;
        case Gets::Cancelled:
            expectFailure<core::OperationCancelled>(run, [](const core::OperationCancelled &) {});
            break;
        }
        // In the cases that keep the rows the tables were emptied first, so 3 means the new rows
        // alone. Otherwise the 2 original rows must be back, even where a DELETE or whole loads
        // had already gone through.
        const size_t rows = c.kept ? 3u : 2u;
        for (const char *name : {"[dbo].[A]", "[dbo].[B]", "[dbo].[C]"})
            EXPECT_EQ(server.server->tableRows(QString::fromLatin1(name)).size(), rows) << name;
        // Compared in both directions: a missing rollback fails, and so does one sent where no
        // transaction was open, where the connection was gone or where the commit had already
        // ended it.
        EXPECT_EQ(!requestsOf(server, u"rollback"_qs).empty(), c.rollback);
    }
}

TEST(FillRunnerTables, ATableCutShortIsCommittedWithItsNote)
{
    tds::testing::ServerUnderTest server(json{{"tables", json::array({tableJson("A", json::array()), tableJson("B", json::array())})}});
    auto connection = server.open();
    const TableFill full = plainTable("A", 5);
    // Five rows are asked of a unique column that has just two values to choose from, so the table
    // can not get past 2 rows. That shortfall is a result with a note, not a failure.
    const TableFill shortTable =
        table("dbo", "B",
              {column("N", "int", ColumnRole::Value, GeneratorKeys::List, ValueRule({.Values = texts({"1", "2"}), .Unique = true}))},
              {UniqueFill({.Name = u"UQ_B"_qs, .Columns = texts({"N"})})})
            .with([](TableFill::Fields &f) {
                f.Rows = 5;
                f.Notes = texts({"Planned note."});
            });
    const FillRun run = fill(server, *connection, planOf({full, shortTable}), FillOptions());
    ASSERT_FALSE(run.failure);
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_EQ(run.results[0].Rows(), 5);
    EXPECT_EQ(run.results[1].Rows(), 2);
    EXPECT_EQ(run.results[1].Requested(), 5);
    // The plan's own note stays in front, and at least one more must follow it to tell the user
    // that the table was cut short.
    ASSERT_GE(run.results[1].Notes().size(), 2u);
    EXPECT_EQ(run.results[1].Notes()[0], u"Planned note."_qs);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 5u);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[B]"_qs).size(), 2u);
    EXPECT_EQ(requestsOf(server, u"commit"_qs).size(), 1u);
}

TEST(FillRunnerTables, AFailingUserQueryStopsTheFillWithItsOwnSentence)
{
    // The fault's text is the same query the plan gives column N of B, so it strikes when the
    // runner sends the user's own SQL.
    json fixture = {{"tables", json::array({tableJson("A"), tableJson("B")})},
                    {"queries", json::array({{{"text", "SELECT Pick FROM Nowhere"}, {"error", {{"number", 208}, {"message", "Invalid object name 'Nowhere'."}}}}})}};
    tds::testing::ServerUnderTest server(fixture);
    auto connection = server.open();
    const TableFill withQuery =
        table("dbo", "B", {column("N", "int", ColumnRole::Value, GeneratorKeys::Sql, ValueRule({.Query = u"SELECT Pick FROM Nowhere"_qs}))})
            .with([](TableFill::Fields &f) { f.Rows = 3; });
    const FillRun run = fill(server, *connection, planOf({plainTable("A", 3), withQuery}), FillOptions({.EmptyFirst = true}));
    // The fill state's sentence as it stands: not turned into a "Nothing was changed." one.
    expectFailure<PlentorException>(run, [](const PlentorException &e) {
        EXPECT_TRUE(e.message().startsWith(u"The SQL query for dbo.B"_qs)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(u"Nothing was changed."_qs));
    });
    // A comes before B in the plan and has nothing wrong with it, yet not even A was loaded. The
    // user's query is thus run before the first load, and a mistake in it costs no loading time.
    EXPECT_TRUE(requestsOf(server, u"bulk"_qs).empty());
    EXPECT_FALSE(requestsOf(server, u"rollback"_qs).empty());
    // The fill was asked to empty the tables first, so the two rows in each show that the rollback
    // leaves them as they were.
    EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 2u);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[B]"_qs).size(), 2u);
}

namespace {

// A table whose every column is left to SQL Server: nothing to bulk-copy.
json defaultsJson(const char *name)
{
    // The name goes between the brackets as it stands, so a caller has to double a closing
    // bracket: the fixture is given `D]]x` where the plan's `defaultsTable` is given `D]x`.
    return {{"name", std::string("[dbo].[") + name + "]"},
            {"columns", json::array({{{"name", "Made"}, {"type", "datetime"}}, {{"name", "Total"}, {"type", "int"}, {"computed", true}}})},
            {"rows", json::array()}};
}

TableFill defaultsTable(const char *name, qint32 rows)
{
    // Neither column has a generator: one is left to its default and the other is computed by the
    // server. With no column to send, a bulk load would have nothing to carry.
    return table("dbo", name, {column("Made", "datetime", ColumnRole::Default), column("Total", "int", ColumnRole::Server)})
        .with([&](TableFill::Fields &f) { f.Rows = rows; });
}

} // namespace

TEST(FillRunnerTables, ATableOfServerColumnsInsertsDefaultRowsInBatches)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    tds::testing::ServerUnderTest server(
        json{{"tables", json::array({tableJson("A"), defaultsJson("D]]x"), defaultsJson("E")})}});
    auto connection = server.open();
    // D asks for 2500 rows so that two full batches and a partial one are needed, and E asks for
    // none. A stands beside them to show that ordinary tables are still loaded in bulk in the same
    // fill.
    const FillRun run = fill(server, *connection,
                             planOf({plainTable("A", 3), defaultsTable("D]x", 2500), defaultsTable("E", 0)}), FillOptions());
    ASSERT_FALSE(run.failure);

    EXPECT_EQ(run.lines, QStringList({u"Filling dbo.A with 3 rows"_qs, u"Filling dbo.D]x with 2,500 rows"_qs,
                                      u"Filling dbo.E with 0 rows"_qs}));
    ASSERT_EQ(run.results.size(), 3u);
    EXPECT_EQ(run.results[1].Table(), u"dbo.D]x"_qs);
    EXPECT_EQ(run.results[1].Rows(), 2500);
    EXPECT_EQ(run.results[1].Requested(), 2500);
    EXPECT_EQ(run.results[2].Rows(), 0);
    // Nothing is emptied here, so A holds its two starting rows and the three new ones.
    EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 5u);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[D]]x]"_qs).size(), 2500u);
    EXPECT_TRUE(server.server->tableRows(u"[dbo].[E]"_qs).empty());

    // Only the bulk-copied table is loaded in bulk; the default rows go as whole statements,
    // 1000 to a batch, all inside the fill's transaction; the empty table sends nothing.
    const auto begins = requestsOf(server, u"begin"_qs);
    ASSERT_EQ(begins.size(), 1u);
    const auto loads = requestsOf(server, u"bulk"_qs);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].text, u"[dbo].[A]"_qs);
    const QString statement = u"INSERT INTO [dbo].[D]]x] DEFAULT VALUES;"_qs;
    std::vector<qsizetype> sizes;
    quint64 descriptor = 0;
    for (const RecordedRequest &r : requestsOf(server, u"batch"_qs)) {
        if (!r.text.startsWith(u"INSERT INTO"))
            continue;
        EXPECT_FALSE(r.text.contains(u"[dbo].[E]"));
        const qsizetype count = r.text.count(statement);
        // Rebuilding the batch from the number of statements found in it and comparing the whole
        // text rules out a statement cut in two, a separator or anything else in between.
        EXPECT_EQ(r.text, statement.repeated(count));
        sizes.push_back(count);
        EXPECT_NE(r.transactionDescriptor, 0u);
        if (descriptor != 0) {
            EXPECT_EQ(r.transactionDescriptor, descriptor);
        }
        descriptor = r.transactionDescriptor;
    }
    // 2500 rows make 1000, 1000 and 500, in this order; the last batch carries just what is left.
    EXPECT_EQ(sizes, (std::vector<qsizetype>{1000, 1000, 500}));
    EXPECT_EQ(requestsOf(server, u"commit"_qs).size(), 1u);
}

TEST(FillRunnerTables, DefaultRowsAreRolledBackWithTheFill)
{
    const json boom = {{"number", 50001}, {"message", "Boom."}};
    // The default rows sit between two bulk loads, so the cases put the failure in them, after
    // them and at the commit. In each one A has already been loaded when it strikes.
    struct Case
    {
        const char *name;
        json fault; // merged into the fixture
        const char *sentence;
        bool rollbackSent; // a refused commit ends the transaction by itself
    };
    // The first fault has to match by prefix because a batch is the same INSERT repeated up to
    // 1000 times, so its whole text never equals one statement. The sentence names the table being
    // filled, and for a refused commit the last one.
    const Case cases[] = {
        {"default rows refused",
         json{{"queries", json::array({{{"text", "INSERT INTO [dbo].[D]"}, {"match", "prefix"}, {"error", boom}}})}},
         "Filling dbo.D failed: Boom. Nothing was changed.", true},
        {"later load fails", json{{"bulkFault", {{"afterRows", 1}, {"error", boom}}}},
         "Filling dbo.B failed: Boom. Nothing was changed.", true},
        {"commit refused", json{{"commit", {{"error", boom}}}}, "Filling dbo.B failed: Boom. Nothing was changed.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        json fixture = {{"tables", json::array({tableJson("A"), defaultsJson("D"), tableJson("B")})}};
        for (const auto &[key, value] : c.fault.items()) {
            // The load fault is meant for B, the third table of the fixture, so the fill fails
            // only after A's rows and D's 1500 default rows were sent.
            if (key == "bulkFault")
                fixture["tables"][2]["bulkFault"] = value;
            else
                fixture[key] = value;
        }
        tds::testing::ServerUnderTest server(fixture);
        auto connection = server.open();
        const FillRun run = fill(server, *connection,
                                 planOf({plainTable("A", 3), defaultsTable("D", 1500), plainTable("B", 2)}), FillOptions());
        expectFailure<PlentorException>(run, [&](const PlentorException &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.sentence));
        });
        EXPECT_EQ(!requestsOf(server, u"rollback"_qs).empty(), c.rollbackSent);
        // A's two original rows are left and its three new ones are not; D, which began empty, is
        // empty again.
        EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 2u);
        EXPECT_TRUE(server.server->tableRows(u"[dbo].[D]"_qs).empty());
        EXPECT_EQ(server.server->tableRows(u"[dbo].[B]"_qs).size(), 2u);
    }
}

TEST(FillRunnerTables, ACancellationBeforeTheCommitRollsBack)
{
    // Cancelled as the last table is taken up: nothing may be committed. A table bulk-copied
    // meets the cancellation in its first read; one of server columns without rows sends
    // nothing, so only the check before the commit stands between the cancellation and it.
    struct Case
    {
        const char *what;
        TableFill last;
    };
    const Case cases[] = {
        {"last table loaded in bulk", plainTable("B", 0)},
        {"last table sends nothing", defaultsTable("B", 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's B has only column N, also when the plan describes it with server columns.
        // That does no harm with 0 rows: emptying needs just the table's name, and no insert is
        // sent for it.
        tds::testing::ServerUnderTest server(json{{"tables", json::array({tableJson("A"), tableJson("B")})}});
        auto connection = server.open();
        core::CancellationSource source;
        // Cancelling from the progress report hits the exact moment B is taken up, after A was
        // loaded. The polling in `fill` would depend on timing, so this test calls the runner
        // itself.
        FillRunner::Progress progress = [&source](QString line) -> QCoro::Task<void> {
            if (line.startsWith(u"Filling dbo.B"))
                source.cancel();
            co_return;
        };
        std::exception_ptr failure;
        try {
            tds::testing::run(FillRunner::RunAsync(connection.get(), {}, planOf({plainTable("A", 3), c.last}),
                                                   FillOptions({.EmptyFirst = true}), Reference, progress, source.token()));
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure is wrapped in a `FillRun` only to reuse the helper; its results and lines
        // are left empty and are not looked at.
        expectFailure<core::OperationCancelled>(FillRun{{}, failure, {}}, [](const core::OperationCancelled &) {});
        EXPECT_TRUE(requestsOf(server, u"commit"_qs).empty());
        EXPECT_FALSE(requestsOf(server, u"rollback"_qs).empty());
        EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 2u);
        EXPECT_EQ(server.server->tableRows(u"[dbo].[B]"_qs).size(), 2u);
    }
}

TEST(FillRunnerTables, TriggersFireOnlyWhenTheOptionsLetThem)
{
    // A table loaded in bulk and one of server columns, whose rows go as DEFAULT VALUES
    // statements, each with an enabled trigger; the schema also lists one SQL Server keeps off.
    json a = tableJson("A");
    a["triggers"] = json::array({{{"name", "[dbo].[trA]"}}});
    json d = defaultsJson("D");
    // The second trigger of D is already off before the fill. It must neither fire nor be switched
    // on by a fill that turns triggers back on afterwards.
    d["triggers"] = json::array({{{"name", "[dbo].[trD]"}}, {{"name", "[dbo].[trOff]"}, {"disabled", true}}});
    std::vector<sql::TriggerInfo> triggers;
    triggers.push_back(sql::TriggerInfo({.Schema = u"dbo"_qs, .Name = u"trA"_qs, .Parent = u"dbo.A"_qs}));
    triggers.push_back(sql::TriggerInfo({.Schema = u"dbo"_qs, .Name = u"trD"_qs, .Parent = u"dbo.D"_qs}));
    triggers.push_back(sql::TriggerInfo({.Schema = u"dbo"_qs, .Name = u"trOff"_qs, .Parent = u"dbo.D"_qs, .IsDisabled = true}));
    // The same triggers as in the fixture, handed to the runner as the schema it plans with. The
    // schema's `IsDisabled` tells it which trigger to leave alone, so both descriptions have to
    // agree.
    const sql::DatabaseSchema schema({.Triggers = sql::SchemaList<sql::TriggerInfo>(std::move(triggers))});
    const json boom = {{"number", 50001}, {"message", "Boom."}};

    struct Case
    {
        const char *what;
        bool fireTriggers;
        bool failAfter; // the load after the default rows fails
        QStringList fired;
    };
    // Each trigger is expected to be recorded once when triggers fire, although D gets three rows.
    // The last case fails in B's load, after D's rows and the switches around them are done.
    const Case cases[] = {
        {"triggers fire", true, false, {u"[dbo].[trA]"_qs, u"[dbo].[trD]"_qs}},
        {"triggers kept quiet", false, false, {}},
        {"kept quiet, then the fill fails", false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        json b = tableJson("B");
        if (c.failAfter)
            b["bulkFault"] = {{"afterRows", 1}, {"error", boom}};
        tds::testing::ServerUnderTest server(json{{"tables", json::array({a, d, b})}});
        auto connection = server.open();
        // B has no triggers and comes last, so that a failure in its load finds D's trigger
        // already switched off and on again inside the transaction.
        const FillRun run = fill(server, *connection, planOf({plainTable("A", 2), defaultsTable("D", 3), plainTable("B", 2)}),
                                 FillOptions({.FireTriggers = c.fireTriggers}), {}, schema);
        EXPECT_EQ(bool(run.failure), c.failAfter);
        QStringList fired;
        for (const RecordedRequest &r : requestsOf(server, u"fired"_qs))
            fired << r.text;
        EXPECT_EQ(fired, c.fired);
        // Switched off and on inside the fill's transaction, only around the statements that
        // would fire them; the trigger SQL Server keeps off is left alone.
        QStringList switches;
        for (const RecordedRequest &r : requestsOf(server, u"batch"_qs)) {
            if (r.text.startsWith(u"DISABLE TRIGGER") || r.text.startsWith(u"ENABLE TRIGGER")) {
                switches << r.text;
                EXPECT_NE(r.transactionDescriptor, 0u);
            }
        }
        // A's trigger never needs switching, as a bulk load fires triggers only when the
        // FIRE_TRIGGERS hint asks for it. DEFAULT VALUES statements are ordinary inserts with no
        // such hint, so for D the trigger itself has to be turned off.
        if (c.fireTriggers) {
            EXPECT_TRUE(switches.isEmpty());
        } else {
            EXPECT_EQ(switches, (QStringList{u"DISABLE TRIGGER [dbo].[trD] ON [dbo].[D];"_qs,
                                             u"ENABLE TRIGGER [dbo].[trD] ON [dbo].[D];"_qs}));
        }
        // Afterwards the trigger is on again, whether the fill was committed or rolled back.
        server.server->clearRequests();
        // An insert outside the fill tests the trigger's real state. The record was cleared just
        // before, so the one firing found must come from this insert, and a single one shows that
        // `trOff` is still off.
        tds::testing::run(connection->ExecuteNonQueryAsync(tds::SqlCommand(u"INSERT INTO [dbo].[D] DEFAULT VALUES;"_qs)));
        ASSERT_EQ(requestsOf(server, u"fired"_qs).size(), 1u);
        EXPECT_EQ(requestsOf(server, u"fired"_qs)[0].text, u"[dbo].[trD]"_qs);
    }
}

namespace {

// Departments and employees pointing at each other, one row of each: a department's manager
// (nullable), an employee's department.
json loopFixture()
{
    // Department 1 is managed by employee 10, who works in department 1. With both keys in force
    // neither row can be deleted first, so emptying has to break the loop by some other means.
    const json dept = {{"name", "[dbo].[Dept]"},
                       {"columns", json::array({{{"name", "Id"}, {"type", "int"}}, {{"name", "ManagerId"}, {"type", "int"}}})},
                       {"rows", json::array({{1, 10}})},
                       {"foreignKeys", json::array({{{"name", "FK_Dept_Emp"}, {"columns", {"ManagerId"}}, {"references", "[dbo].[Emp]"}}})}};
    const json emp = {{"name", "[dbo].[Emp]"},
                      {"columns", json::array({{{"name", "Id"}, {"type", "int"}}, {{"name", "DeptId"}, {"type", "int"}}})},
                      {"rows", json::array({{10, 1}})},
                      {"foreignKeys", json::array({{{"name", "FK_Emp_Dept"}, {"columns", {"DeptId"}}, {"references", "[dbo].[Dept]"}}})}};
    return json{{"tables", json::array({dept, emp})}};
}

// One single-column key to the parent's Id. `leftEmpty` marks the key at which the loop is broken:
// its column gets no values, so the parent need not be filled before the child.
KeyFill keyTo(const char *name, const char *column, const char *parent, bool leftEmpty)
{
    return KeyFill({.Name = QString::fromLatin1(name), .Columns = texts({column}), .Parent = u"dbo."_qs + QLatin1String(parent),
                    .ParentSchema = u"dbo"_qs, .ParentName = QString::fromLatin1(parent), .ParentColumns = texts({"Id"}),
                    .LeftEmpty = leftEmpty});
}

// The plan the planner makes of them: the loop broken at the department's manager, which is
// left empty, so departments come first. `nullable` false makes a plan whose loop no key can
// break.
FillPlan loopPlan(bool nullable)
{
    // The manager is empty in every row whether or not `nullable` is set. The flag changes only
    // what the plan says the column allows, and that decides whether existing values could be
    // cleared.
    const ColumnFill manager = column("ManagerId", "int", ColumnRole::Empty, GeneratorKeys::Empty, ValueRule({.NullPercent = 100}))
                                   .with([&](ColumnFill::Fields &f) {
                                       f.Column = f.Column.with([&](sql::ColumnInfo::Fields &c) { c.Nullable = nullable; });
                                   });
    const TableFill dept = table("dbo", "Dept", {column("Id", "int", ColumnRole::Value, GeneratorKeys::Sequence), manager}, {},
                                 {keyTo("FK_Dept_Emp", "ManagerId", "Emp", true)})
                               .with([](TableFill::Fields &f) { f.Rows = 2; });
    const TableFill emp = table("dbo", "Emp",
                                {column("Id", "int", ColumnRole::Value, GeneratorKeys::Sequence),
                                 column("DeptId", "int", ColumnRole::ForeignKey)},
                                {}, {keyTo("FK_Emp_Dept", "DeptId", "Dept", false)})
                              .with([](TableFill::Fields &f) { f.Rows = 3; });
    return planOf({dept, emp});
}

} // namespace

TEST(FillRunnerTables, EmptyingALoopOfKeysClearsItsNullableKeyFirst)
{
    tds::testing::ServerUnderTest server(loopFixture());
    auto connection = server.open();
    const FillRun run = fill(server, *connection, loopPlan(true), FillOptions({.EmptyFirst = true}));
    if (run.failure)
        std::rethrow_exception(run.failure);

    QStringList emptying;
    // UPDATE and DELETE are collected together, because their order relative to each other is what
    // matters here.
    for (const RecordedRequest &r : requestsOf(server, u"batch"_qs)) {
        if (r.text.startsWith(u"UPDATE") || r.text.startsWith(u"DELETE")) {
            emptying << r.text;
            EXPECT_NE(r.transactionDescriptor, 0u);
        }
    }
    // Once the managers are null nothing points at an employee, so Emp can be deleted, and after
    // it Dept. Were the UPDATE to come later, the first DELETE would break a key. The WHERE leaves
    // departments without a manager alone.
    EXPECT_EQ(emptying, (QStringList{u"UPDATE [dbo].[Dept] SET [ManagerId] = NULL WHERE [ManagerId] IS NOT NULL;"_qs,
                                     u"DELETE FROM [dbo].[Emp];"_qs, u"DELETE FROM [dbo].[Dept];"_qs}));
    // Clearing the key is not announced: the user sees only the two tables being emptied, last one
    // first, and then filled.
    EXPECT_EQ(run.lines, (QStringList{u"Emptying dbo.Emp"_qs, u"Emptying dbo.Dept"_qs, u"Filling dbo.Dept with 2 rows"_qs,
                                      u"Filling dbo.Emp with 3 rows"_qs}));
    // Only the new rows are left, each employee in one of the new departments.
    const auto depts = server.server->tableRows(u"[dbo].[Dept]"_qs);
    // The ids start again from 1 once the old rows are gone, and the managers stay null because
    // this key is the one left empty.
    EXPECT_EQ(depts, (std::vector<QStringList>{{u"1"_qs, u"NULL"_qs}, {u"2"_qs, u"NULL"_qs}}));
    const auto emps = server.server->tableRows(u"[dbo].[Emp]"_qs);
    ASSERT_EQ(emps.size(), 3u);
    // Which department an employee gets is not fixed, so either new id is accepted. The old
    // employee had id 10, and the count of 3 above shows that its row is gone.
    for (const QStringList &row : emps)
        EXPECT_TRUE(row.value(1) == u"1" || row.value(1) == u"2") << row.join(u',').toStdString();
}

TEST(FillRunnerTables, ALoopNoNullableKeyBreaksIsRefusedBeforeAnythingRuns)
{
    tds::testing::ServerUnderTest server(loopFixture());
    auto connection = server.open();
    const size_t opened = server.server->requests().size();
    const FillRun run = fill(server, *connection, loopPlan(false), FillOptions({.EmptyFirst = true}));
    // The sentence names both tables and the key that can not be cleared, so the user knows which
    // column stands in the way.
    expectFailure<PlentorException>(run, [](const PlentorException &e) {
        EXPECT_EQ(e.message(), u"dbo.Dept and dbo.Emp point to each other through FK_Dept_Emp, whose columns can not be "
                               u"empty, so Plentor can not empty them first."_qs);
    });
    // The count is the same as right after opening, so not even the settings batch was sent: the
    // loop is found from the plan alone, before the transaction begins.
    EXPECT_EQ(server.server->requests().size(), opened);
    EXPECT_EQ(server.server->tableRows(u"[dbo].[Dept]"_qs).size(), 1u);
    // Without emptying the same plan has nothing to clear.
    EXPECT_FALSE(fill(server, *connection, loopPlan(false), FillOptions()).failure);
}

TEST(FillRunnerTables, AFailureOrCancellationAfterWholeBatchesLeavesNothing)
{
    // Whole batches of the table were kept inside the transaction when its maker fails, the
    // fill is cancelled or a later batch meets a server error: each ends the fill with its own
    // failure, rolled back, nothing kept, and no thread of the fill left behind.
    std::vector<QString> picks;
    // One text that is no number goes in behind 40000 good values, and a million rows are asked
    // for. The maker thus gets through many rows before it meets the bad value, but does meet it.
    for (int i = 0; i < 40000; ++i)
        picks.push_back(QString::number(i));
    picks.push_back(u"not a number"_qs);
    const TableFill failing =
        table("dbo", "B", {column("N", "int", ColumnRole::Value, GeneratorKeys::List, ValueRule({.Values = TextList(picks)}))})
            .with([](TableFill::Fields &f) { f.Rows = 1000000; });
    {
        // Where the maker alone fails: past the first batches, so rows were sent before it.
        FillState state;
        // The maker is run without a server or the runner, with the same table and date as the
        // fill below and a state of its own, to learn how far it gets before it throws.
        RowMaker alone(failing, FillOptions(), state, Reference);
        auto rows = alone.Rows();
        EXPECT_THROW(while (rows.Next()) {}, PlentorException);
        // More than two batches' worth of rows made before the failure is what the first case
        // rests on. If the maker failed earlier, that case would no longer show that rows already
        // sent are undone.
        ASSERT_GT(alone.Made(), 2 * FillRunner::BatchSize);
    }
    enum class Gets { Sentence, Cancelled };
    struct Case
    {
        const char *what;
        TableFill last;
        json fault;
        bool cancelAfterABatch;
        Gets gets;
        const char *sentence;
    };
    const json boom = {{"number", 50001}, {"message", "Boom."}};
    // The maker's own sentence reaches the caller as it is, whereas the server's error is turned
    // into one naming the table. The 400000 rows of B make many batches, so a cancellation after
    // the first still finds the fill at work.
    const Case cases[] = {
        {"the maker fails", failing, json(), false, Gets::Sentence, "A value for column N is not a int."},
        {"cancelled while batches go out", plainTable("B", 400000), json(), true, Gets::Cancelled, nullptr},
        {"a server error in a batch", plainTable("B", 400000), json{{"afterRows", 3000}, {"error", boom}}, false,
         Gets::Sentence, "Filling dbo.B failed: Boom. Nothing was changed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        json fixture = {{"tables", json::array({tableJson("A"), tableJson("B")})}};
        if (!c.fault.is_null())
            fixture["tables"][1]["bulkFault"] = c.fault;
        tds::testing::ServerUnderTest server(fixture);
        auto connection = server.open();
        // A first fill starts what lives as long as the connection (its sending thread).
        ASSERT_FALSE(fill(server, *connection, planOf({plainTable("A", 1)}), FillOptions()).failure);
        // Taken after the first fill, so that threads which live as long as the connection are
        // part of the baseline and only those a failed fill leaves behind would raise the count.
        const qsizetype threads = threadsNow();
        const size_t rollbacks = requestsOf(server, u"rollback"_qs).size();

        std::function<bool(const RecordedRequest &)> cancelWhen;
        // Matching the table as well as the kind keeps the first fill's load, and A's load in this
        // fill, from cancelling the run too early.
        if (c.cancelAfterABatch)
            cancelWhen = [](const RecordedRequest &r) { return r.kind == u"bulk"_qs && r.text == u"[dbo].[B]"_qs; };
        const FillRun run = fill(server, *connection, planOf({plainTable("A", 3), c.last}), FillOptions(), cancelWhen);
        if (c.gets == Gets::Cancelled) {
            expectFailure<core::OperationCancelled>(run, [](const core::OperationCancelled &) {});
        } else {
            expectFailure<PlentorException>(
                run, [&](const PlentorException &e) { EXPECT_EQ(e.message(), QString::fromLatin1(c.sentence)); });
        }
        // Whole batches of B reached the server inside the transaction before the end.
        size_t kept = 0;
        // Only loads of exactly one full batch count; a shorter last piece, sent as the fill was
        // ending, does not.
        for (const RecordedRequest &r : requestsOf(server, u"bulk"_qs))
            kept += r.text == u"[dbo].[B]"_qs && r.detail == QString::number(FillRunner::BatchSize) ? 1 : 0;
        // The server error strikes after 3000 rows, inside B's first batch, so in that case no
        // whole batch need have arrived. The other two must have sent at least one, or they would
        // prove nothing about undoing kept batches.
        if (c.fault.is_null()) {
            EXPECT_GE(kept, 1u);
        }
        EXPECT_EQ(requestsOf(server, u"rollback"_qs).size(), rollbacks + 1);
        // The single commit is that of the first fill; the failed one must not have added another.
        EXPECT_TRUE(requestsOf(server, u"commit"_qs).size() == 1u);
        EXPECT_EQ(server.server->tableRows(u"[dbo].[A]"_qs).size(), 3u); // the first fill's row only
        EXPECT_EQ(server.server->tableRows(u"[dbo].[B]"_qs).size(), 2u);
        // A thread that has just ended can still be listed for a moment, hence the wait. The
        // comparison is for equality, so losing a thread of the connection would fail the test
        // just like leaving one behind.
        EXPECT_EQ(threadsSettledAt(threads), threads);
    }
}
