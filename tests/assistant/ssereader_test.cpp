/*
 * Drives an event-stream reader against a local HTTPS server whose answer is cut into pieces the
 * test controls, and checks what comes out, event by event. Open sends the request and wraps the
 * response stream in a reader; Next waits, within a bound, for one event or for nullopt at the end
 * of the body. The helpers delta and wire build an event and its bytes, so one value serves both
 * as server output and as expected result. Gates hold a piece back until the test opens them,
 * which fixes the order of sending and reading.
 */
#include "assistant/ssereader.h"

#include "assistant/assistantexception.h"
#include "assistant/providerhttp.h"
#include "assistant/sseparser.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vintrell;
using namespace vintrell::assistant;
using namespace vintrell::testing;

namespace {

// Milliseconds for one wait. It is longer than the 3 s limit in the time-limit test, so there the
// request's own timeout ends the read before this wait does.
constexpr int Bound = 5000;

// The planted key goes in twice, in the header and as an argument of SendAsync; the time-limit
// test searches the log for its marker.
SseReader Open(const QUrl &base, std::chrono::milliseconds limit = ProviderHttp::TimeLimit, core::CancellationToken cancel = {})
{
    QUrl address = base;
    address.setPath(QStringLiteral("/v1/chat/completions"));
    core::HttpRequest request = core::HttpRequest::WithCredential("POST", address);
    request.request.setSslConfiguration(TestPki::Instance().Trusting());
    request.request.setRawHeader("Authorization", "Bearer sk-proj-PLANTED");
    core::HttpStream stream = AwaitFor(ProviderHttp::SendAsync(request, QStringLiteral("OpenAI"), QStringLiteral("sk-proj-PLANTED"),
                                                               limit, cancel),
                                       Bound);
    return SseReader(std::move(stream), QStringLiteral("OpenAI"));
}

std::optional<SseEvent> Next(SseReader &reader, core::CancellationToken cancel = {}, int bound = Bound)
{
    return AwaitFor(reader.NextAsync(cancel), bound);
}

SseEvent delta(const char *text)
{
    return SseEvent(QStringLiteral("content_block_delta"),
                    QStringLiteral("{\"type\":\"content_block_delta\",\"delta\":{\"text\":\"%1\"}}").arg(QLatin1String(text)));
}

// Needs an event that has a name, as delta gives. The second end makes the blank line that
// completes an event; without it a reader would go on collecting lines.
QByteArray wire(const SseEvent &event, const QByteArray &end)
{
    return "event: " + event.Name()->toUtf8() + end + "data: " + event.Data().toUtf8() + end + end;
}

struct StreamCase
{
    const char *name;
    FakeFraming framing;
    QByteArray lineEnd;
};

class SseStreaming : public ::testing::TestWithParam<StreamCase>
{
protected:
    void SetUp() override { EnsureApp(); }
};

// The server sends the first event and holds the rest until the test has seen that event: a
// transport that buffered the whole body would hang here and the bounded wait would fail.
TEST_P(SseStreaming, FirstEventReachesTheConsumerWhileTheRestIsHeld)
{
    const StreamCase c = GetParam();
    // Declared before the server, so the gate outlives the handler that captures it by reference.
    auto gate = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        FakeResponse response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.framing = c.framing;
        // left(9) is "event: co", so the event name is split; the middle piece stops one byte
        // short, and the last piece is a lone "\n". With "\r\n" that final cut falls between the
        // two characters of the closing blank line.
        const QByteArray second = wire(delta("b"), c.lineEnd);
        // The second event arrives in pieces cut inside its line ends and its text.
        response.pieces = {{wire(delta("a"), c.lineEnd), 0, {}},
                           {second.left(9), 0, gate},
                           {second.mid(9, second.size() - 10), 20, {}},
                           {second.right(1), 20, {}},
                           {": keep-alive" + c.lineEnd + "data: [DONE]" + c.lineEnd + c.lineEnd, 0, {}}};
        return response;
    };
    SseReader reader = Open(server.Base());
    EXPECT_EQ(Next(reader), delta("a"));
    // Opened only after the first event was read, because the check is that this event came out
    // while the server still held the second.
    gate->Open();
    EXPECT_EQ(Next(reader), delta("b"));
    // A line starting with a colon is a comment in the stream format and yields no event. The data
    // line after it has no event line, hence no name.
    EXPECT_EQ(Next(reader), SseEvent(std::nullopt, QStringLiteral("[DONE]")));
    EXPECT_EQ(Next(reader), std::nullopt);
    // Reading past the end is allowed and gives nullopt again.
    EXPECT_EQ(Next(reader), std::nullopt);
}

