// Named instances are found through the SQL Server Browser service: a UDP responder in the test
// plays the service, answering, keeping silent, sending garbage or describing an instance that
// takes no TCP connections.

#include "sql/tds/detail/serverbrowser.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QUdpSocket>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::detail;
using namespace vintrell::tds::testing;

namespace {

/// Plays the browser service on a UDP port of the loopback: records each request and answers
/// each with `answer`, or keeps silent while `answer` is empty.
class BrowserResponder
{
public:
    // Port 0 lets the system pick a free port, which port() then reports. A fixed port may be
    // taken, so the outcome of the bind is kept in `bound` for the test to assert before it relies
    // on the responder.
    explicit BrowserResponder(quint16 port = 0)
    {
        app();
        bound = m_socket.bind(QHostAddress::LocalHost, port);
        // The socket lives on the test's own thread, so requests are read and answered only while
        // an event loop runs there, as it does while run() waits. `answer` is looked at anew for
        // each datagram, so a test can change it between look-ups.
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            // One readyRead can stand for several datagrams, and one left unread holds back later
            // signals, so the queue is emptied here.
            while (m_socket.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 fromPort = 0;
                QByteArray datagram(int(m_socket.pendingDatagramSize()), '\0');
                m_socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
                requests << datagram;
                if (!answer.isEmpty())
                    m_socket.writeDatagram(answer, from, fromPort);
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }

    bool bound = false;
    QByteArray answer;
    QList<QByteArray> requests;

private:
    QUdpSocket m_socket;
};

// Frames `data` as the service does: the byte 0x05, the length in two bytes with the low one
// first, then the text. A negative `claimedSize` writes the true length; another value makes the
// header lie, so 400 goes out as 0x90 0x01 whatever `data` holds.
QByteArray svrResp(const QByteArray &data, int claimedSize = -1)
{
    const int size = claimedSize < 0 ? int(data.size()) : claimedSize;
    QByteArray out(1, '\x05');
    out.append(char(size & 0xff)).append(char(size >> 8)).append(data);
    return out;
}

// `endpoints` holds the protocol pairs already joined by semicolons, such as "tcp;14333". The
// length is the true one, so a case built here can be wrong only in its fields.
QByteArray instanceAnswer(const char *instance, const char *endpoints)
{
    return svrResp(QByteArray("ServerName;DBHOST;InstanceName;") + instance
                   + ";IsClustered;No;Version;16.0.1000.6;" + endpoints + ";;");
}

/// The port, or the failure as kind and text.
struct Lookup
{
    quint16 port = 0;
    std::optional<TdsError::Kind> kind;
    QString message;
    // An interrupted wait throws a type of its own and not a TdsError, so `kind` stays empty with
    // it. `cancelled` tells a cancellation from the other reason for an interruption.
    bool interrupted = false;
    bool cancelled = false;
};

// Turns each expected outcome of the look-up into fields, so that a test can compare them after
// the coroutine has ended. The values go in as coroutine parameters, which are kept in the
// coroutine's frame, and not as captures, which live only as long as the lambda object.
Lookup lookUp(quint16 browserPort, QString instance, qint64 budgetMs, core::CancellationToken token = {})
{
    return run([](quint16 browserPort, QString instance, qint64 budgetMs,
                  core::CancellationToken token) -> QCoro::Task<Lookup> {
        // The budget is a local of the coroutine, so the pointer passed below stays valid across
        // the suspensions of the look-up.
        WaitBudget budget{budgetMs, token};
        Lookup out;
        try {
            out.port = co_await resolveInstancePortAsync(QStringLiteral("127.0.0.1"), instance, browserPort, &budget);
        } catch (const TdsError &e) {
            out.kind = e.kind();
            out.message = e.message();
        } catch (const WaitInterrupted &w) {
            out.interrupted = true;
            out.cancelled = w.cancelled;
        }
        co_return out;
    }(browserPort, std::move(instance), budgetMs, std::move(token)));
}

struct AnswerCase
{
    const char *name;
    QByteArray answer;
    quint16 port;                       // expected when no failure is
    std::optional<TdsError::Kind> kind; // expected failure
    // A part of the expected message; not looked at when the case expects a port.
    const char *text;
};

// GoogleTest finds this through the namespace of AnswerCase and prints a failed case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

class BrowserAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(BrowserAnswers, GiveThePortOrSayWhatIsWrong)
{
    const AnswerCase &c = GetParam();
    BrowserResponder browser;
    ASSERT_TRUE(browser.bound);
    browser.answer = c.answer;
    const Lookup result = lookUp(browser.port(), QStringLiteral("SQLEXPRESS"), 5000);
    // One answer, even an unreadable one, ends the look-up: no second request goes out.
    ASSERT_EQ(browser.requests.size(), 1);
    // The request is the byte 0x04, the name and a zero byte: 1 + 10 + 1 = 12. The explicit length
    // keeps the final zero, where a plain C string would end before it.
    EXPECT_EQ(browser.requests[0], QByteArray("\x04SQLEXPRESS\0", 12));
    EXPECT_FALSE(result.interrupted);
    if (!c.kind) {
        EXPECT_FALSE(result.kind) << result.message.toStdString();
        EXPECT_EQ(result.port, c.port);
        return;
    }
    ASSERT_TRUE(result.kind) << "port " << result.port;
    EXPECT_EQ(*result.kind, *c.kind) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QLatin1String(c.text))) << result.message.toStdString();
}

