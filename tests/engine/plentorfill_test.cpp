// The engine front's fills through the real SQL service against the TDS test server: the
// progress lines and rows, one connection per call closed however the call ends, and a
// cancellation that arrives while the commit is under way.

#include "engine/plentorservice.h"

#include "engine/plentorexception.h"
#include "tests/engine/plentortesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;
using tds::testserver::RecordedRequest;

namespace {

// Returns a reference into the fixture, so a fault assigned to the result changes the fixture
// itself. An unknown name throws, which keeps a misspelt table from silently running without its
// fault.
json &fixtureTable(json &fixture, const char *name)
{
    for (json &table : fixture["tables"])
        if (table["name"] == name)
            return table;
    throw std::runtime_error("no such fixture table");
}

} // namespace

TEST(PlentorFill, FillsInOneCommittedTransactionAndPassesTheProgressOn)
{
    // Sets the default locale of the whole process, so that numbers grouped through it read
    // "1,200" on any machine. It stays set after this test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    FrontRig rig(shop());
    QStringList lines;
    // The callback holds lines by reference; both are locals that outlive the fill, which runs to
    // its end inside the call below.
    FillRunner::Progress progress = [&lines](QString line) -> QCoro::Task<void> {
        lines << line;
        co_return;
    };
    const FillSummary summary = tds::testing::run(rig.front.FillAsync(rig.target, shopOptions(3, 1200, 7), Reference, progress, {}));
    EXPECT_FALSE(summary.Script());
    ASSERT_EQ(summary.Tables().size(), 3u);
    EXPECT_EQ(summary.Tables()[1].Table(), u"dbo.Orders"_qs);
    EXPECT_EQ(summary.Tables()[1].Rows(), 1200);
    EXPECT_EQ(lines, (QStringList{u"Filling dbo.Customers with 3 rows"_qs, u"Filling dbo.Orders with 1,200 rows"_qs,
                                  u"Filling dbo.Lines with 7 rows"_qs}));
    EXPECT_EQ(rig.server.server->tableRows(u"[dbo].[Orders]"_qs).size(), 1200u);
    // One begin and one commit for three filled tables show that they share a transaction.
    EXPECT_EQ(rig.requests(u"begin"_qs).size(), 1u);
    EXPECT_EQ(rig.requests(u"commit"_qs).size(), 1u);
    EXPECT_TRUE(rig.allClosed());
}

