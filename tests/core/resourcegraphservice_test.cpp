/*
 * Runs Resource Graph queries against a local fake HTTPS server and checks what comes back, what
 * was sent and how failures surface. A test first scripts the server's handler, and sometimes the
 * credential or settings, then calls Query, which blocks until the query has ended. The handler
 * answers page by page and the server records the requests, while the credential records the token
 * contexts it was asked for. The checks afterwards read those records together with the returned
 * rows or the exception.
 */
#include "core/resourcegraphservice.h"

#include "core/authenticationerrors.h"
#include "core/invalidoperationerror.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace vintrell::core;
using namespace vintrell::testing;
using nlohmann::ordered_json;

namespace {

class CountingCredential : public TokenCredential
{
public:
    QCoro::Task<AccessToken> GetTokenAsync(TokenRequestContext context, CancellationToken) override
    {
        asked.append(context);
        // The context is recorded before this throw, so a failing request still counts as asked.
        // The exception leaves through the coroutine and reaches whoever awaits the task.
        if (failure)
            std::rethrow_exception(failure);
        co_return AccessToken{QStringLiteral("graph-token-1"), QDateTime::currentDateTimeUtc().addSecs(3600)};
    }

    std::exception_ptr failure;
    QList<TokenRequestContext> asked;
};

class ResourceGraphTest : public ::testing::Test
{
protected:
    // The application object has to exist before the network manager is made. The settings get a
    // bare pointer to that manager; the fixture keeps ownership.
    void SetUp() override
    {
        EnsureApp();
        network = std::make_unique<QNetworkAccessManager>();
        credential = std::make_shared<CountingCredential>();
        settings.managementEndpoint = server.Base();
        settings.ssl = TestPki::Instance().Trusting();
        settings.network = network.get();
    }

    // Without a token of the caller's, the query runs under `runaway`, which a paging test
    // cancels once far more pages were asked for than it expects: a query that never stops
    // then fails the test instead of hanging it.
    std::vector<ordered_json> Query(QString tenant = {}, std::optional<CancellationToken> cancel = std::nullopt)
    {
        // The service is built anew for each call, so changes a test makes to the settings
        // beforehand, such as a page cap, take effect.
        ResourceGraphService service(credential, settings);
        // A token passed by the test replaces the runaway one, so StopRunawayPaging cannot end
        // such a query.
        return Await(service.QueryAsync(QStringLiteral("Resources | project name"), tenant,
                                        cancel.value_or(runaway.token())));
    }

    void StopRunawayPaging()
    {
        // The limit is well above the three requests that the longest paging test here expects. It
        // counts what the server has recorded, so a test running several paging queries has to
        // clear that list in between.
        if (server.requests.size() > 20)
            runaway.cancel();
    }

    // The message of the failure the query ends with.
    template<typename E>
    QString FailureOf(QString tenant = {})
    {
        // An exception of another type is not caught here and fails the test by itself. A query
        // that succeeds gives the placeholder text, which then shows up in the failed comparison.
        try {
            Query(tenant);
        } catch (const E &error) {
            return error.message();
        }
        return QStringLiteral("<no failure>");
    }

    // Members are destroyed in reverse order, so the network manager goes before the server it
    // talked to.
    FakeHttpsServer server;
    std::unique_ptr<QNetworkAccessManager> network;
    std::shared_ptr<CountingCredential> credential;
    AzureSettings settings;
    CancellationSource runaway;
};

TEST_F(ResourceGraphTest, FollowsPagesWithOneTokenAndKeepsRowOrder)
{
    server.handler = [this](const FakeRequest &request) {
        StopRunawayPaging();
        const ordered_json body = ordered_json::parse(request.body.toStdString());
        // The first request has no skip token and gets rows a and b; the second sends page-2 back
        // and gets row c with an empty token, which ends the paging.
        if (!body["options"].contains("$skipToken"))
            return FakeResponse::Json(R"({"totalRecords":3,"data":[{"name":"a"},{"name":"b"}],"$skipToken":"page-2"})");
        return FakeResponse::Json(R"({"data":[{"name":"c"}],"$skipToken":""})");
    };
    LogCapture log;
    const auto rows = Query(QStringLiteral("contoso.onmicrosoft.com"));

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["name"], "a");
    EXPECT_EQ(rows[1]["name"], "b");
    EXPECT_EQ(rows[2]["name"], "c");

