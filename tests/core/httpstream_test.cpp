/*
 * Runs DiagnosticHttp::OpenAsync and the HttpStream it gives against a local HTTPS server whose
 * handler scripts the answer. A test usually opens a stream through the fixture, reads pieces
 * until an empty one marks the end, and then compares the bytes, the exception and the captured
 * log. Gates hold a piece back on the server, so a test can act while the body is known to be
 * unfinished. The log rule checked throughout is one line for an exchange that ends, fails or is
 * closed early, and none for one that is cancelled or refused before sending.
 */
#include "core/diagnostichttp.h"
#include "core/httpstream.h"

#include "core/diagnosticlog.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

// Milliseconds allowed for a single wait. It is far above the 100 ms cancel delay and the 200 ms
// exchange limit used below, so those take effect first.
constexpr int Bound = 5000;

class HttpStreamTest : public ::testing::Test
{
protected:
    // The application object has to exist before the network manager, which relies on Qt's event
    // loop. A new manager for each test also means that no kept-alive connection carries over from
    // the test before.
    void SetUp() override
    {
        EnsureApp();
        network = std::make_unique<QNetworkAccessManager>();
    }

    // The query and the key header both carry the text "never-logged", so one search of the log
    // finds a leak of either.
    HttpRequest Post(const QUrl &base)
    {
        QUrl address = base;
        address.setPath(QStringLiteral("/v1/messages"));
        address.setQuery(QStringLiteral("key=never-logged"));
        HttpRequest request = HttpRequest::WithCredential("POST", address);
        request.request.setSslConfiguration(TestPki::Instance().Trusting());
        request.request.setRawHeader("x-api-key", "sk-test-never-logged");
        request.body = "{\"stream\":true}";
        return request;
    }

    // The default limit of 600 s lies far beyond Bound, so a test that passes no limit of its own
    // does not meet the exchange limit.
    HttpStream Open(const QUrl &base, std::chrono::milliseconds limit = 600s, CancellationToken cancel = {})
    {
        return AwaitFor(DiagnosticHttp::OpenAsync(network.get(), Post(base), limit, cancel), Bound);
    }

    // An empty piece is the end of the body and is not added to the list, so the size of the list
    // tells in how many parts the body came. A failed read leaves through its exception, and the
    // bytes gathered so far are lost to the caller; tests that need them loop themselves.
    static QByteArray ReadToEnd(HttpStream &stream, QList<QByteArray> *pieces = nullptr)
    {
        QByteArray all;
        for (;;) {
            const QByteArray piece = AwaitFor(stream.ReadAsync({}), Bound);
            if (piece.isEmpty())
                return all;
            if (pieces)
                pieces->append(piece);
            all += piece;
        }
    }

    // Streams are locals of the test body and so are destroyed before the fixture, which keeps the
    // manager alive for as long as any of them.
    std::unique_ptr<QNetworkAccessManager> network;
};

// A piece is its bytes, a delay in milliseconds and an optional gate that holds it back.
FakeResponse Streamed(QList<FakePiece> pieces, FakeFraming framing = FakeFraming::Chunked)
{
    FakeResponse response;
    response.headers = {{"Content-Type", "text/event-stream"}};
    response.pieces = std::move(pieces);
    response.framing = framing;
    return response;
}