// The faulty answers each break one rule. ClaimsMoreThanItHolds announces 400 bytes but carries
// 31; PastTheLimit carries 31 + 1100 = 1131 with an honest length; BadPort is above 65535;
// OddFields has three fields, so "tcp" has no value.
const AnswerCase answerCases[] = {
    {"Answer", instanceAnswer("SQLEXPRESS", "tcp;14333;np;\\\\DBHOST\\pipe\\MSSQL$SQLEXPRESS\\sql\\query"), 14333, {}, ""},
    {"NameInOtherCase", instanceAnswer("sqlexpress", "np;\\\\DBHOST\\pipe\\x;tcp;50001"), 50001, {}, ""},
    {"OtherInstance", instanceAnswer("REPORTING", "tcp;1500"), 0, TdsError::Kind::Io,
     "The server 127.0.0.1 has no instance named SQLEXPRESS"},
    {"NoTcp", instanceAnswer("SQLEXPRESS", "np;\\\\DBHOST\\pipe\\sql\\query"), 0, TdsError::Kind::Io,
     "does not accept TCP connections"},
    {"Garbage", QByteArray("hello, world"), 0, TdsError::Kind::Protocol, "sent an answer that could not be read"},
    {"TooShort", QByteArray("\x05\x01", 2), 0, TdsError::Kind::Protocol, "could not be read (2 bytes)"},
    {"ClaimsMoreThanItHolds", svrResp("InstanceName;SQLEXPRESS;tcp;1;;", 400), 0, TdsError::Kind::Protocol,
     "claims 400 bytes"},
    {"PastTheLimit", svrResp(QByteArray("InstanceName;SQLEXPRESS;tcp;1;;") + QByteArray(1100, 'x')), 0,
     TdsError::Kind::Protocol, "could not be read"},
    {"BadPort", instanceAnswer("SQLEXPRESS", "tcp;99999"), 0, TdsError::Kind::Protocol, "is not a port number"},
    {"ZeroByte", svrResp(QByteArray("InstanceName;SQLEXPRESS\0;tcp;1;;", 32)), 0, TdsError::Kind::Protocol,
     "zero byte"},
    {"OddFields", svrResp("InstanceName;SQLEXPRESS;tcp;;"), 0, TdsError::Kind::Protocol, "pairs"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrowserAnswers, ::testing::ValuesIn(answerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The lower bound leaves 100 ms for coarse timers, and the upper one leaves room for a slow
// machine.
TEST(BrowserSilence, TimesOutWithinTheBudgetAfterAskingAgain)
{
    BrowserResponder browser; // never answers
    ASSERT_TRUE(browser.bound);
    QElapsedTimer timer;
    timer.start();
    const Lookup result = lookUp(browser.port(), QStringLiteral("SQLEXPRESS"), 2500);
    EXPECT_GE(timer.elapsed(), 2400);
    EXPECT_LT(timer.elapsed(), 6000);
    ASSERT_TRUE(result.kind);
    EXPECT_EQ(*result.kind, TdsError::Kind::Timeout);
    EXPECT_TRUE(result.message.contains(QLatin1String("did not answer for the instance SQLEXPRESS")))
        << result.message.toStdString();
    EXPECT_GE(browser.requests.size(), 2) << "a lost datagram is sent again";
}

TEST(BrowserSilence, CancellationEndsTheWait)
{
    BrowserResponder browser;
    ASSERT_TRUE(browser.bound);
    core::CancellationSource cancel;
    // The timer fires on the event loop that the look-up waits on. With a budget of 30 seconds, an
    // end within 3 can only come from the cancellation.
    QTimer::singleShot(200, [&cancel] { cancel.cancel(); });
    QElapsedTimer timer;
    timer.start();
    const Lookup result = lookUp(browser.port(), QStringLiteral("SQLEXPRESS"), 30000, cancel.token());
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(result.interrupted);
    EXPECT_TRUE(result.cancelled);
}

TEST(BrowserSilence, APortWithoutAServiceIsRefusedAtOnce)
{
    // Binding a port and closing it again at the end of the block yields a port number that was
    // free a moment ago. On the loopback the system reports such a port as unreachable, so the
    // look-up need not wait for its budget.
    quint16 closedPort = 0;
    {
        BrowserResponder gone;
        ASSERT_TRUE(gone.bound);
        closedPort = gone.port();
    }
    QElapsedTimer timer;
    timer.start();
    const Lookup result = lookUp(closedPort, QStringLiteral("SQLEXPRESS"), 10000);
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(result.kind);
    EXPECT_EQ(*result.kind, TdsError::Kind::Io);
    EXPECT_TRUE(result.message.contains(QLatin1String("Nothing answers on UDP port"))) << result.message.toStdString();
}

// The connection asks the browser on its usual port, 1434 of the loopback here.
TEST(NamedInstance, ConnectionOpensOnThePortTheBrowserNames)
{
    ServerUnderTest server(nlohmann::ordered_json::object());
    BrowserResponder browser(BrowserPort);
    ASSERT_TRUE(browser.bound) << "UDP port 1434 of the loopback is taken by another program";
    browser.answer = instanceAnswer("SQLEXPRESS", QStringLiteral("tcp;%1").arg(server.server->port()).toLatin1().constData());

    ConnectionOptions options = server.options();
    options.dataSource = QStringLiteral("127.0.0.1\\SQLEXPRESS");
    options.certificateHostName = QStringLiteral("localhost");
    auto connection = server.open(options);
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_EQ(browser.requests.size(), 1);

    // A port given with the instance name needs no look-up.
    options.dataSource = QStringLiteral("127.0.0.1\\SQLEXPRESS,%1").arg(server.server->port());
    // The request count below stays at 1, which shows that this opening did not ask the browser.
    auto direct = server.open(options);
    EXPECT_TRUE(direct->IsOpen());
    EXPECT_EQ(browser.requests.size(), 1);

    // Silence uses up the connect time-out and says why.
    browser.answer.clear();
    options.dataSource = QStringLiteral("127.0.0.1\\SQLEXPRESS");
    options.connectTimeout = 1;
    Connection silent(options);
    try {
        // FAIL() returns from the test and does not throw, so the handler below sees only errors
        // of the opening itself.
        run(silent.OpenAsync());
        FAIL() << "the connection opened";
    } catch (const TdsError &e) {
        EXPECT_EQ(e.kind(), TdsError::Kind::Timeout);
        EXPECT_TRUE(e.message().contains(QLatin1String("SQL Server Browser service on 127.0.0.1 did not answer")))
            << e.what();
    }
}

} // namespace