    ASSERT_EQ(credential->asked.size(), 1) << "the token is asked once per query";
    EXPECT_EQ(credential->asked[0].scopes, QStringList{server.Base().toString() + QStringLiteral("/.default")});
    EXPECT_EQ(credential->asked[0].tenantId, QStringLiteral("contoso.onmicrosoft.com"));

    ASSERT_EQ(server.requests.size(), 2);
    // Bodies are compared as text, so member order matters too: the skip token comes before $top.
    EXPECT_EQ(server.requests[0].body,
              R"({"query":"Resources | project name","options":{"$top":1000,"resultFormat":"objectArray"}})");
    EXPECT_EQ(server.requests[1].body,
              R"({"query":"Resources | project name","options":{"$skipToken":"page-2","$top":1000,"resultFormat":"objectArray"}})");
    for (const FakeRequest &request : server.requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/providers/Microsoft.ResourceGraph/resources?api-version=2022-10-01");
        EXPECT_EQ(request.Header("authorization"), "Bearer graph-token-1");
        EXPECT_EQ(request.Header("content-type"), "application/json; charset=utf-8");
    }
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 2);
    // The expected line has neither port nor query string, and the check stops before the
    // duration, which varies.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST 127.0.0.1/providers/Microsoft.ResourceGraph/resources 200 in ")));
    EXPECT_FALSE(log.Entries().join('\n').contains(QStringLiteral("graph-token-1")));
}

// A missing, empty or null skip token ends the query after one request, and missing data means no
// rows. Member names are case-sensitive: in the last case "Data" and "$SkipToken" are ignored,
// giving no rows and no second request.
TEST_F(ResourceGraphTest, LastPageCases)
{
    const struct
    {
        const char *body;
        size_t rows;
    } cases[] = {
        {R"({"data":[{"n":1},{"n":2}]})", 2},
        {R"({"data":[{"n":1}],"$skipToken":""})", 1},
        {R"({"data":[{"n":1}],"$skipToken":null})", 1},
        {R"({"totalRecords":0})", 0},
        {R"({"Data":[{"n":1}],"$SkipToken":"x"})", 0},
    };
    for (const auto &c : cases) {
        server.requests.clear();
        server.handler = [&](const FakeRequest &) {
            StopRunawayPaging();
            return FakeResponse::Json(c.body);
        };
        EXPECT_EQ(Query().size(), c.rows) << c.body;
        EXPECT_EQ(server.requests.size(), 1) << c.body;
    }
}

// With an error object the sentence ends in code, colon and message, where a missing part is left
// empty: {} gives "(400): : ". Without one the reason phrase is used, or "Unknown error" when that
// is empty too.
TEST_F(ResourceGraphTest, ErrorAnswersBecomeOneSentence)
{
    const struct
    {
        int status;
        QByteArray reason;
        QByteArray body;
        const char *message;
    } cases[] = {
        {403, "Forbidden", R"({"error":{"code":"AuthorizationFailed","message":"No access to the scope."}})",
         "Resource Graph query failed (403): AuthorizationFailed: No access to the scope."},
        {400, "Bad Request", R"({"error":{}})", "Resource Graph query failed (400): : "},
        {400, "Bad Request", R"({"error":{"code":"BadQuery"}})", "Resource Graph query failed (400): BadQuery: "},
        {502, "Bad Gateway", "<html><body>Bad gateway</body></html>", "Resource Graph query failed (502): Bad Gateway"},
        {502, "", "<html><body>Bad gateway</body></html>", "Resource Graph query failed (502): Unknown error"},
        {500, "Internal Server Error", R"({"message":"no error member"})",
         "Resource Graph query failed (500): Internal Server Error"},
    };
    for (const auto &c : cases) {
        server.handler = [&](const FakeRequest &) { return FakeResponse::Json(c.body, c.status, c.reason); };
        try {
            Query();
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const HttpRequestException &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
            EXPECT_EQ(error.statusCode(), c.status);
        }
    }
}

// Three stages fail differently: a JSON null counts as an empty response, broken syntax lets the
// parser's own exception through, and data that is an object instead of an array is an invalid
// operation.
TEST_F(ResourceGraphTest, EmptyOrMalformedSuccessAnswersFail)
{
    server.handler = [](const FakeRequest &) { return FakeResponse::Json("null"); };
    EXPECT_EQ(FailureOf<InvalidOperationError>(), QStringLiteral("Resource Graph returned an empty response."));
    server.handler = [](const FakeRequest &) { return FakeResponse::Json("{\"data\":[1,}"); };
    EXPECT_THROW(Query(), nlohmann::ordered_json::parse_error);
    server.handler = [](const FakeRequest &) { return FakeResponse::Json("{\"data\":{\"n\":1}}"); };
    EXPECT_THROW(Query(), InvalidOperationError);
}