// The server holds the second piece until the test has read the first: a transport that waited
// for the whole body would never hand the first piece over.
TEST_F(HttpStreamTest, FirstPieceArrivesWhileTheRestIsHeld)
{
    auto gate = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        return Streamed({{"data: one\n\n", 0, {}}, {"data: two\n\n", 0, gate}});
    };
    LogCapture log;
    HttpStream stream = Open(server.Base());
    EXPECT_EQ(stream.statusCode(), 200);
    EXPECT_EQ(stream.Header("content-type"), "text/event-stream");

    EXPECT_EQ(AwaitFor(stream.ReadAsync({}), Bound), "data: one\n\n");
    // The second piece is still held here, so the exchange is open and must not have been logged.
    // Once the gate is open this could no longer be told.
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty()) << "logged before the body ended";
    gate->Open();
    EXPECT_EQ(ReadToEnd(stream), "data: two\n\n");
    EXPECT_EQ(AwaitFor(stream.ReadAsync({}), Bound), QByteArray()) << "the end repeats as empty";

    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    // ASSERT stops the test before lines[0] is read from an empty list.
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    // The pattern is anchored at both ends, so a query string after the path would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^POST 127\\.0\\.0\\.1/v1/messages 200 in \\d+ ms$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    // The key did reach the server, so its absence from the line is not due to its never having
    // been sent.
    EXPECT_EQ(server.requests[0].Header("x-api-key"), "sk-test-never-logged");
}

struct FramingCase
{
    const char *name;
    FakeFraming framing;
    int delayMs;
};

class HttpStreamFraming : public HttpStreamTest, public ::testing::WithParamInterface<FramingCase>
{
};

