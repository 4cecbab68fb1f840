#include "assistant/providerhttp.h"

#include "assistant/assistantexception.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::assistant;
using namespace vintrell::testing;

namespace {

constexpr int Bound = 5000;
const QString Key = QStringLiteral("sk-ant-api03-PLANTEDkey_42");

core::HttpRequest Request(const QUrl &base)
{
    QUrl address = base;
    address.setPath(QStringLiteral("/v1/messages"));
    core::HttpRequest request = core::HttpRequest::WithCredential("POST", address);
    request.request.setSslConfiguration(TestPki::Instance().Trusting());
    request.request.setRawHeader("x-api-key", Key.toUtf8());
    ProviderHttp::Json([](nlohmann::ordered_json &body) { body["stream"] = true; }).SetOn(request);
    return request;
}

struct StatusCase
{
    const char *name;
    const char *provider;
    int status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString expected;
};

void PrintTo(const StatusCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray withKey(const QByteArray &text)
{
    QByteArray result = text;
    return result.replace("KEY", Key.toUtf8());
}

std::vector<StatusCase> statusCases()
{
    const QByteArray longHtml = "<html><body>" + QByteArray(600, 'h') + "</body></html>";
    return {
        {"Unauthorized", "Anthropic", 401,
         withKey("{\"type\":\"error\",\"error\":{\"type\":\"authentication_error\",\"message\":\"invalid x-api-key KEY\"}}"),
         {{"WWW-Authenticate", "Bearer realm=\"api\""}},
         QStringLiteral("Anthropic refused the key: invalid x-api-key *** Check it, and save it again.")},
        {"Forbidden", "OpenAI", 403, "{\"error\":{\"message\":\"Project has no access.\"}}", {},
         QStringLiteral("OpenAI would not allow this with the key: Project has no access. Check the key's "
                        "permissions, and save it again if you change them.")},
        {"RateLimitedBodyUnused", "Anthropic", 429, "{\"error\":{\"message\":\"slow down, tokens left 0\"}}",
         {{"Retry-After", "7"}}, QStringLiteral("Anthropic is rate limiting this key. Wait a moment and ask again.")},
        {"ServerErrorEmptyBody", "OpenAI", 500, "", {}, QStringLiteral("OpenAI said 500: ")},
        {"JsonErrorMessage", "OpenAI", 400, "{\"error\":{\"message\":\"Bad model\",\"type\":\"invalid_request_error\"}}", {},
         QStringLiteral("OpenAI said 400: Bad model")},
        {"ErrorIsAString", "OpenAI", 502, "{\"error\":\"down\"}", {}, QStringLiteral("OpenAI said 502: {\"error\":\"down\"}")},
        {"PlainText", "Anthropic", 503, "  Service Unavailable \r\n", {}, QStringLiteral("Anthropic said 503: Service Unavailable")},
        {"LongHtmlCut", "Anthropic", 504, longHtml, {},
         QStringLiteral("Anthropic said 504: ") + QString::fromLatin1(longHtml.left(400)) + QStringLiteral("...")},
        {"KeyInPlainBodyMasked", "OpenAI", 400, withKey("KEY is not valid; KEY again"), {},
         QStringLiteral("OpenAI said 400: *** is not valid; *** again")},
        {"KeyQuotedByTheProviderMasked", "OpenAI", 401,
         "{\"error\":{\"message\":\"Incorrect API key provided: sk-proj-ab12***********yz9Q.\"}}", {},
         QStringLiteral("OpenAI refused the key: Incorrect API key provided: ***. Check it, and save it again.")},
    };
}

class ProviderStatus : public ::testing::TestWithParam<StatusCase>
{
protected:
    void SetUp() override { EnsureApp(); }
};

TEST_P(ProviderStatus, UnsuccessfulStatusIsASentenceWithoutTheKey)
{
    const StatusCase &c = GetParam();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        FakeResponse response = FakeResponse::Json(c.body, c.status, "Status");
        response.headers += c.headers;
        return response;
    };
    LogCapture log;
    try {
        AwaitFor(ProviderHttp::SendAsync(Request(server.Base()), QString::fromLatin1(c.provider), Key, {}), Bound);
        FAIL() << "no failure";
    } catch (const AssistantException &error) {
        EXPECT_EQ(error.message().toStdU16String(), c.expected.toStdU16String());
    }
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].Header("x-api-key"), Key.toUtf8());
    EXPECT_EQ(server.requests[0].Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(server.requests[0].body, "{\"stream\":true}");
    const QStringList entries = log.Entries();
    EXPECT_EQ(log.Entries(QStringLiteral("Azure")).size(), 1);
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.contains(QStringLiteral("PLANTED"))) << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Statuses, ProviderStatus, ::testing::ValuesIn(statusCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The key never follows a redirect: the redirect is an unsuccessful answer, and the host it
// names receives nothing.
TEST(ProviderHttp, RedirectIsRefusedAndTheOtherHostGetsNothing)
{
    EnsureApp();
    FakeHttpsServer elsewhere(QStringLiteral("localhost"));
    elsewhere.handler = [](const FakeRequest &) { return FakeResponse::Json("{}"); };
    FakeHttpsServer server;
    QUrl location = elsewhere.Base();
    location.setPath(QStringLiteral("/v1/messages"));
    server.handler = [=](const FakeRequest &) { return FakeResponse::Redirect(location); };
    core::HttpRequest request = Request(server.Base());
    // Even a request built to follow redirects does not.
    request.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    try {
        AwaitFor(ProviderHttp::SendAsync(request, QStringLiteral("Anthropic"), Key, {}), Bound);
        FAIL() << "the redirect was followed";
    } catch (const AssistantException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Anthropic said 307: "));
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST(ProviderHttp, SuccessHandsTheBodyOverUnread)
{
    EnsureApp();
    FakeHttpsServer server;
    server.handler = [](const FakeRequest &) {
        FakeResponse response;
        response.pieces = {{"data: 1\n\n", 0, {}}, {"data: 2\n\n", 20, {}}};
        response.framing = FakeFraming::Chunked;
        return response;
    };
    core::HttpStream stream = AwaitFor(ProviderHttp::SendAsync(Request(server.Base()), QStringLiteral("OpenAI"), Key, {}), Bound);
    EXPECT_EQ(stream.statusCode(), 200);
    EXPECT_EQ(AwaitFor(stream.ReadAllAsync({}), Bound), "data: 1\n\ndata: 2\n\n");
}

// An error answer of any length shows its head: only that much is read, and the rest, held
// back by the server here until the client gives up, is never waited for.
TEST(ProviderHttp, OnlyTheHeadOfAnErrorAnswerIsRead)
{
    EnsureApp();
    const struct
    {
        const char *name;
        QByteArray head;
        QString expected;
    } cases[] = {
        {"plain text longer than the head", QByteArray(ProviderHttp::ErrorBodyLimit + 1000, 'x'),
         QStringLiteral("OpenAI said 500: ") + QString(ProviderHttp::DetailLimit, u'x') + QStringLiteral("...")},
        {"JSON whose end lies past the head",
         withKey("{\"error\":{\"message\":\"KEY down\"},\"padding\":\"") + QByteArray(ProviderHttp::ErrorBodyLimit, 'p'),
         QStringLiteral("OpenAI said 500: {\"error\":{\"message\":\"*** down\"},\"padding\":\"")
             + QString(ProviderHttp::DetailLimit - 43, u'p') + QStringLiteral("...")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto never = std::make_shared<FakeGate>();
        FakeHttpsServer server;
        server.handler = [&](const FakeRequest &) {
            FakeResponse response;
            response.status = 500;
            response.reason = "Oops";
            response.framing = FakeFraming::Chunked;
            response.pieces = {{c.head, 0, {}}, {QByteArray(4 * 1024 * 1024, 'y'), 0, never}};
            return response;
        };
        try {
            AwaitFor(ProviderHttp::SendAsync(Request(server.Base()), QStringLiteral("OpenAI"), Key, {}), Bound);
            ADD_FAILURE() << "no failure";
        } catch (const AssistantException &error) {
            EXPECT_EQ(error.message().toStdU16String(), c.expected.toStdU16String());
        }
    }
}

TEST(ProviderHttp, ErrorMessageLooksAtTheHeadOnly)
{
    // A JSON error whose document goes on past the head is read as text, so the parse and the
    // scrubber never see more than the head; a key past the head is never in the detail anyway.
    const QString padded = QStringLiteral("{\"error\":{\"message\":\"Bad model\"},\"padding\":\"")
        + QString(ProviderHttp::ErrorBodyLimit, u'p') + QStringLiteral("\"}");
    EXPECT_EQ(ProviderHttp::ErrorMessage(padded, {}), padded.left(ProviderHttp::DetailLimit) + QStringLiteral("..."));
    const QString small = QStringLiteral("{\"error\":{\"message\":\"Bad model\"},\"padding\":\"")
        + QString(ProviderHttp::ErrorBodyLimit - 100, u'p') + QStringLiteral("\"}");
    EXPECT_EQ(ProviderHttp::ErrorMessage(small, {}), QStringLiteral("Bad model"));
}

TEST(ProviderHttp, ErrorMessageCases)
{
    const struct
    {
        const char *body;
        const char *key;
        const char *detail;
    } cases[] = {
        {"{\"error\":{\"message\":\"Bad model\"}}", "", "Bad model"},
        {"{\"error\":{\"message\":42}}", "", "{\"error\":{\"message\":42}}"},
        {"{\"error\":{\"type\":\"x\"}}", "", "{\"error\":{\"type\":\"x\"}}"},
        {"[{\"error\":{\"message\":\"m\"}}]", "", "[{\"error\":{\"message\":\"m\"}}]"},
        {"{\"error\":{\"message\":\"m\"}", "", "{\"error\":{\"message\":\"m\"}"},
        {"  \n plain words\t ", "", "plain words"},
        {"", "", ""},
        {"k-123 and k-123", "k-123", "*** and ***"},
        {"K-123 differs in case", "k-123", "K-123 differs in case"},
        {"k-123 stays with no key", "", "k-123 stays with no key"},
        {"{\"error\":{\"message\":\"uses k-123\"}}", "k-123", "uses ***"},
        {"Authorization: Bearer abc.def", "", "Authorization: ***"},
        {"x-api-key: sk-ant-zz", "", "x-api-key: ***"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProviderHttp::ErrorMessage(QString::fromUtf8(c.body), QString::fromUtf8(c.key)), QString::fromUtf8(c.detail))
            << c.body;
}

TEST(ProviderHttp, ErrorMessageCutsAt400)
{
    EXPECT_EQ(ProviderHttp::ErrorMessage(QString(400, u'a'), {}), QString(400, u'a'));
    EXPECT_EQ(ProviderHttp::ErrorMessage(QString(401, u'a'), {}), QString(400, u'a') + QStringLiteral("..."));
    // The key is masked before the cut, so no piece of it survives at the edge.
    const QString key = QStringLiteral("SECRETKEY");
    const QString detail = ProviderHttp::ErrorMessage(QString(396, u'a') + key + QString(10, u'b'), key);
    EXPECT_EQ(detail, QString(396, u'a') + QStringLiteral("***b..."));
}

TEST(ProviderHttp, WriteJsonCases)
{
    const struct
    {
        QString text;
        const char *json;
    } cases[] = {
        {QString(), "{}"},
        {QStringLiteral(""), "{}"},
        {QStringLiteral(" \n\t "), "{}"},
        {QStringLiteral("not json"), "{}"},
        {QStringLiteral("{\"a\":1"), "{}"},
        {QStringLiteral("[1, 2, {\"z\": 1, \"a\": [true, null]}]"), "[1,2,{\"z\":1,\"a\":[true,null]}]"},
        {QStringLiteral("{ \"table\" : \"dbo.Orders\", \"rows\" : 500 }"), "{\"table\":\"dbo.Orders\",\"rows\":500}"},
        {QStringLiteral("\"caf\u00e9\""), "\"caf\u00e9\""},
        {QStringLiteral("-1.5e3"), "-1500.0"},
        {QStringLiteral("null"), "null"},
    };
    for (const auto &c : cases) {
        nlohmann::ordered_json body;
        ProviderHttp::WriteJson(body["input"], c.text);
        EXPECT_EQ(body.dump(), std::string("{\"input\":") + c.json + "}") << c.text.toStdString();
    }
}

TEST(ProviderHttp, JsonIsCompactInWrittenOrder)
{
    const JsonContent content = ProviderHttp::Json([](nlohmann::ordered_json &body) {
        body["model"] = "m";
        body["max_tokens"] = 10;
        body["messages"] = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "caf\u00e9 \"q\""}}});
        ProviderHttp::WriteJson(body["tool"], QStringLiteral("{\"b\": 1, \"a\": 2}"));
    });
    EXPECT_EQ(content.text, QByteArray("{\"model\":\"m\",\"max_tokens\":10,\"messages\":[{\"role\":\"user\",\"content\":"
                                       "\"caf\xC3\xA9 \\\"q\\\"\"}],\"tool\":{\"b\":1,\"a\":2}}"));
    EXPECT_EQ(content.contentType, "application/json; charset=utf-8");
}

TEST(ProviderHttp, TurnsGroupRunsOfCallsAndResults)
{
    using R = AssistantRole;
    const auto m = [](R role, const char *text) { return AssistantMessage(role, QString::fromLatin1(text)); };
    const auto shape = [](const std::vector<std::vector<AssistantMessage>> &turns) {
        std::string text;
        for (const auto &turn : turns) {
            text += "[";
            for (const auto &message : turn)
                text += message.Text().toStdString();
            text += "]";
        }
        return text;
    };
    const struct
    {
        std::vector<AssistantMessage> messages;
        const char *turns;
    } cases[] = {
        {{m(R::User, "u"), m(R::Assistant, "a"), m(R::Action, "c1"), m(R::Action, "c2"), m(R::Result, "r1"),
          m(R::Result, "r2"), m(R::User, "v")},
         "[u][a][c1c2][r1r2][v]"},
        {{m(R::Action, "c1"), m(R::Result, "r1"), m(R::Action, "c2"), m(R::Result, "r2")}, "[c1][r1][c2][r2]"},
        {{}, ""},
        {{m(R::User, "u1"), m(R::User, "u2")}, "[u1][u2]"},
        {{m(R::Assistant, "a1"), m(R::Assistant, "a2"), m(R::Action, "c")}, "[a1][a2][c]"},
        {{m(R::Result, "r"), m(R::User, "u"), m(R::Result, "s")}, "[r][u][s]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(ProviderHttp::Turns(c.messages)), c.turns);
    const auto turns = ProviderHttp::Turns({m(R::Action, "c"), m(R::Action, "d")});
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0][1], m(R::Action, "d"));
}

} // namespace