TEST_F(ResourceGraphTest, RepeatedSkipTokenStopsTheQuery)
{
    server.handler = [this](const FakeRequest &) {
        StopRunawayPaging();
        return FakeResponse::Json(R"({"data":[{"n":1}],"$skipToken":"again"})");
    };
    EXPECT_EQ(FailureOf<InvalidOperationError>(),
              QStringLiteral("Resource Graph returned the same page twice, so the query was stopped."));
    // The first answer's token is sent once; getting the same token back stops the query before a
    // third request.
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(ResourceGraphTest, PageCapStopsTheQuery)
{
    settings.resourceGraphPageCap = 3;
    int served = 0;
    server.handler = [&](const FakeRequest &) {
        ++served;
        StopRunawayPaging();
        // The tokens run p1, p2, p3, so the repeated-token check cannot fire before the cap. The
        // third page still names a successor, which makes the query fail without a fourth request.
        return FakeResponse::Json(R"({"data":[],"$skipToken":"p)" + QByteArray::number(served) + "\"}");
    };
    EXPECT_EQ(FailureOf<InvalidOperationError>(),
              QStringLiteral("Resource Graph returned more than 3 pages, so the query was stopped."));
    EXPECT_EQ(server.requests.size(), 3);
}

TEST_F(ResourceGraphTest, CancellationDuringAPageStopsPaging)
{
    CancellationSource source;
    // The caller cancels while the second page is on its way.
    server.handler = [&](const FakeRequest &) {
        FakeResponse response = FakeResponse::Json(R"({"data":[{"n":1}],"$skipToken":"next)"
                                                   + QByteArray::number(server.requests.size()) + "\"}");
        if (server.requests.size() == 2) {
            // The reply is held for 5 seconds and the cancel comes after 100 ms, so finishing
            // within 4 seconds shows that the pending request was abandoned, not waited out.
            response.delayMs = 5000;
            QTimer::singleShot(100, [&] { source.cancel(); });
        }
        return response;
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(Query({}, source.token()), OperationCancelled);
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(ResourceGraphTest, CredentialFailurePassesBeforeAnyRequest)
{
    credential->failure = std::make_exception_ptr(CredentialUnavailableException(QStringLiteral("Not signed in.")));
    std::exception_ptr caught;
    try {
        Query();
    } catch (...) {
        caught = std::current_exception();
    }
    // Exception pointers are equal when they refer to the same exception object, so a wrapper with
    // the same message would fail here.
    EXPECT_EQ(caught, credential->failure);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(ResourceGraphTest, RedirectToAnotherHostNeverCarriesTheToken)
{
    FakeHttpsServer elsewhere(QStringLiteral("localhost"));
    elsewhere.handler = [](const FakeRequest &) { return FakeResponse::Json(R"({"data":[{"stolen":true}]})"); };
    server.handler = [&](const FakeRequest &) {
        FakeResponse response;
        // A 307 asks the client to repeat the POST with its body at the new address. The query
        // must report it as a failure instead of following it.
        response.status = 307;
        response.reason = "Temporary Redirect";
        response.headers = {{"Location", elsewhere.Base().toString().toUtf8()
                                             + "/providers/Microsoft.ResourceGraph/resources?api-version=2022-10-01"}};
        return response;
    };
    EXPECT_EQ(FailureOf<HttpRequestException>(), QStringLiteral("Resource Graph query failed (307): Temporary Redirect"));
    for (const FakeRequest &request : elsewhere.requests)
        EXPECT_FALSE(request.HasHeader("authorization"));
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

// Separators, spaces, a question mark or a leading dash in the tenant are refused before the
// credential is asked, so neither a token request nor a query goes out.
TEST_F(ResourceGraphTest, UnsafeTenantIsRefusedBeforeAnything)
{
    for (const QString &tenant : {QStringLiteral("x; touch p"), QStringLiteral("../x"), QStringLiteral("a/b"),
                                 QStringLiteral("t?x=1"), QStringLiteral("-t")}) {
        EXPECT_THROW(Query(tenant), ArgumentError) << tenant.toStdString();
    }
    EXPECT_TRUE(credential->asked.isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());
}

} // namespace