TEST_P(HttpStreamFraming, WholeBodyArrivesInOrder)
{
    const FramingCase c = GetParam();
    QList<FakePiece> pieces;
    // Piece i is a 9-byte label and i * 700 copies of its own letter: piece 0 has 9 bytes, piece 3
    // has 2109. Differing sizes and letters expose a lost or swapped piece, and the line break
    // inside the data must not be taken for part of the chunk framing.
    for (int i = 0; i < 6; ++i)
        pieces.append({QByteArray("piece ") + QByteArray::number(i) + "\r\n" + QByteArray(i * 700, 'a' + i), c.delayMs, {}});
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) { return Streamed(pieces, c.framing); };
    LogCapture log;
    HttpStream stream = Open(server.Base());
    QList<QByteArray> received;
    EXPECT_EQ(ReadToEnd(stream, &received), Streamed(pieces).WholeBody());
    // Only delayed pieces must arrive apart. Without a delay the network may join them, so their
    // number proves nothing.
    if (c.delayMs > 0) {
        EXPECT_GT(received.size(), 1) << "delayed pieces came as one";
    }
    EXPECT_EQ(log.Entries(QStringLiteral("Azure")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Framings, HttpStreamFraming,
                         ::testing::Values(FramingCase{"Length", FakeFraming::Length, 0},
                                           FramingCase{"LengthDelayed", FakeFraming::Length, 30},
                                           FramingCase{"Chunked", FakeFraming::Chunked, 0},
                                           FramingCase{"ChunkedDelayed", FakeFraming::Chunked, 30},
                                           FramingCase{"CloseDelimited", FakeFraming::Close, 0},
                                           FramingCase{"CloseDelimitedDelayed", FakeFraming::Close, 30}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpStreamTest, CancelAfterFirstPieceEndsQuicklyClosesAndLogsNothing)
{
    // This gate is never opened, so the second read cannot end by receiving data.
    auto never = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        return Streamed({{"data: one\n\n", 0, {}}, {"data: two\n\n", 0, never}});
    };
    LogCapture log;
    CancellationSource source;
    HttpStream stream = Open(server.Base(), 600s, source.token());
    EXPECT_EQ(AwaitFor(stream.ReadAsync(source.token()), Bound), "data: one\n\n");

    // The timer fires while the read below is being awaited, so the cancel meets a pending read
    // and not one that has yet to start.
    QTimer::singleShot(100, [&] { source.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(AwaitFor(stream.ReadAsync(source.token()), Bound), OperationCancelled);
    // The cancel comes at about 100 ms. Ending within 1000 ms, well under Bound, shows that the
    // cancel ended the read and not the wait's own limit.
    EXPECT_LT(clock.elapsed(), 1000);
    // Checked before Close() is called, so it is the cancel itself that must drop the connection.
    EXPECT_TRUE(WaitUntil([&] { return server.closedConnections == 1; }, Bound)) << "the connection stayed open";
    stream.Close();
    // After Close() a read gives the empty end piece and no longer throws the cancellation.
    EXPECT_EQ(AwaitFor(stream.ReadAsync({}), Bound), QByteArray());
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty());
}

TEST_F(HttpStreamTest, CancelWhileWaitingForTheHeadLogsNothing)
{
    FakeHttpsServer server;
    server.handler = [](const FakeRequest &) {
        FakeResponse response;
        // With no status line or headers sent, OpenAsync is still pending when the cancel arrives,
        // and no stream is ever handed out.
        response.silent = true;
        return response;
    };
    LogCapture log;
    CancellationSource source;
    QTimer::singleShot(100, [&] { source.cancel(); });
    EXPECT_THROW(Open(server.Base(), 600s, source.token()), OperationCancelled);
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty());
}

// headFirst chooses where the limit strikes: while waiting for the head, or in the middle of a
// body that has begun.
struct LimitCase
{
    const char *name;
    bool headFirst;
};

class HttpStreamLimit : public HttpStreamTest, public ::testing::WithParamInterface<LimitCase>
{
};

// The limit covers the whole exchange, also while bytes keep trickling in.
TEST_P(HttpStreamLimit, TimeLimitIsATimeoutAndOneFailureLine)
{
    const LimitCase c = GetParam();
    auto never = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        if (!c.headFirst) {
            FakeResponse response;
            response.silent = true;
            return response;
        }
        QList<FakePiece> pieces;
        // Eight ticks 60 ms apart take about 480 ms, so the 200 ms limit runs out after roughly
        // three of them, with data still arriving. The gated piece keeps the body from ending by
        // itself.
        for (int i = 0; i < 8; ++i)
            pieces.append({"data: tick\n\n", 60, {}});
        pieces.append({"data: never\n\n", 0, never});
        return Streamed(pieces);
    };
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    // Both calls are inside the try because the failure comes from Open when there is no answer,
    // and from the read when the limit strikes in the body.
    try {
        HttpStream stream = Open(server.Base(), 200ms);
        ReadToEnd(stream);
        FAIL() << "no failure";
    } catch (const HttpRequestException &error) {
        EXPECT_EQ(error.kind(), HttpRequestException::Kind::Timeout);
    }
    EXPECT_LT(clock.elapsed(), 2000);
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    // The failure line has no status, even in the case where a 200 had already arrived. The
    // pattern is left open at the end because the error text follows the colon.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^POST 127\\.0\\.0\\.1/v1/messages after \\d+ ms failed: HttpRequestException: "))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Limits, HttpStreamLimit,
                         ::testing::Values(LimitCase{"NoAnswer", false}, LimitCase{"MidBody", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The limit is on the exchange, not on the caller: a body that arrived in time stays whole
// however late it is read.
TEST_F(HttpStreamTest, BodyInBeforeTheLimitIsWholeWhenReadLater)
{
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) { return Streamed({{"data: one\n\n", 0, {}}, {"data: two\n\n", 0, {}}}); };
    // The body has to be in before the limit, which a loaded machine may miss for a short one:
    // a time-out is then tried again with a longer limit. A stream that failed bodies read after
    // their limit fails every try.
    for (std::chrono::milliseconds limit = 1000ms;; limit *= 2) {
        // A new capture for each try, so the failure line of a timed-out try is not counted with
        // the line of the one that succeeds.
        LogCapture log;
        QByteArray body;
        try {
            HttpStream stream = Open(server.Base(), limit);
            // The condition is never true, so this simply waits, 1500 ms on the first try, and the
            // first read starts after the limit has passed.
            WaitUntil([] { return false; }, static_cast<int>(limit.count()) + 500);
            body = ReadToEnd(stream);
        } catch (const HttpRequestException &error) {
            ASSERT_EQ(error.kind(), HttpRequestException::Kind::Timeout) << error.what();
            // The limits tried are 1, 2, 4 and 8 seconds; a time-out at 8 seconds ends the test as
            // failed.
            ASSERT_LT(limit, 8000ms) << "the body read after the limit failed every time";
            continue;
        }
        EXPECT_EQ(body, "data: one\n\ndata: two\n\n");
        const QStringList lines = log.Entries(QStringLiteral("Azure"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST 127.0.0.1/v1/messages 200 in "))) << lines[0].toStdString();
        return;
    }
}

class HttpStreamDrop : public HttpStreamTest, public ::testing::WithParamInterface<FakeFraming>
{
};

TEST_P(HttpStreamDrop, DropMidBodyFailsAfterTheBytesThatArrived)
{
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        FakeResponse response = Streamed({{"data: one\n\n", 0, {}}, {"data: two\n\n", 50, {}}, {"data: three\n\n", 0, {}}},
                                         GetParam());
        // Two pieces go out and the connection is dropped before the third, so the body is cut
        // short of its announced end.
        response.dropAfter = 2;
        return response;
    };
    LogCapture log;
    HttpStream stream = Open(server.Base());
    QByteArray received;
    try {
        // The loop has no normal exit: it ends by the exception expected here, or by the ASSERT if
        // the cut body is reported as complete. Collecting by hand keeps the bytes that came
        // before the failure.
        for (;;) {
            const QByteArray piece = AwaitFor(stream.ReadAsync({}), Bound);
            ASSERT_FALSE(piece.isEmpty()) << "a broken body ended as if complete";
            received += piece;
        }
    } catch (const HttpRequestException &error) {
        EXPECT_EQ(error.kind(), HttpRequestException::Kind::Transport);
    }
    EXPECT_EQ(received, "data: one\n\ndata: two\n\n");
    // The failure has to stick, or a caller that reads once more could take the cut body for a
    // finished one.
    EXPECT_THROW(AwaitFor(stream.ReadAsync({}), Bound), HttpRequestException) << "the failure repeats";
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" failed: "))) << lines[0].toStdString();
}

