// A connection with integrated security signs in to the test server through a real KDC: the
// first token in LOGIN7, the server's answer (0xED) with LOGINACK, and the failures a user meets.

#include "sql/tds/detail/backgroundcall.h"
#include "sql/tds/detail/gssapi.h"
#include "tests/sql/tds/kerberos/testrealm.h"
#include "tests/sql/tds/tdstestsupport.h"

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using vintrell::tds::detail::GssApiError;
using vintrell::tds::detail::GssClientContext;

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Opens connections with integrated security against a test server and a throwaway Kerberos realm,
// then compares what the caller gets with the requests the server recorded. The suite set-up
// builds the realm, and the tests reach it through static accessors. Where the KDC must know the
// server, a test starts the server first, since the service principal contains its port, and
// registers that principal before opening the connection. One table covers failures on the
// client's and the server's side; another replaces the KDC with sockets that never answer, to
// check time-out, cancellation and a running event loop.
class IntegratedLogin : public ::testing::Test
{
protected:
    // Leaves one of three states for SetUp: a realm, no realm and no problem text (no KDC found),
    // or no realm with a problem text (building it threw). The exception is caught here so that
    // SetUp can report its text for each test, and the half-made realm is dropped.
    static void SetUpTestSuite()
    {
        if (TestRealm::findKdc().isEmpty())
            return;
        try {
            realm() = std::make_unique<TestRealm>();
            realm()->signIn();
        } catch (const std::exception &error) {
            realm().reset();
            problem() = error.what();
        }
    }
    static void TearDownTestSuite() { realm().reset(); }

    void SetUp() override
    {
        // The problem text is read before the realm, because the realm is null in both bad states:
        // a broken set-up must fail, while a missing KDC only skips.
        if (!problem().empty())
            FAIL() << "The test realm could not be made: " << problem();
        if (!realm())
            GTEST_SKIP() << "krb5kdc is not installed, so no realm can be made for this test.";
        // A test may switch to another cache, so each one starts again from the cache that holds
        // the user's ticket.
        realm()->useTicketCache(QStringLiteral("ccache"));
    }

    /// A test server taking Windows sign-in with the realm's keytab (or none).
    std::unique_ptr<testserver::TestServer> startServer(bool withKeytab, nlohmann::ordered_json fixture = nlohmann::ordered_json::object())
    {
        testserver::TestServer::Settings s;
        s.fixture = std::move(fixture);
        s.certificatePem = certificates().serverCertPem;
        s.privateKeyPem = certificates().serverKeyPem;
        if (withKeytab)
            s.keytabPath = realm()->keytabPath();
        auto server = std::make_unique<testserver::TestServer>(s);
        server->start();
        return server;
    }

    // The host here must stay "localhost": the tests register the service principal for that name
    // and the same port, and a different name would ask the KDC for a service it doesn't know.
    static ConnectionOptions integratedOptions(quint16 port)
    {
        ConnectionOptions o;
        o.dataSource = QStringLiteral("localhost,%1").arg(port);
        o.trustedCaPem = certificates().caPem;
        o.connectTimeout = 10;
        o.integratedSecurity = true;
        return o;
    }

    // A function-local static gives the fixtures derived from this one the same slot, and the
    // static set-up and tear-down can reach it without a test object.
    static std::unique_ptr<TestRealm> &realm()
    {
        static std::unique_ptr<TestRealm> instance;
        return instance;
    }
    static std::string &problem()
    {
        static std::string text;
        return text;
    }
};

std::vector<testserver::RecordedRequest> ofKind(const std::vector<testserver::RecordedRequest> &all,
                                                const char *kind)
{
    std::vector<testserver::RecordedRequest> found;
    for (const auto &r : all)
        if (r.kind == QLatin1String(kind))
            found.push_back(r);
    return found;
}

