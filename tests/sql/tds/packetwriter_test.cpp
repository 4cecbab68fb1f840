// The writer thread sends queued groups in order, reports progress on the owner's thread,
// keeps a failure instead of losing it, and stops promptly even when the peer reads nothing.

#include "sql/tds/detail/packetwriter.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vintrell;
using namespace vintrell::tds::detail;
using namespace vintrell::tds::testing;

namespace {

/// A connected pair of stream sockets; the writer's end is non-blocking, as a Qt socket's is.
struct SocketPair
{
    // Both ends belong to this struct and are closed by its destructor. The tests declare the pair
    // before the writer, so the writer is destroyed first and never outlives its descriptor.
    int writer = -1;
    int reader = -1;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        writer = fds[0];
        reader = fds[1];
        ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) | O_NONBLOCK);
    }
    ~SocketPair()
    {
        ::close(writer);
        if (reader >= 0)
            ::close(reader);
    }
    // Blocks until `n` bytes have arrived. End of stream or a read error ends the loop early and
    // returns what came so far, so a short transfer shows up as a mismatch in the caller's
    // comparison rather than as an exception.
    QByteArray readExactly(qsizetype n)
    {
        QByteArray out;
        char buffer[65536];
        while (out.size() < n) {
            const ssize_t got = ::read(reader, buffer, size_t(qMin<qsizetype>(sizeof buffer, n - out.size())));
            if (got <= 0)
                break;
            out.append(buffer, got);
        }
        return out;
    }
};

// The arguments are taken by value so that the coroutine frame keeps the writer alive while it is
// suspended. The result is true once the wait is met and false when the token cancelled it.
QCoro::Task<bool> waitBelow(std::shared_ptr<PacketWriter> writer, qint64 below, core::CancellationToken token)
{
    ProgressWait wait(std::move(writer), below, std::move(token));
    const bool reached = co_await wait;
    co_return reached;
}

TEST(PacketWriter, SendsGroupsInOrderAndReportsProgress)
{
    app();
    SocketPair pair;
    auto writer = std::make_shared<PacketWriter>(pair.writer, nullptr);
    QByteArray expected;
    for (int i = 0; i < 64; ++i) {
        // Sizes run from 20000 to 20063 bytes and the letters cycle, so a lost, repeated or
        // swapped group changes the stream. The total is 1,282,016 bytes.
        QByteArray group(20000 + i, char('a' + i % 26));
        expected.append(group);
        writer->push(group);
    }
    QByteArray received;
    // The reader needs its own thread because this one is about to block in `run`. `received` may
    // be looked at only after the join.
    std::thread reader([&] { received = pair.readExactly(expected.size()); });
    EXPECT_TRUE(run(waitBelow(writer, 0, {})));
    reader.join();
    EXPECT_TRUE(writer->idle());
    EXPECT_TRUE(writer->failure().isEmpty());
    EXPECT_EQ(received, expected);
}

TEST(PacketWriter, APeerThatReadsNothingHoldsTheQueueUntilCancelledAndStopIsPrompt)
{
    app();
    SocketPair pair;
    auto writer = std::make_shared<PacketWriter>(pair.writer, nullptr);
    for (int i = 0; i < 100; ++i)
        writer->push(QByteArray(65536, 'x')); // far more than the socket buffers
    core::CancellationSource cancel;
    // Nobody reads in this test, so the cancellation after 300 ms is what ends the wait below.
    QTimer::singleShot(300, [&cancel] { cancel.cancel(); });
    EXPECT_FALSE(run(waitBelow(writer, 0, cancel.token())));
    EXPECT_GT(writer->queuedBytes(), 0);
    QElapsedTimer stop;
    stop.start();
    // Drops the test's own reference while bytes are still queued; the clock around it measures
    // how long shutting down takes with a peer that never reads.
    writer.reset();
    EXPECT_LT(stop.elapsed(), 2000);
}

TEST(PacketWriter, ALostPeerIsKeptAsAFailure)
{
    app();
    SocketPair pair;
    ::close(pair.reader);
    // Keeps the destructor from closing the same descriptor number a second time.
    pair.reader = -1;
    auto writer = std::make_shared<PacketWriter>(pair.writer, nullptr);
    writer->push(QByteArray(1000, 'x'));
    writer->push(QByteArray(1000, 'y'));
    // The wait succeeds although nothing can be delivered: a failed writer empties its queue, and
    // only `failure()` tells this apart from a normal drain.
    EXPECT_TRUE(run(waitBelow(writer, 0, {})));
    EXPECT_FALSE(writer->failure().isEmpty());
    EXPECT_EQ(writer->queuedBytes(), 0);
}

} // namespace