TEST(PlentorFill, EveryCallOpensAndClosesItsOwnConnectionHoweverItEnds)
{
    json fixture = MakeSchemaFixture(shop());
    // The row counts of the steps decide which fault is met. Five Orders rows pass the limit of 3
    // and fail; two stay under it, so the cancelled step gets through Orders and stalls in Lines
    // after its first row. With 0 rows for both tables neither fault is reached.
    fixtureTable(fixture, "[dbo].[Orders]")["bulkFault"] = {{"afterRows", 3}, {"error", {{"number", 547}, {"message", "The INSERT conflicted."}}}};
    fixtureTable(fixture, "[dbo].[Lines]")["bulkFault"] = {{"afterRows", 1}, {"stall", true}};
    FrontRig rig(fixture);
    const FillOptions customersOnly = shopOptions(4, 0, 0);
    const FillPlan plan = rig.plan(customersOnly);
    ASSERT_TRUE(rig.allClosed());

    struct Step
    {
        const char *what;
        // Gives back the failure of the call, or null when it succeeded.
        std::function<std::exception_ptr(core::CancellationSource)> call;
        int connections; // the schema read's included
        bool fails;
    };
    const std::vector<Step> steps = {
        {"preview",
         [&](core::CancellationSource) {
             return outcome(rig.front.PreviewAsync(rig.target, plan, customersOnly, u"dbo.Customers"_qs, 50, Reference, {})).failure;
         },
         1, false},
        {"fill", [&](core::CancellationSource) { return outcome(rig.front.FillAsync(rig.target, customersOnly, Reference, {}, {})).failure; },
         2, false},
        {"fill failing in a bulk copy",
         [&](core::CancellationSource) {
             return outcome(rig.front.FillAsync(rig.target, shopOptions(2, 5, 0), Reference, {}, {})).failure;
         },
         2, true},
        {"fill cancelled in a bulk copy",
         [&](core::CancellationSource source) {
             // Cancels once the server has recorded the stall, so the cancellation lands in the
             // middle of the bulk copy and not before it.
             auto poll = rig.cancelWhen(source, [](const RecordedRequest &r) { return r.kind == u"stalled"; });
             return outcome(rig.front.FillAsync(rig.target, shopOptions(2, 2, 5), Reference, {}, source.token())).failure;
         },
         2, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The server's count runs on across the steps, so each step is judged by the difference.
        const int before = rig.server.server->connections();
        const std::exception_ptr failure = step.call(core::CancellationSource());
        EXPECT_EQ(bool(failure), step.fails);
        EXPECT_EQ(rig.server.server->connections(), before + step.connections);
        EXPECT_TRUE(rig.allClosed());
    }
    // Only the successful fill's four customers were kept.
    EXPECT_EQ(rig.server.server->tableRows(u"[dbo].[Customers]"_qs).size(), 4u);
    // The failing and the cancelled fill had both sent rows before they ended, so empty tables
    // here mean that those rows were undone.
    EXPECT_TRUE(rig.server.server->tableRows(u"[dbo].[Orders]"_qs).empty());
    EXPECT_TRUE(rig.server.server->tableRows(u"[dbo].[Lines]"_qs).empty());
}

TEST(PlentorFill, AFailingFillSaysNothingWasChanged)
{
    json fixture = MakeSchemaFixture(shop());
    // Customers gets its 2 rows before Orders breaks off after 2 of 5, so the empty Customers
    // table below shows that the earlier table was undone as well.
    fixtureTable(fixture, "[dbo].[Orders]")["bulkFault"] = {{"afterRows", 2}, {"error", {{"number", 547}, {"message", "The INSERT conflicted."}}}};
    FrontRig rig(fixture);
    const auto run = outcome(rig.front.FillAsync(rig.target, shopOptions(2, 5, 0), Reference, {}, {}));
    EXPECT_EQ(run.message<PlentorException>(), u"Filling dbo.Orders failed: The INSERT conflicted. Nothing was changed."_qs);
    EXPECT_TRUE(rig.server.server->tableRows(u"[dbo].[Customers]"_qs).empty());
}

TEST(PlentorFill, ACancellationWhileTheCommitWaitsStillReturnsTheSummary)
{
    json fixture = MakeSchemaFixture(shop());
    // Holding back the answer to the commit for 300 ms leaves time to see the request and cancel
    // while it is still waiting.
    fixture["commit"] = {{"delayMs", 300}};
    FrontRig rig(fixture);
    core::CancellationSource source;
    auto poll = rig.cancelWhen(source, [](const RecordedRequest &r) { return r.kind == u"commit"; });
    const auto run = outcome(rig.front.FillAsync(rig.target, shopOptions(3, 6, 0), Reference, {}, source.token()));
    ASSERT_FALSE(run.failure) << run.message<core::Error>().toStdString();
    // Without this check the test would also pass if the cancellation had never been requested.
    EXPECT_TRUE(source.isCancellationRequested());
    // 3 customers, 6 orders and 0 lines make 9.
    EXPECT_EQ(run.value->Rows(), 9);
    EXPECT_EQ(rig.server.server->tableRows(u"[dbo].[Customers]"_qs).size(), 3u);
    EXPECT_EQ(rig.server.server->tableRows(u"[dbo].[Orders]"_qs).size(), 6u);
    // An attention is the TDS signal that cancels a running request; none may be sent once the
    // commit is under way.
    EXPECT_TRUE(rig.requests(u"attention"_qs).empty());
    EXPECT_TRUE(rig.allClosed());
}