TEST_F(IntegratedLogin, TicketSignsInAndTheServerKnowsTheUser)
{
    // The server runs before its key exists, because the principal needs the port: on port 50000
    // it would be MSSQLSvc/localhost:50000. The key must be in the keytab by the time the
    // connection opens.
    auto server = startServer(true);
    const QString spn = GssClientContext::servicePrincipalFor(QStringLiteral("localhost"), server->port());
    realm()->addService(spn, true);

    Connection connection(integratedOptions(server->port()));
    run(connection.OpenAsync());
    EXPECT_TRUE(connection.IsOpen());

    const auto requests = server->requests();
    const auto logins = ofKind(requests, "login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].text.isEmpty()) << "no user name travels with Windows sign-in";
    EXPECT_TRUE(logins[0].encrypted);
    const auto sspi = ofKind(requests, "sspi");
    ASSERT_EQ(sspi.size(), 1u);
    // The user name can only have come from the ticket, since the login record above carries none.
    EXPECT_EQ(sspi[0].text, realm()->userPrincipal());
    EXPECT_EQ(sspi[0].detail, spn + QLatin1Char('@') + realm()->realm());
    // The session options follow as on any login.
    EXPECT_FALSE(ofKind(requests, "batch").empty());
}

/// How a failed Windows sign-in must look to the caller.
struct FailureCase
{
    const char *name;
    const char *ticketCache;     // "ccache" holds the user's ticket, "empty" nothing
    bool serviceKnownToKdc;      // the KDC has the server's service principal
    bool serviceKeyAtServer;     // the server's keytab holds its key
    bool serverWithholdsAnswer;  // LOGINACK comes without the server's last token
    bool expectServerError;      // refused by the server (18456) rather than by the client
    const char *expectedText;
    // False where the client fails while making its first token: that token travels inside LOGIN7,
    // so no login is sent without it.
    bool loginReachesServer;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter; without it a
// failing case would be shown as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class IntegratedLoginFailure : public IntegratedLogin, public ::testing::WithParamInterface<FailureCase>
{
};

// The catch block that runs tells which side refused, and each checks that against the table.
// FAIL() returns from the test, so the checks after the try block run only once one of the two
// expected exceptions has been caught.
TEST_P(IntegratedLoginFailure, FailsClearly)
{
    const FailureCase &c = GetParam();
    nlohmann::ordered_json fixture = nlohmann::ordered_json::object();
    if (c.serverWithholdsAnswer)
        fixture["login"]["withholdSspiAnswer"] = true;
    auto server = startServer(true, fixture);
    const QString spn = GssClientContext::servicePrincipalFor(QStringLiteral("localhost"), server->port());
    if (c.serviceKnownToKdc)
        realm()->addService(spn, c.serviceKeyAtServer);
    // Replaces the cache chosen in SetUp; "empty" makes the client fail before it sends a login.
    realm()->useTicketCache(QString::fromLatin1(c.ticketCache));

    Connection connection(integratedOptions(server->port()));
    QString message;
    try {
        run(connection.OpenAsync());
        FAIL() << "the connection opened";
    } catch (const TdsError &error) {
        EXPECT_TRUE(c.expectServerError) << error.what();
        EXPECT_EQ(error.kind(), TdsError::Kind::Server);
        EXPECT_EQ(error.serverNumber(), 18456);
        message = error.message();
    } catch (const GssApiError &error) {
        EXPECT_FALSE(c.expectServerError) << error.what();
        message = error.message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Windows integrated sign-in to %1 failed: ").arg(spn)))
            << message.toStdString();
    }
    EXPECT_NE(message.indexOf(QLatin1String(c.expectedText)), -1) << message.toStdString();
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(ofKind(server->requests(), "login").size(), c.loginReachesServer ? 1u : 0u);
}

// The rows follow the sign-in from start to end: no ticket, no service ticket from the KDC, a
// token the server can't decrypt, and a login accepted without the server's last token. In the
// third row the client gets its ticket and sends LOGIN7, so one login is recorded and error 18456
// comes back; in the last the login also arrives, but the client itself refuses.
const FailureCase failureCases[] = {
    {"NoTicket", "empty", true, true, false, false, "There is no Kerberos ticket for the current user", false},
    {"ServiceUnknownToKdc", "ccache", false, false, false, false, "not found in Kerberos database", false},
    {"ServiceKeyNotAtServer", "ccache", true, false, false, true, "Login failed", true},
    {"ServerDoesNotProveItself", "ccache", true, true, true, false, "without proving its identity", true},
};

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IntegratedLoginFailure, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The principal is registered, so the client obtains its token and sends it; the refusal can then
// only come from the server, which has no keytab. The attempt is still recorded, with an empty
// user name.
TEST_F(IntegratedLogin, ServerWithoutWindowsSignInRefusesTheLogin)
{
    auto server = startServer(false);
    const QString spn = GssClientContext::servicePrincipalFor(QStringLiteral("localhost"), server->port());
    realm()->addService(spn, true);

    Connection connection(integratedOptions(server->port()));
    try {
        run(connection.OpenAsync());
        FAIL() << "the connection opened";
    } catch (const TdsError &error) {
        EXPECT_EQ(error.serverNumber(), 18456);
    }
    const auto sspi = ofKind(server->requests(), "sspi");
    ASSERT_EQ(sspi.size(), 1u);
    EXPECT_TRUE(sspi[0].text.isEmpty());
}

/// A KDC address that takes requests and never answers: a TCP port whose connections the
/// kernel accepts but nobody reads, and a UDP port on the same number that nobody reads.
class SilentKdc
{
public:
    // Port 0 lets the kernel pick a free TCP port. getsockname writes the chosen number back into
    // `addr`, and the UDP socket is then bound with that same address, so both protocols lead to
    // silence.
    SilentKdc()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t length = sizeof addr;
        if (m_tcp < 0 || ::bind(m_tcp, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::listen(m_tcp, 16) != 0 || ::getsockname(m_tcp, reinterpret_cast<sockaddr *>(&addr), &length) != 0)
            throw std::runtime_error("no TCP port for the silent KDC");
        port = ntohs(addr.sin_port);
        m_udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (m_udp < 0 || ::bind(m_udp, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("no UDP port for the silent KDC");
    }
    ~SilentKdc() { close(); }
    /// Lets a request still waiting on it fail at once.
    void close()
    {
        if (m_tcp >= 0)
            ::close(m_tcp);
        if (m_udp >= 0)
            ::close(m_udp);
        // Marks both sockets as closed, so the destructor does nothing after an explicit close()
        // and can't close a descriptor number that has since been reused.
        m_tcp = m_udp = -1;
    }
    quint16 port = 0;

private:
    int m_tcp = -1;
    int m_udp = -1;
};

/// Points Kerberos at `kdc` for the realm while it lives; the user's ticket stays.
class KdcRedirect
{
public:
    // DNS lookups are off, so the KDC address comes from this file alone. With
    // udp_preference_limit at 1, requests larger than one byte try TCP first. The file lives in
    // m_dir, which must outlast each use of the configuration.
    KdcRedirect(const TestRealm &realm, quint16 kdcPort)
    {
        const QString path = m_dir.path() + QStringLiteral("/krb5.conf");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write krb5.conf");
        const QByteArray name = realm.realm().toLatin1();
        file.write("[libdefaults]\n default_realm = " + name
                   + "\n dns_lookup_kdc = false\n dns_lookup_realm = false\n rdns = false\n"
                     " udp_preference_limit = 1\n[realms]\n "
                   + name + " = {\n  kdc = 127.0.0.1:" + QByteArray::number(kdcPort)
                   + "\n }\n[domain_realm]\n localhost = " + name + "\n");
        file.close();
        // Saved before it is overwritten, so that the destructor can put back the configuration in
        // force until now.
        m_saved = qgetenv("KRB5_CONFIG");
        qputenv("KRB5_CONFIG", QFile::encodeName(path));
    }
    ~KdcRedirect() { qputenv("KRB5_CONFIG", m_saved); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

struct SilentKdcCase
{
    const char *name;
    bool cancel; // cancelled by the caller, or else ended by the connect time-out
};

void PrintTo(const SilentKdcCase &c, std::ostream *out)
{
    *out << c.name;
}

class IntegratedLoginSilentKdc : public IntegratedLogin, public ::testing::WithParamInterface<SilentKdcCase>
{
};

// The service ticket must come from the KDC, which never answers: the window keeps working and
// the connection gives up at its time-out, or at once when cancelled.
TEST_P(IntegratedLoginSilentKdc, NeitherFreezesTheCallerNorOutlivesTheTimeout)
{
    const SilentKdcCase &c = GetParam();
    auto server = startServer(true);
    SilentKdc kdc;
    // Made after the realm is signed in, so only the service ticket has to come from the silent
    // KDC. The optional lets the test end the redirect before its own scope does.
    std::optional<KdcRedirect> redirect(std::in_place, *realm(), kdc.port);

    ConnectionOptions options = integratedOptions(server->port());
    options.connectTimeout = 2;
    Connection connection(options);
    core::CancellationSource cancel;
    // The timer fires only while run() processes events, so a blocked caller would also miss its
    // cancellation.
    if (c.cancel)
        QTimer::singleShot(400, [&cancel] { cancel.cancel(); });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        run(connection.OpenAsync(cancel.token()));
        ADD_FAILURE() << "the connection opened";
    } catch (const core::OperationCancelled &) {
        EXPECT_TRUE(c.cancel);
    } catch (const TdsError &error) {
        EXPECT_FALSE(c.cancel) << error.what();
        EXPECT_EQ(error.kind(), TdsError::Kind::Timeout) << error.what();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "expected a time-out or a cancellation, got: " << error.what();
    }
    const qint64 took = elapsed.elapsed();
    ticker.stop();
    // Cancelling after 400 ms must end the call before 1500 ms, well short of the 2 s time-out, so
    // the two endings can't be confused. The time-out case may take from 1500 to 4000 ms, which
    // leaves room for a slow machine.
    if (c.cancel) {
        EXPECT_LT(took, 1500);
    } else {
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 4000);
    }
    // The event loop ran all along: a frozen thread would have let few ticks through.
    EXPECT_GE(ticks, int(took / 50) / 2) << "over " << took << " ms";
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_TRUE(ofKind(server->requests(), "login").empty());

    // The abandoned call ends once the KDC goes away.
    kdc.close();
    redirect.reset();
    QElapsedTimer drain;
    drain.start();
    // Waits up to 60 s without running the event loop, so the call has to finish on its own
    // thread. Leaving earlier would let it run on into the next test, and running() would count it
    // there.
    while (detail::BackgroundCall::running() > 0 && drain.elapsed() < 60000)
        QThread::msleep(50);
    EXPECT_EQ(detail::BackgroundCall::running(), 0);
}

const SilentKdcCase silentKdcCases[] = {{"TimeOut", false}, {"Cancel", true}};

INSTANTIATE_TEST_SUITE_P(Cases, IntegratedLoginSilentKdc, ::testing::ValuesIn(silentKdcCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
