// A connection with integrated security signs in to the test server through a real KDC: the
// first token in LOGIN7, the server's answer (0xED) with LOGINACK, and the failures a user meets.

#include "sql/tds/detail/gssapi.h"
#include "tests/tds/kerberos/testrealm.h"
#include "tests/tds/tdstestsupport.h"

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using vintrell::tds::detail::GssApiError;
using vintrell::tds::detail::GssClientContext;

namespace {

// The realm is made once for a suite and shared by its tests, while each test starts its own
// server and registers that server's service principal in the realm.
class IntegratedLogin : public ::testing::Test
{
protected:
    // Leaves one of three states for SetUp to read: a realm, no realm and no problem when there is
    // no KDC, or no realm and the error's text.
    static void SetUpTestSuite()
    {
        if (TestRealm::findKdc().isEmpty())
            return;
        try {
            realm() = std::make_unique<TestRealm>();
            realm()->signIn();
        } catch (const std::exception &error) {
            // signIn can throw after the realm was assigned, so the half-ready realm is dropped
            // here.
            realm().reset();
            problem() = error.what();
        }
    }
    static void TearDownTestSuite() { realm().reset(); }

    void SetUp() override
    {
        // Tested before the realm, which is null in this case too; the other way round, a broken
        // realm would be reported as a skipped test.
        if (!problem().empty())
            FAIL() << "The test realm could not be made: " << problem();
        if (!realm())
            GTEST_SKIP() << "krb5kdc is not installed, so no realm can be made for this test.";
        // Puts back the signed-in user's tickets, since an earlier test may have switched to
        // another cache.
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

    // Takes the port as an argument because it is known only once the server runs. The CA is the
    // one from certificates(), which also supplies the server's certificate.
    static ConnectionOptions integratedOptions(quint16 port)
    {
        ConnectionOptions o;
        o.dataSource = QStringLiteral("localhost,%1").arg(port);
        o.trustedCaPem = certificates().caPem;
        o.connectTimeout = 10;
        o.integratedSecurity = true;
        return o;
    }

    // A static inside a function is made on first use and is one object for this fixture and those
    // derived from it.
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

// Returns copies in the order they were recorded, so the result does not depend on the list passed
// in.
std::vector<testserver::RecordedRequest> ofKind(const std::vector<testserver::RecordedRequest> &all,
                                                const char *kind)
{
    std::vector<testserver::RecordedRequest> found;
    for (const auto &r : all)
        if (r.kind == QLatin1String(kind))
            found.push_back(r);
    return found;
}

// The order matters: the principal is computed from the port of the started server, and the KDC
// must know it before the client asks for a ticket.
TEST_F(IntegratedLogin, TicketSignsInAndTheServerKnowsTheUser)
{
    auto server = startServer(true);
    const QString spn = GssClientContext::servicePrincipalFor(QStringLiteral("localhost"), server->port());
    realm()->addService(spn, true);

    Connection connection(integratedOptions(server->port()));
    run(connection.OpenAsync());
    EXPECT_TRUE(connection.IsOpen());

    const auto requests = server->requests();
    const auto logins = ofKind(requests, "login");
    // Ends the test unless there is exactly one, as the lines below index the first element.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].text.isEmpty()) << "no user name travels with Windows sign-in";
    EXPECT_TRUE(logins[0].encrypted);
    const auto sspi = ofKind(requests, "sspi");
    ASSERT_EQ(sspi.size(), 1u);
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
    // Needs only to occur somewhere in the message.
    const char *expectedText;
    bool loginReachesServer;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter, as the Test base already comes through
// IntegratedLogin. The inherited suite setup runs for this suite as well and makes it a realm of
// its own.
class IntegratedLoginFailure : public IntegratedLogin, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(IntegratedLoginFailure, FailsClearly)
{
    const FailureCase &c = GetParam();
    nlohmann::ordered_json fixture = nlohmann::ordered_json::object();
    if (c.serverWithholdsAnswer)
        fixture["login"]["withholdSspiAnswer"] = true;
    auto server = startServer(true, fixture);
    const QString spn = GssClientContext::servicePrincipalFor(QStringLiteral("localhost"), server->port());
    // With the key withheld from the keytab, the KDC still issues a ticket, but the server cannot
    // accept it.
    if (c.serviceKnownToKdc)
        realm()->addService(spn, c.serviceKeyAtServer);
    // Overrides the cache chosen in SetUp, so it has to come before the connection is opened.
    realm()->useTicketCache(QString::fromLatin1(c.ticketCache));

    Connection connection(integratedOptions(server->port()));
    QString message;
    try {
        run(connection.OpenAsync());
        // FAIL records the failure and returns from the test, so the checks after the handlers are
        // not reached.
        FAIL() << "the connection opened";
    } catch (const TdsError &error) {
        EXPECT_TRUE(c.expectServerError) << error.what();
        EXPECT_EQ(error.kind(), TdsError::Kind::Server);
        EXPECT_EQ(error.serverNumber(), 18456);
        message = error.message();
    } catch (const GssApiError &error) {
        // The type of the exception tells which side refused: a TdsError carries the server's
        // answer, a GssApiError comes from the client's own Kerberos step.
        EXPECT_FALSE(c.expectServerError) << error.what();
        message = error.message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Windows integrated sign-in to %1 failed: ").arg(spn)))
            << message.toStdString();
    }
    EXPECT_NE(message.indexOf(QLatin1String(c.expectedText)), -1) << message.toStdString();
    EXPECT_FALSE(connection.IsOpen());
    // A client that gets no ticket stops before it sends LOGIN7, so the server has recorded no
    // login; in the other cases it has recorded one.
    EXPECT_EQ(ofKind(server->requests(), "login").size(), c.loginReachesServer ? 1u : 0u);
}

const FailureCase failureCases[] = {
    {"NoTicket", "empty", true, true, false, false, "There is no Kerberos ticket for the current user", false},
    {"ServiceUnknownToKdc", "ccache", false, false, false, false, "not found in Kerberos database", false},
    {"ServiceKeyNotAtServer", "ccache", true, false, false, true, "Login failed", true},
    {"ServerDoesNotProveItself", "ccache", true, true, true, false, "without proving its identity", true},
};

// The case's name becomes the end of the test's name, as in
// Cases/IntegratedLoginFailure.FailsClearly/NoTicket, so it must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(Cases, IntegratedLoginFailure, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The service is registered with the KDC, so the client does get its token and the refusal comes
// from the server, which has no keytab. The token is recorded once, with no user name beside it.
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

} // namespace
