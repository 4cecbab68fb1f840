/*
 * Runs DiagnosticHttp::SendAsync against a local FakeHttpsServer and compares what the caller
 * gets, what the server received and which "Azure" lines were logged. The HTTP statuses tried,
 * errors and redirects included, come back as ordinary responses with one line. A time limit or a
 * failed handshake throws HttpRequestException and is logged, whereas a cancellation or a request
 * that cannot be sent throws without a line. The fixture supplies the network manager and a ready
 * POST request, which single tests then alter before sending. The helpers Where and Milliseconds
 * are checked from tables, without a server.
 */
#include "core/diagnostichttp.h"

#include "core/diagnosticlog.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

// GoogleTest builds a new fixture object for each test, so connections held by one test's network
// manager do not carry over to the next.
class DiagnosticHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because QNetworkAccessManager relies on a Qt application object.
        EnsureApp();
        network = std::make_unique<QNetworkAccessManager>();
    }

    // Builds a JSON POST that the fake server's certificate satisfies. Tests change the returned
    // copy to set a time limit, drop the trust or clear the method.
    HttpRequest Post(const QUrl &address, QByteArray body = "{}")
    {
        HttpRequest request = HttpRequest::WithCredential("POST", address);
        // Without this configuration the handshake fails, as the untrusted server test shows.
        request.request.setSslConfiguration(TestPki::Instance().Trusting());
        request.request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.body = std::move(body);
        return request;
    }

    // SendAsync gets the raw pointer, so the manager has to live until the awaited call is over.
    std::unique_ptr<QNetworkAccessManager> network;
};

struct StatusCase
{
    int status;
    QByteArray reason;
};

// Takes WithParamInterface instead of TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class DiagnosticHttpStatus : public DiagnosticHttpTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(DiagnosticHttpStatus, EveryStatusIsAResultWithOneLine)
{
    const StatusCase c = GetParam();
    FakeHttpsServer server;
    // The status is repeated in the body, so 404 answers {"n":404} and the body check is tied to
    // its own row.
    server.handler = [&](const FakeRequest &) {
        FakeResponse response = FakeResponse::Json("{\"n\":" + QByteArray::number(c.status) + "}", c.status, c.reason);
        response.headers.append(qMakePair(QByteArray("X-Echo"), QByteArray("kept")));
        return response;
    };
    LogCapture log;
    QUrl address = server.Base();
    address.setPath(QStringLiteral("/providers/x"));
    const HttpResponse response = Await(DiagnosticHttp::SendAsync(network.get(), Post(address, "{\"a\":1}"), {}));

    EXPECT_EQ(response.statusCode, c.status);
    EXPECT_EQ(response.reasonPhrase, QString::fromLatin1(c.reason));
    EXPECT_EQ(response.body, "{\"n\":" + QByteArray::number(c.status) + "}");
    // Sent as "X-Echo" and looked up in lower case, since HTTP header names ignore case.
    EXPECT_EQ(response.Header("x-echo"), "kept");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].body, "{\"a\":1}");

    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    const QRegularExpression shape(QStringLiteral("^POST 127\\.0\\.0\\.1/providers/x %1 in \\d+ ms$").arg(c.status));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Statuses, DiagnosticHttpStatus,
                         ::testing::Values(StatusCase{200, "OK"}, StatusCase{307, "Temporary Redirect"}, StatusCase{400, "Bad Request"},
                                           StatusCase{404, "Not Found"}, StatusCase{500, "Internal Server Error"}));

TEST_F(DiagnosticHttpTest, QueryUserAndPortNeverReachTheLog)
{
    FakeHttpsServer server(QStringLiteral("localhost"));
    server.handler = [](const FakeRequest &) { return FakeResponse::Json("[]"); };
    LogCapture log;
    QUrl address = server.Base();
    address.setUserName(QStringLiteral("someone"));
    address.setPath(QStringLiteral("/a b/c"));
    address.setQuery(QStringLiteral("sig=abc&api-version=1"));
    Await(DiagnosticHttp::SendAsync(network.get(), Post(address), {}));

    ASSERT_EQ(server.requests.size(), 1);
    // The query still has to reach the server; only the log leaves it out. The blank in the path
    // travels as %20 and is logged in that form too.
    EXPECT_EQ(server.requests[0].target, "/a%20b/c?sig=abc&api-version=1");
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST localhost/a%20b/c 200 in "))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("sig")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("someone")));
}

