#include "core/detail/loopbacklistener.h"

#include "core/authenticationerrors.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vintrell::core;
using namespace vintrell::core::detail;
using namespace vintrell::testing;

namespace {

const QByteArray Answer = "GET /?code=c1&state=s1 HTTP/1.1\r\nHost: localhost\r\n\r\n";

// A reply is waited for this long; the last request of a run, which may come after the
// listener has its answer and is no longer served, waits less.
constexpr int kReplyMs = 20000, kLastReplyMs = 1000;

// Sends each request on a connection of its own, one after the other, from another thread with
// blocking sockets, and gives the status line of each reply ("" when the connection closed
// without one).
std::vector<QByteArray> exchange(const QHostAddress &address, quint16 port, const std::vector<QByteArray> &requests)
{
    std::vector<QByteArray> statusLines;
    for (const QByteArray &request : requests) {
        const int waitMs = statusLines.size() + 1 == requests.size() && requests.size() > 1 ? kLastReplyMs : kReplyMs;
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (!socket.waitForConnected(kReplyMs)) {
            statusLines.push_back("(no connection)");
            continue;
        }
        socket.write(request);
        socket.waitForBytesWritten(5000);
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(waitMs))
            reply += socket.readAll();
        reply += socket.readAll();
        statusLines.push_back(reply.left(reply.indexOf("\r\n")));
    }
    return statusLines;
}

struct Outcome
{
    std::vector<QByteArray> statusLines;
    QUrlQuery query;
};

// Waits for the redirect while another thread plays the browser.
Outcome run(LoopbackListener &listener, const QHostAddress &address, const std::vector<QByteArray> &requests)
{
    Outcome outcome;
    std::thread browser([&] { outcome.statusLines = exchange(address, listener.Port(), requests); });
    try {
        outcome.query = Await(listener.WaitForRedirectAsync(std::chrono::milliseconds(60000), {}));
    } catch (...) {
        browser.join();
        throw;
    }
    browser.join();
    return outcome;
}

// While it lives, the application's event loop never gets to write to a socket: the write
// notifications of the application thread are swallowed, as when the loop is not run again (its
// owner ended the listener, or blocked) before a buffered reply had gone out.
class WritesHeldBack : public QObject
{
public:
    WritesHeldBack() { QCoreApplication::instance()->installEventFilter(this); }
    ~WritesHeldBack() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *notifier = qobject_cast<QSocketNotifier *>(watched);
        return event->type() == QEvent::SockAct && notifier && notifier->type() == QSocketNotifier::Write;
    }
};

} // namespace