// Close-delimited bodies are not in the table: there the closing connection is itself the end of
// the body, so a cut looks like a normal end.
INSTANTIATE_TEST_SUITE_P(Framings, HttpStreamDrop, ::testing::Values(FakeFraming::Length, FakeFraming::Chunked));

struct StatusCase
{
    int status;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class HttpStreamStatus : public HttpStreamTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(HttpStreamStatus, ErrorStatusIsAnAnswerWithItsBody)
{
    const StatusCase c = GetParam();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        FakeResponse response = FakeResponse::Json(c.body, c.status, c.reason);
        response.headers += c.headers;
        return response;
    };
    LogCapture log;
    // An error status must not throw here. Exceptions stand for exchanges that failed, while a 401
    // or 500 is a finished exchange whose body often says why.
    HttpStream stream = Open(server.Base());
    EXPECT_EQ(stream.statusCode(), c.status);
    EXPECT_FALSE(stream.IsSuccess());
    EXPECT_EQ(AwaitFor(stream.ReadAllAsync({}), Bound), c.body);
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST 127.0.0.1/v1/messages %1 in ").arg(c.status)))
        << lines[0].toStdString();
}

// The rows also cover extra headers, a body that is not JSON and, for 500, an empty body, which
// must read as empty and not as a failure.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpStreamStatus,
    ::testing::Values(StatusCase{401, "Unauthorized", {{"WWW-Authenticate", "Bearer realm=\"api\""}},
                                 "{\"error\":{\"message\":\"bad key\"}}"},
                      StatusCase{403, "Forbidden", {}, "{\"error\":{\"message\":\"no\"}}"},
                      StatusCase{429, "Too Many Requests", {{"Retry-After", "3"}}, "slow down"},
                      StatusCase{500, "Internal Server Error", {}, ""}));

