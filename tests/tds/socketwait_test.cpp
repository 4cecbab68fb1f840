// The transport's socket wait: each way a wait can end, and a cancellation from another thread.

#include "sql/tds/detail/socketwait.h"
#include "tests/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <thread>

using namespace vintrell;
using vintrell::tds::detail::SocketWait;

namespace {

// Checks how a wait on a TCP socket ends, over a real loopback connection. Each test passes the
// client end to waitFor, a coroutine that tds::testing::run drives to an Outcome. The peer end
// sends data or closes, and timers delay this so that the wait begins first.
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
        // The server owns this socket, so it must not be deleted here or used after the server is
        // gone.
        peer = server.nextPendingConnection();
    }
};

QCoro::Task<SocketWait::Outcome> waitFor(QTcpSocket *socket, qint64 ms, core::CancellationToken token)
{
    // The token is taken by value and the wait is a local, so both live in the coroutine frame
    // across the suspension.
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
    // No event loop runs here, so the byte must be pushed out by hand before the client blocks for
    // it.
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
    // Destroying a thread that is still joinable would terminate the program.
    canceller.join();
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(SocketWait, PeerClosingEndsTheWait)
{
    Pair pair;
    QTimer::singleShot(20, pair.peer, [&] { pair.peer->disconnectFromHost(); });
    // A close also gives Signalled, so this outcome alone does not prove there are bytes to read.
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
    // A socket that has been closed is ready at once.
    pair.client.abort();
    EXPECT_EQ(tds::testing::run(waitFor(&pair.client, 5000, {})), SocketWait::Outcome::Signalled);
}