TEST(DiagnosticHttpWhere, HostAndPathOnly)
{
    // User, password, port, query and fragment are dropped. An encoded slash stays %2F, because
    // decoding it would look like one more path segment. A relative address has no host, so the
    // result starts with its path.
    const struct
    {
        const char *address;
        const char *where;
    } cases[] = {
        {"https://user:pw@example.com:8443/p/q?x=1#frag", "example.com/p/q"},
        {"https://example.com", "example.com"},
        {"https://example.com/a%2Fb?c", "example.com/a%2Fb"},
        {"relative/path?key=secret", "relative/path"},
        {"relative/path", "relative/path"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DiagnosticHttp::Where(QUrl(QString::fromLatin1(c.address))), QString::fromLatin1(c.where)) << c.address;
}

TEST(DiagnosticHttpMilliseconds, HalvesRoundAwayFromZero)
{
    // 499'999 ns is just under half a millisecond and gives 0, while 500'000 gives 1; rounding
    // halves to even would give 0 there. The last row is 12345.678901 ms, hence 12346, and its
    // nanosecond count does not fit in 32 bits.
    const struct
    {
        qint64 nanoseconds;
        const char *text;
    } cases[] = {{0, "0"}, {499'999, "0"}, {500'000, "1"}, {1'499'999, "1"}, {1'500'000, "2"}, {12'345'678'901, "12346"}};
    for (const auto &c : cases)
        EXPECT_EQ(DiagnosticHttp::Milliseconds(c.nanoseconds), QString::fromLatin1(c.text)) << c.nanoseconds;
}

TEST_F(DiagnosticHttpTest, CallerCancelWritesNoLine)
{
    FakeHttpsServer server;
    server.handler = [](const FakeRequest &) {
        FakeResponse response = FakeResponse::Json("{}");
        // Far longer than the 200 ms before the cancel, so the request is still waiting for its
        // answer when the cancel comes.
        response.delayMs = 5000;
        return response;
    };
    LogCapture log;
    CancellationSource source;
    // The lambda refers to source by reference, so source has to be alive when the timer fires.
    QTimer::singleShot(200, [&] { source.cancel(); });
    EXPECT_THROW(Await(DiagnosticHttp::SendAsync(network.get(), Post(server.Base()), source.token())), OperationCancelled);
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty());
}

TEST_F(DiagnosticHttpTest, ClientTimeLimitIsLoggedAsAFailure)
{
    FakeHttpsServer server;
    server.handler = [](const FakeRequest &) {
        FakeResponse response = FakeResponse::Json("{}");
        response.delayMs = 5000;
        return response;
    };
    LogCapture log;
    HttpRequest request = Post(server.Base());
    // 300 ms against an answer delayed by 5000 ms, so the client gives up first. This must surface
    // as a Timeout failure, not as OperationCancelled, which would go unlogged.
    request.request.setTransferTimeout(300);
    try {
        Await(DiagnosticHttp::SendAsync(network.get(), request, {}));
        FAIL() << "no failure";
    } catch (const HttpRequestException &error) {
        EXPECT_EQ(error.kind(), HttpRequestException::Kind::Timeout);
    }
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    // A failure reads "after <n> ms failed: " where an answer reads "<status> in <n> ms". No path
    // follows the host, as the base address is used as it is.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^POST 127\\.0\\.0\\.1 after \\d+ ms failed: HttpRequestException: "))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
}

TEST_F(DiagnosticHttpTest, UntrustedServerFailsTheHandshakeAndIsLogged)
{
    FakeHttpsServer server;
    server.handler = [](const FakeRequest &) { return FakeResponse::Json("{}"); };
    LogCapture log;
    HttpRequest request = Post(server.Base());
    // Replaces the trust set by Post() with the default configuration, which does not know the
    // test certificate.
    request.request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    try {
        Await(DiagnosticHttp::SendAsync(network.get(), request, {}));
        FAIL() << "an untrusted certificate was accepted";
    } catch (const HttpRequestException &error) {
        EXPECT_EQ(error.kind(), HttpRequestException::Kind::Transport);
    }
    // The handshake ends before any HTTP data is sent, so the server must not have recorded a
    // request.
    EXPECT_TRUE(server.requests.isEmpty());
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" failed: "))) << lines[0].toStdString();
}

TEST_F(DiagnosticHttpTest, RequestsThatCannotBeSentPassWithoutALine)
{
    LogCapture log;
    HttpRequest relative = Post(QUrl(QStringLiteral("providers/x")));
    EXPECT_THROW(Await(DiagnosticHttp::SendAsync(network.get(), relative, {})), ArgumentError);
    // The address is complete here, which leaves the empty method as the only reason for the
    // ArgumentError.
    HttpRequest noMethod = Post(QUrl(QStringLiteral("https://127.0.0.1:1/")));
    noMethod.method.clear();
    EXPECT_THROW(Await(DiagnosticHttp::SendAsync(network.get(), noMethod, {})), ArgumentError);
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty());
}

TEST_F(DiagnosticHttpTest, CredentialRequestsNeverFollowARedirect)
{
    FakeHttpsServer elsewhere(QStringLiteral("localhost"));
    elsewhere.handler = [](const FakeRequest &) { return FakeResponse::Json("{\"stolen\":true}"); };
    FakeHttpsServer server;
    QUrl location = elsewhere.Base();
    location.setPath(QStringLiteral("/collect"));
    server.handler = [=](const FakeRequest &) { return FakeResponse::Redirect(location); };
    HttpRequest request = Post(server.Base());
    request.request.setRawHeader("Authorization", "Bearer secret-token");
    const HttpResponse response = Await(DiagnosticHttp::SendAsync(network.get(), request, {}));
    // The 307 itself is handed to the caller. Following it would repeat the POST at the new
    // address, and the empty request list below shows that this did not happen.
    EXPECT_EQ(response.statusCode, 307);
    ASSERT_EQ(server.requests.size(), 1);
    // Shows that the header really was sent to the first server, so the check on the second one
    // means something.
    EXPECT_EQ(server.requests[0].Header("authorization"), "Bearer secret-token");
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST_F(DiagnosticHttpTest, LogOffPassesTheAnswerUnchanged)
{
    DiagnosticLog::TurnOff();
    // Makes sure the send below really runs with logging off.
    ASSERT_FALSE(DiagnosticLog::IsOn());
    FakeHttpsServer server;
    // Larger than 64 KiB (65'536 bytes) and compared in full, so a body cut at that size would be
    // noticed.
    const QByteArray body(70'000, 'x');
    server.handler = [&](const FakeRequest &) { return FakeResponse::Json(body, 201, "Created"); };
    const HttpResponse response = Await(DiagnosticHttp::SendAsync(network.get(), Post(server.Base()), {}));
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body, body);
}

} // namespace
