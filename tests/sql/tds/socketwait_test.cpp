// The transport's socket wait: each way a wait can end, and a cancellation from another thread.

#include "sql/tds/detail/socketwait.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace vintrell;
using vintrell::tds::detail::SocketWait;

namespace {

struct Pair
{
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *peer = nullptr;

    Pair()
    {
        tds::testing::app();
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(client.waitForConnected(5000));
        EXPECT_TRUE(server.waitForNewConnection(5000));
        peer = server.nextPendingConnection();
    }
};

QCoro::Task<SocketWait::Outcome> waitFor(QTcpSocket *socket, qint64 ms, core::CancellationToken token)
{
    SocketWait wait(socket, SocketWait::Event::ReadyRead, ms, token);
    co_return co_await wait;
}

} // namespace

TEST(SocketWait, EndsWithDataTimeOrCancellation)
{
    Pair pair;
    QElapsedTimer clock;

    clock.start();
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 100, {})), SocketWait::Outcome::TimedOut);
    EXPECT_GE(clock.elapsed(), 90);

    QTimer::singleShot(20, pair.peer, [&] { pair.peer->write("x"); });
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
    EXPECT_EQ(pair.client.readAll(), QByteArray("x"));

    // Data already waiting: no suspension at all.
    pair.peer->write("y");
    pair.peer->flush();
    ASSERT_TRUE(pair.client.waitForReadyRead(5000));
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
}

TEST(SocketWait, CancellationFromAnotherThreadEndsAnUnlimitedWait)
{
    Pair pair;
    core::CancellationSource source;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        source.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, -1, source.token())), SocketWait::Outcome::Cancelled);
    canceller.join();
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(SocketWait, PeerClosingEndsTheWait)
{
    Pair pair;
    QTimer::singleShot(20, pair.peer, [&] { pair.peer->disconnectFromHost(); });
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
    // A socket that has been closed is ready at once.
    pair.client.abort();
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
}

// Waiting for buffered bytes to go out (how a bulk copy keeps its memory flat): each wait ends
// once the socket hands some of them to the system, and a stalled peer holds the wait until the
// token cancels it.
TEST(SocketWait, BytesWrittenFollowsTheDrainAndStopsOnCancellation)
{
    Pair pair;
    const auto waitWritten = [](QTcpSocket *socket, qint64 ms, core::CancellationToken token) -> QCoro::Task<SocketWait::Outcome> {
        SocketWait wait(socket, SocketWait::Event::BytesWritten, ms, token);
        co_return co_await wait;
    };
    const QByteArray block(4 << 20, 'b');
    pair.client.write(block);
    ASSERT_GT(pair.client.bytesToWrite(), 0);
    for (int i = 0; i < 1000 && pair.client.bytesToWrite() > 0; ++i)
        ASSERT_EQ(tds::testing::run(waitWritten(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
    EXPECT_EQ(pair.client.bytesToWrite(), 0);
    // Nothing waits: ready at once.
    EXPECT_EQ(tds::testing::run(waitWritten(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);

    // A peer that never reads: the system's buffers fill and the wait holds until cancelled.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, ntohs(a.sin_port));
    ASSERT_TRUE(stalled.waitForConnected(5000));
    const int silent = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(silent, 0);
    for (int i = 0; i < 64 && stalled.bytesToWrite() == 0; ++i) {
        stalled.write(block);
        stalled.flush();
    }
    ASSERT_GT(stalled.bytesToWrite(), 0);
    EXPECT_EQ(tds::testing::run(waitWritten(&stalled, 100, {})), SocketWait::Outcome::TimedOut);
    core::CancellationSource source;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        source.cancel();
    });
    EXPECT_EQ(tds::testing::run(waitWritten(&stalled, -1, source.token())), SocketWait::Outcome::Cancelled);
    canceller.join();
    stalled.abort();
    ::close(silent);
    ::close(listener);
}