// Varies the line end and the way the body's end is marked. The lambda makes each case's name part
// of the test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, SseStreaming,
                         ::testing::Values(StreamCase{"ChunkedLf", FakeFraming::Chunked, "\n"},
                                           StreamCase{"ChunkedCrLf", FakeFraming::Chunked, "\r\n"},
                                           StreamCase{"LengthCrLf", FakeFraming::Length, "\r\n"},
                                           StreamCase{"CloseDelimitedLf", FakeFraming::Close, "\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The callers never open the gate, so after the first event the response stays open with nothing
// more to read.
FakeResponse heldAfterFirst(std::shared_ptr<FakeGate> never)
{
    FakeResponse response;
    response.framing = FakeFraming::Chunked;
    response.pieces = {{wire(delta("a"), "\n"), 0, {}}, {wire(delta("b"), "\n"), 0, std::move(never)}};
    return response;
}

TEST(SseReader, CancelAfterTheFirstEventClosesQuietly)
{
    EnsureApp();
    auto never = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) { return heldAfterFirst(never); };
    LogCapture log;
    core::CancellationSource source;
    SseReader reader = Open(server.Base(), ProviderHttp::TimeLimit, source.token());
    EXPECT_EQ(Next(reader, source.token()), delta("a"));
    QObject timers; // gone with the test, so the timer never fires on a source that is gone
    QTimer::singleShot(50, &timers, [&] { source.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Next(reader, source.token()), core::OperationCancelled);
    // Far below Bound, so a read that ended only through the bounded wait would fail here.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(WaitUntil([&] { return server.closedConnections == 1; }, Bound));
    // The reader is still alive when the server sees the connection close, so the cancel alone
    // closed it. Neither the cancel nor this Close may leave an entry under the Azure category.
    reader.Close();
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty());
}

TEST(SseReader, TimeLimitEndsTheReadAfterTheEventsSoFar)
{
    EnsureApp();
    auto never = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) { return heldAfterFirst(never); };
    LogCapture log;
    // Long enough for the first event to arrive on a loaded machine; the rest never comes.
    SseReader reader = Open(server.Base(), 3s);
    EXPECT_EQ(Next(reader), delta("a"));
    try {
        Next(reader);
        FAIL() << "no failure";
    } catch (const core::HttpRequestException &error) {
        EXPECT_EQ(error.kind(), core::HttpRequestException::Kind::Timeout);
    }
    // Unlike a cancel, a timeout is logged, and exactly once.
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" failed: "))) << lines[0].toStdString();
    for (const QString &entry : log.Entries())
        EXPECT_FALSE(entry.contains(QStringLiteral("PLANTED"))) << entry.toStdString();
}

TEST(SseReader, DropMidBodyReachesTheConsumerAfterTheEventsSoFar)
{
    EnsureApp();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        FakeResponse response;
        response.framing = FakeFraming::Chunked;
        // The blank line that would complete "data: cut" sits in the third piece, after the drop,
        // so that event stays unfinished and must be discarded.
        response.pieces = {{wire(delta("a"), "\n") + wire(delta("b"), "\n"), 0, {}}, {"data: cut", 20, {}}, {"\n\n", 0, {}}};
        response.dropAfter = 2;
        return response;
    };
    SseReader reader = Open(server.Base());
    EXPECT_EQ(Next(reader), delta("a"));
    EXPECT_EQ(Next(reader), delta("b"));
    EXPECT_THROW(Next(reader), core::HttpRequestException);
    EXPECT_EQ(Next(reader), std::nullopt) << "the half event of the broken body came out";
}

TEST(SseReader, OversizedEventEndsTheReadNamingTheProvider)
{
    EnsureApp();
    FakeHttpsServer server;
    // Each line adds 1 MiB of data and no blank line follows, so ten of them form one unfinished
    // event that passes the 8 MiB limit.
    const QByteArray line = "data: " + QByteArray(1 << 20, 'x') + "\n";
    server.handler = [&](const FakeRequest &) {
        FakeResponse response;
        response.framing = FakeFraming::Chunked;
        response.pieces = {{wire(delta("a"), "\n"), 0, {}}};
        for (int i = 0; i < 10; ++i)
            response.pieces.append({line, 0, {}});
        return response;
    };
    SseReader reader = Open(server.Base());
    EXPECT_EQ(Next(reader), delta("a"));
    try {
        // Eight megabytes through TLS under the sanitizers: the bound only catches a hang.
        Next(reader, {}, 60000);
        FAIL() << "no failure";
    } catch (const AssistantException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("OpenAI sent an event larger than 8 MiB, so the answer was not read further."));
    }
    EXPECT_TRUE(WaitUntil([&] { return server.closedConnections == 1; }, Bound));
}

} // namespace