// Requests that are not the browser's answer get 404 (or are cut off) and the wait goes on
// until the answer comes; the first answer is the one that counts.
TEST(LoopbackListener, MalformedRequestsAreRefusedAndTheWaitGoesOn)
{
    EnsureApp();
    struct Case
    {
        const char *name;
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"not HTTP", "HELLO THERE\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"no version", "GET /?code=x&state=y\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"other method", "POST /?code=x&state=y HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"other path", "GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"oversized head", "GET /?" + QByteArray(20 * 1024, 'a'), ""},
        {"binary", QByteArray("\x16\x03\x01\x00\x05hello\r\n\r\n", 14), "HTTP/1.1 404 Not Found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackListener listener;
        ASSERT_TRUE(listener.Listen());
        const Outcome outcome = run(listener, QHostAddress::LocalHost, {c.request, Answer, Answer});
        ASSERT_EQ(outcome.statusLines.size(), 3u);
        EXPECT_EQ(outcome.statusLines[0], c.status);
        EXPECT_EQ(outcome.statusLines[1], "HTTP/1.1 200 OK");
        // A second answer is refused while the first one is being taken, or finds nobody.
        EXPECT_NE(outcome.statusLines[2], "HTTP/1.1 200 OK");
        EXPECT_EQ(outcome.query.queryItemValue(QStringLiteral("code")), QStringLiteral("c1"));
        EXPECT_EQ(outcome.query.queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
    }
}

// Each reply is handed to the system before the request is done with: once the wait has the
// answer, the browser gets its page even if the event loop never turns again and the listener
// is gone at once.
TEST(LoopbackListener, RepliesAreSentBeforeTheAnswerIsHandedOver)
{
    EnsureApp();
    std::vector<QByteArray> statusLines;
    std::promise<void> listenerGone;
    std::thread browser;
    {
        WritesHeldBack held;
        auto listener = std::make_unique<LoopbackListener>();
        ASSERT_TRUE(listener->Listen());
        const quint16 port = listener->Port();
        browser = std::thread([&, gone = listenerGone.get_future()]() mutable {
            const auto statusOf = [](QTcpSocket &socket) {
                QByteArray reply = socket.readAll();
                while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
                    reply += socket.readAll();
                reply += socket.readAll();
                return reply.left(reply.indexOf("\r\n"));
            };
            QTcpSocket other, answer;
            other.connectToHost(QHostAddress::LocalHost, port);
            if (other.waitForConnected(kReplyMs)) {
                other.write("GET /favicon.ico HTTP/1.1\r\n\r\n");
                other.waitForBytesWritten(5000);
            }
            statusLines.push_back(statusOf(other));
            answer.connectToHost(QHostAddress::LocalHost, port);
            if (answer.waitForConnected(kReplyMs)) {
                answer.write(Answer);
                answer.waitForBytesWritten(5000);
            }
            // Nothing is read before the listener is gone: what arrives now was sent before.
            gone.wait();
            statusLines.push_back(statusOf(answer));
        });
        const QUrlQuery query = Await(listener->WaitForRedirectAsync(std::chrono::milliseconds(60000), {}));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("code")), QStringLiteral("c1"));
        listener.reset();
    }
    listenerGone.set_value();
    browser.join();
    EXPECT_EQ(statusLines, (std::vector<QByteArray>{"HTTP/1.1 404 Not Found", "HTTP/1.1 200 OK"}));
}

// An answer without code or state is still the answer: the credential refuses it (see the
// sign-in tests); the listener only hands it over.
TEST(LoopbackListener, AnswerWithoutCodeOrStateIsHandedOver)
{
    EnsureApp();
    LoopbackListener listener;
    ASSERT_TRUE(listener.Listen());
    const Outcome outcome = run(listener, QHostAddress::LocalHost, {"GET /?error=x HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(outcome.statusLines, std::vector<QByteArray>{"HTTP/1.1 200 OK"});
    EXPECT_FALSE(outcome.query.hasQueryItem(QStringLiteral("code")));
    EXPECT_FALSE(outcome.query.hasQueryItem(QStringLiteral("state")));
}

// "localhost" may be 127.0.0.1 or ::1 to the browser: both reach the listener on one port.
TEST(LoopbackListener, BothLoopbackAddressesShareThePort)
{
    EnsureApp();
    QTcpServer probe;
    const bool ipv6 = probe.listen(QHostAddress::LocalHostIPv6, 0);
    probe.close();
    for (const QHostAddress &address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(address.toString().toStdString());
        LoopbackListener listener;
        ASSERT_TRUE(listener.Listen());
        EXPECT_EQ(listener.ListensOnIpv6(), ipv6);
        if (address.protocol() == QAbstractSocket::IPv6Protocol && !ipv6)
            continue; // no ::1 on this machine: 127.0.0.1 serves alone
        const Outcome outcome = run(listener, address, {Answer});
        EXPECT_EQ(outcome.statusLines, std::vector<QByteArray>{"HTTP/1.1 200 OK"});
        EXPECT_EQ(outcome.query.queryItemValue(QStringLiteral("code")), QStringLiteral("c1"));
    }
    if (!ipv6)
        GTEST_SKIP() << "this machine has no ::1; only 127.0.0.1 was tried";
}

TEST(LoopbackListener, NoAnswerEndsAtTheLimit)
{
    EnsureApp();
    LoopbackListener listener;
    ASSERT_TRUE(listener.Listen());
    EXPECT_THROW(Await(listener.WaitForRedirectAsync(std::chrono::milliseconds(200), {})), AuthenticationFailedException);
}