TEST_F(HttpStreamTest, RedirectIsAnAnswerAndTheOtherHostGetsNothing)
{
    FakeHttpsServer elsewhere(QStringLiteral("localhost"));
    elsewhere.handler = [](const FakeRequest &) { return FakeResponse::Json("{}"); };
    FakeHttpsServer server;
    QUrl location = elsewhere.Base();
    location.setPath(QStringLiteral("/collect"));
    server.handler = [=](const FakeRequest &) { return FakeResponse::Redirect(location); };
    HttpStream stream = Open(server.Base());
    // A 307 asks the client to repeat the same method and body at the new address, so following it
    // would send the POST and its key header to the other host.
    EXPECT_EQ(stream.statusCode(), 307);
    EXPECT_EQ(AwaitFor(stream.ReadAllAsync({}), Bound), QByteArray());
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

// Closing before the end writes the line with the status, and the server sees the connection go.
TEST_F(HttpStreamTest, CloseBeforeTheEndWritesTheLineOnce)
{
    auto never = std::make_shared<FakeGate>();
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) {
        return Streamed({{"data: one\n\n", 0, {}}, {"data: two\n\n", 0, never}});
    };
    LogCapture log;
    {
        HttpStream stream = Open(server.Base());
        EXPECT_EQ(AwaitFor(stream.ReadAsync({}), Bound), "data: one\n\n");
        // The stream is moved while its body is still open, then closed twice, and both objects
        // are destroyed at the end of the block. Only one of these steps may write the line, and
        // the moved-from object must not write a second.
        HttpStream moved = std::move(stream);
        moved.Close();
        moved.Close();
    }
    EXPECT_TRUE(WaitUntil([&] { return server.closedConnections == 1; }, Bound));
    const QStringList lines = log.Entries(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST 127.0.0.1/v1/messages 200 in "))) << lines[0].toStdString();
    // Entries() without a category is searched here, so a leak into any captured entry counts and
    // not just one in the request line.
    for (const QString &entry : log.Entries())
        EXPECT_FALSE(entry.contains(QStringLiteral("never-logged"))) << entry.toStdString();
}

// A large answer sent at once comes out in bounded pieces, every byte in order.
TEST_F(HttpStreamTest, LargeBodyComesInBoundedPieces)
{
    QByteArray body(4 * 1024 * 1024, '\0');
    // The letters repeat only every 26 bytes (a, p, e, ...), so a lost or doubled stretch shifts
    // what follows or changes the length. The index must be 64 bits wide, since i * 7919 reaches
    // about 33 billion.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char('a' + (i * 7919) % 26);
    FakeHttpsServer server;
    server.handler = [&](const FakeRequest &) { return Streamed({{body, 0, {}}}, FakeFraming::Length); };
    HttpStream stream = Open(server.Base());
    // Give the sender time to fill whatever the client would take without a bound.
    WaitUntil([] { return false; }, 200);
    QList<QByteArray> pieces;
    EXPECT_EQ(ReadToEnd(stream, &pieces), body);
    // Each piece is held to the buffer size, although the server had the whole 4 MiB ready at
    // once.
    for (const QByteArray &piece : pieces)
        EXPECT_LE(piece.size(), HttpStream::ReadBufferSize);
}

TEST_F(HttpStreamTest, RequestsThatCannotBeSentPassWithoutALine)
{
    LogCapture log;
    // The request is complete except for its address, which is then replaced by one without scheme
    // and host, so the address is the only ground for refusal.
    HttpRequest relative = Post(QUrl());
    relative.request.setUrl(QUrl(QStringLiteral("v1/messages")));
    EXPECT_THROW(AwaitFor(DiagnosticHttp::OpenAsync(network.get(), relative, 1s, {}), Bound), ArgumentError);
    // The address is valid here, so the null manager alone must cause the error, and it must be
    // caught before anything is sent.
    EXPECT_THROW(AwaitFor(DiagnosticHttp::OpenAsync(nullptr, Post(QUrl(QStringLiteral("https://127.0.0.1:1"))), 1s, {}), Bound),
                 ArgumentError);
    EXPECT_TRUE(log.Entries(QStringLiteral("Azure")).isEmpty());
}

} // namespace
