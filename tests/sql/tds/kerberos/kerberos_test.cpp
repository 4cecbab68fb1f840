// Windows integrated sign-in against a real MIT KDC: our client context (the GSSAPI library
// loaded at run time) with the test acceptor that the TDS test server uses.

#include "sql/tds/detail/gssapi.h"
#include "sql/tds/detail/integratedsignin.h"
#include "tests/sql/tds/kerberos/kerberosacceptor.h"
#include "tests/sql/tds/kerberos/testrealm.h"

#include <gssapi/gssapi.h>
#include <gtest/gtest.h>

#include <cstddef>

#include <functional>
#include <memory>

using vintrell::tds::detail::GssApi;
using vintrell::tds::detail::GssApiError;
using vintrell::tds::detail::GssClientContext;
using vintrell::tds::detail::GssMechanism;
using vintrell::tds::detail::IntegratedSignIn;
namespace gss = vintrell::tds::detail::gss;
using vintrell::tds::testing::KerberosAcceptor;
using vintrell::tds::testing::KerberosAcceptorError;
using vintrell::tds::testing::TestRealm;

namespace {

// Drives the client's GSSAPI context and the login wrapper around it against a real KDC and a test
// acceptor, passing tokens by hand without any TDS connection. The suite set-up makes a realm with
// two services, one of them without a key in the keytab, and `exchange` carries tokens back and
// forth until the client is complete or one side throws. Tests of the wrapper check its order of
// calls: login data, the server's answer, then confirmation. The last group needs no realm: it
// checks library loading, the hand-declared GSSAPI types and constants, and the service
// principal's form.
constexpr quint16 servicePort = 1433;
// Known to the KDC, but its key is not in the acceptor's keytab.
constexpr quint16 keylessPort = 1434;

// Both identifiers are in encoded form, tag and length included, so they can be searched for
// directly in the client's first token.
const QByteArray spnegoOid("\x06\x06\x2b\x06\x01\x05\x05\x02", 8);
const QByteArray kerberosOid("\x06\x09\x2a\x86\x48\x86\xf7\x12\x01\x02\x02", 11);

QString spn(quint16 port)
{
    return GssClientContext::servicePrincipalFor(QStringLiteral("localhost"), port);
}

/// What both sides saw of one sign-in.
struct Exchange
{
    // Kept so that a test can check which mechanism the client really put on the wire.
    QByteArray firstToken;
    // Counts tokens that the server has answered, not calls of the client: a final client step
    // that sends nothing adds no round.
    int rounds = 0;
};

/// Plays the whole exchange between `client` and `server`; `tamper` may change each answer of
/// the server on its way to the client.
Exchange exchange(GssClientContext &client, KerberosAcceptor &server,
                  const std::function<void(QByteArray &)> &tamper = {})
{
    // The client starts with an empty input because there is no answer yet. With Kerberos, step
    // one yields a token, the server answers it (rounds becomes 1), and step two takes the answer,
    // completes and returns nothing, so the loop breaks with rounds at 1.
    Exchange seen;
    QByteArray fromServer;
    while (!client.isComplete()) {
        const QByteArray toServer = client.step(fromServer);
        if (seen.rounds == 0)
            seen.firstToken = toServer;
        if (toServer.isEmpty())
            break;
        fromServer = server.step(toServer);
        if (tamper)
            tamper(fromServer);
        // The sixth answered token throws, so two sides that never finish fail the test instead of
        // hanging it.
        if (++seen.rounds > 5)
            throw std::runtime_error("The exchange does not end.");
    }
    return seen;
}

class KerberosSignIn : public ::testing::Test
{
protected:
    // Both a missing KDC and a failed set-up leave a text and no realm; failedSetUp() alone tells
    // them apart. The services are registered before any test runs, on fixed port numbers that are
    // only part of a name, since nothing listens on them here.
    static void SetUpTestSuite()
    {
        if (TestRealm::findKdc().isEmpty()) {
            setUpProblem() = "krb5kdc is not installed, so no realm can be made for this test.";
            return;
        }
        try {
            realm() = std::make_unique<TestRealm>();
            realm()->addService(spn(servicePort), true);
            realm()->addService(spn(keylessPort), false);
            realm()->signIn();
        } catch (const std::exception &error) {
            realm().reset();
            setUpProblem() = std::string("The test realm could not be made: ") + error.what();
            failedSetUp() = true;
        }
    }
    static void TearDownTestSuite() { realm().reset(); }

    void SetUp() override
    {
        // Must come before the realm check: after a failed set-up the realm is null too, and the
        // test would be skipped instead of failing.
        if (failedSetUp())
            FAIL() << setUpProblem();
        if (!realm())
            GTEST_SKIP() << setUpProblem();
        // Undoes the switch to another cache that an earlier test may have made.
        realm()->useTicketCache(QStringLiteral("ccache"));
        api = GssApi::load();
    }

    // These accessors hold function-local statics, so the parameterized fixtures derived from this
    // class use the same slots as the base.
    static std::unique_ptr<TestRealm> &realm()
    {
        static std::unique_ptr<TestRealm> instance;
        return instance;
    }
    static std::string &setUpProblem()
    {
        static std::string text;
        return text;
    }
    static bool &failedSetUp()
    {
        static bool failed = false;
        return failed;
    }

    std::shared_ptr<const GssApi> api;
};

// --- A user with a ticket signs in ---------------------------------------------------------

class KerberosSignInByMechanism : public KerberosSignIn,
                                  public ::testing::WithParamInterface<GssMechanism>
{
};

// Runs once with SPNEGO and once with plain Kerberos. Both must end the same way for the server;
// the first token shows the difference.
TEST_P(KerberosSignInByMechanism, CompletesAndTheServerSeesTheUser)
{
    GssClientContext client(api, spn(servicePort), GetParam());
    KerberosAcceptor server(realm()->keytabPath());

    const Exchange seen = exchange(client, server);

    EXPECT_TRUE(client.isComplete());
    ASSERT_TRUE(server.isComplete());
    EXPECT_EQ(server.clientPrincipal(), realm()->userPrincipal());
    EXPECT_EQ(server.servicePrincipal(), spn(servicePort) + QLatin1Char('@') + realm()->realm());
    // An initial context token: [APPLICATION 0] holding the mechanism's object identifier.
    ASSERT_GT(seen.firstToken.size(), 2);
    EXPECT_EQ(quint8(seen.firstToken[0]), 0x60);
    const QByteArray oid = GetParam() == GssMechanism::Spnego ? spnegoOid : kerberosOid;
    // The position matters, not just the presence: a SPNEGO token also names Kerberos further in,
    // among the mechanisms it offers. The identifier follows the 0x60 tag and a length field of
    // one to five bytes, so it starts at index 2 at the earliest and 6 at the latest.
    EXPECT_TRUE(seen.firstToken.indexOf(oid) > 0 && seen.firstToken.indexOf(oid) <= 6);
    // Mutual authentication needs the server's answer: at least one full round.
    EXPECT_EQ(seen.rounds, 1);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, KerberosSignInByMechanism,
                         ::testing::Values(GssMechanism::Spnego, GssMechanism::Kerberos),
                         [](const auto &info) {
                             return info.param == GssMechanism::Spnego ? "Spnego" : "Kerberos";
                         });

// --- Sign-ins that must fail, and how ---------------------------------------------------------

struct FailureCase
{
    const char *name;
    // Chooses the service principal and with it the failure: 1433 has a key in the keytab, 1434 is
    // known to the KDC only, and 1 isn't known at all.
    quint16 port;
    const char *ticketCache;          // "ccache" holds the user's ticket, "empty" nothing
    bool tamperWithAnswer;            // flip a byte in the server's answer
    bool serverRefuses;               // the acceptor, not the client, must refuse
    // Compared only when the client is the one to fail; the row refused by the acceptor holds 0
    // here.
    gss::OM_uint32 routineError;      // expected of the client's failure
    const char *statusFragment;       // expected in the message
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class KerberosSignInFailure : public KerberosSignIn,
                              public ::testing::WithParamInterface<FailureCase>
{
};

// The two branches expect different exception types, so a refusal by the wrong side escapes the
// catch block and fails the test. The client must end incomplete, and its context can't be used
// for another try.
TEST_P(KerberosSignInFailure, FailsClearly)
{
    const FailureCase &c = GetParam();
    realm()->useTicketCache(QString::fromLatin1(c.ticketCache));
    GssClientContext client(api, spn(c.port), GssMechanism::Spnego);
    KerberosAcceptor server(realm()->keytabPath());
    std::function<void(QByteArray &)> tamper;
    if (c.tamperWithAnswer) {
        tamper = [](QByteArray &answer) {
            // Inside the lambda this assertion returns from the lambda only: a short answer is
            // passed on unchanged and the test is already marked as failed.
            ASSERT_GT(answer.size(), 20);
            // XOR with a nonzero value is certain to change the byte. It lies near the end, away
            // from the leading tags and lengths, so the answer still parses and the change is
            // caught by the integrity check.
            answer[answer.size() - 8] = char(answer[answer.size() - 8] ^ 0x5a);
        };
    }

    if (c.serverRefuses) {
        try {
            exchange(client, server, tamper);
            FAIL() << "the server accepted the context";
        } catch (const KerberosAcceptorError &error) {
            EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QLatin1String(c.statusFragment)), -1)
                << error.what();
        }
        EXPECT_FALSE(server.isComplete());
        EXPECT_TRUE(server.clientPrincipal().isEmpty());
        return;
    }
    try {
        exchange(client, server, tamper);
        FAIL() << "the client finished the sign-in";
    } catch (const GssApiError &error) {
        const QString message = error.message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Windows integrated sign-in to %1 failed: ")
                                           .arg(spn(c.port))))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QLatin1Char('.'))) << message.toStdString();
        EXPECT_NE(message.indexOf(QLatin1String(c.statusFragment)), -1) << message.toStdString();
        EXPECT_EQ(error.routineError(), c.routineError) << message.toStdString();
    }
    EXPECT_FALSE(client.isComplete());
    // A failed context takes no more tokens.
    EXPECT_THROW(client.step(QByteArray("x")), GssApiError);
}

// Each row breaks one step: no ticket in the cache, a service the KDC can't find, a ticket the
// acceptor has no key for, and an answer changed on its way back. In the third row the KDC still
// issues the ticket, so the client sends a token and the acceptor refuses it.
const FailureCase failureCases[] = {
    {"NoTicket", servicePort, "empty", false, false, gss::NoCredentials,
     "There is no Kerberos ticket for the current user"},
    {"UnknownService", 1, "ccache", false, false, gss::Failure, "not found in Kerberos database"},
    {"ServiceKeyNotAtTheServer", keylessPort, "ccache", false, true, 0, "keytab"},
    {"TamperedServerAnswer", servicePort, "ccache", true, false, gss::Failure,
     "integrity check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KerberosSignInFailure, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty input is valid only for the first step, where it means that no answer has arrived yet.
// On the second step it would mean that the server sent nothing, and mutual authentication can't
// complete without its token.
TEST_F(KerberosSignIn, ServerAnswerWithoutTokenIsRefused)
{
    GssClientContext client(api, spn(servicePort));
    ASSERT_FALSE(client.step(QByteArray()).isEmpty());
    EXPECT_THROW(client.step(QByteArray()), GssApiError);
    EXPECT_FALSE(client.isComplete());
}

// The extra token is refused, yet the context stays complete: a late call must not undo a finished
// sign-in.
TEST_F(KerberosSignIn, FinishedContextTakesNoMoreTokens)
{
    GssClientContext client(api, spn(servicePort));
    KerberosAcceptor server(realm()->keytabPath());
    exchange(client, server);
    ASSERT_TRUE(client.isComplete());
    EXPECT_THROW(client.step(QByteArray("more")), GssApiError);
    EXPECT_TRUE(client.isComplete());
}

// --- The exchange as the login carries it ---------------------------------------------------

TEST_F(KerberosSignIn, LoginCarriesTheTokenAndTheServerAnswerCompletesIt)
{
    IntegratedSignIn signIn(QStringLiteral("localhost"), servicePort);
    KerberosAcceptor server(realm()->keytabPath());

    // The first token must be taken before an answer is passed in; this call is what starts the
    // exchange.
    const QByteArray loginData = signIn.loginData();
    ASSERT_FALSE(loginData.isEmpty());
    const QByteArray serverToken = server.step(loginData);
    ASSERT_TRUE(server.isComplete());
    EXPECT_EQ(server.clientPrincipal(), realm()->userPrincipal());
    // Kerberos needs one round: the last token of the server arrives with LOGINACK and asks
    // for no SSPI message in return.
    ASSERT_FALSE(serverToken.isEmpty());
    // An empty result means that there is nothing more to send, and isComplete() confirms that the
    // server's token was accepted.
    EXPECT_TRUE(signIn.answer(serverToken).isEmpty());
    EXPECT_TRUE(signIn.isComplete());
    EXPECT_NO_THROW(signIn.confirmLoggedIn());
}

TEST_F(KerberosSignIn, LoginAckWithoutTheServersTokenIsRefused)
{
    IntegratedSignIn signIn(QStringLiteral("localhost"), servicePort);
    KerberosAcceptor server(realm()->keytabPath());
    // The server's token is dropped on purpose. The acceptor is complete at this point, but the
    // client has no proof of who answered, so confirming the login must throw.
    server.step(signIn.loginData());
    ASSERT_TRUE(server.isComplete());
    try {
        signIn.confirmLoggedIn();
        FAIL() << "a login acknowledged without the server's proof was taken";
    } catch (const GssApiError &error) {
        EXPECT_NE(error.message().indexOf(QLatin1String("without proving its identity")), -1)
            << error.message().toStdString();
    }
}

// An answer before the login data and a second request for login data are both refused, so one
// object serves one sign-in. The constructor itself throws for a blank host and for a library that
// can't be loaded, with different exception types.
TEST_F(KerberosSignIn, OutOfOrderUseIsRefused)
{
    IntegratedSignIn early(QStringLiteral("localhost"), servicePort);
    EXPECT_THROW(early.answer(QByteArray("token")), GssApiError);

    IntegratedSignIn twice(QStringLiteral("localhost"), servicePort);
    twice.loginData();
    EXPECT_THROW(twice.loginData(), GssApiError);

    EXPECT_THROW(IntegratedSignIn(QStringLiteral(" "), servicePort), vintrell::core::ArgumentError);
    EXPECT_THROW(IntegratedSignIn(QStringLiteral("localhost"), servicePort,
                                  QStringLiteral("libgssapi_vintrell_missing.so.9")),
                 GssApiError);
}

// --- The library is looked for at run time --------------------------------------------------------

struct LibraryCase
{
    const char *name;
    const char *library;
    const char *expected;
};

void PrintTo(const LibraryCase &c, std::ostream *out)
{
    *out << c.name;
}

class GssLibraryLoading : public ::testing::TestWithParam<LibraryCase>
{
};

// Both failures must name the library in quotes and end with advice, because the user reads this
// message.
TEST_P(GssLibraryLoading, MissingPiecesFailWithASentence)
{
    const LibraryCase &c = GetParam();
    try {
        GssApi::load(QString::fromLatin1(c.library));
        FAIL() << "loaded " << c.library;
    } catch (const GssApiError &error) {
        const QString message = error.message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Windows integrated sign-in ")))
            << message.toStdString();
        EXPECT_NE(message.indexOf(QStringLiteral("\"%1\"").arg(QLatin1String(c.library))), -1)
            << message.toStdString();
        EXPECT_NE(message.indexOf(QLatin1String(c.expected)), -1) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("and try again."))) << message.toStdString();
    }
}

// The rows stop at different stages: the first file doesn't exist, so loading fails and the
// loader's own text follows in brackets; the second is a real library that loads but lacks the
// GSSAPI functions, so the lookup of gss_import_name fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, GssLibraryLoading,
    ::testing::Values(LibraryCase{"NoSuchFile", "libgssapi_vintrell_missing.so.9",
                                  "could not be loaded (libgssapi_vintrell_missing.so.9: "},
                      LibraryCase{"NotAGssLibrary", "libz.so.1",
                                  "does not provide gss_import_name"}),
    [](const auto &info) { return std::string(info.param.name); });

// The client declares its few GSSAPI types itself; they must lay out as the library's own.
static_assert(sizeof(gss::BufferDesc) == sizeof(gss_buffer_desc));
// Equal sizes alone would let two swapped members through, and the library would then read a
// length where it expects a pointer.
static_assert(offsetof(gss::BufferDesc, value) == offsetof(gss_buffer_desc, value));
static_assert(sizeof(gss::OidDesc) == sizeof(gss_OID_desc));
static_assert(offsetof(gss::OidDesc, elements) == offsetof(gss_OID_desc, elements));

TEST(GssLibrary, DeclaredConstantsMatchTheSystemHeader)
{
    // ErrorMask joins the two error fields of a major status: with masks of 0xFF shifted by 24 and
    // 16 bits it is 0xFFFF0000. The lower half holds supplementary bits such as ContinueNeeded,
    // which must not count as errors.
    const std::pair<gss::OM_uint32, OM_uint32> cases[] = {
        {gss::Complete, GSS_S_COMPLETE},
        {gss::ContinueNeeded, GSS_S_CONTINUE_NEEDED},
        {gss::NoCredentials, GSS_S_NO_CRED},
        {gss::DefectiveToken, GSS_S_DEFECTIVE_TOKEN},
        {gss::Failure, GSS_S_FAILURE},
        {gss::ErrorMask, GSS_C_CALLING_ERROR_MASK << GSS_C_CALLING_ERROR_OFFSET
                             | GSS_C_ROUTINE_ERROR_MASK << GSS_C_ROUTINE_ERROR_OFFSET},
        {gss::MutualFlag, GSS_C_MUTUAL_FLAG},
        {gss::ReplayFlag, GSS_C_REPLAY_FLAG},
        {gss::SequenceFlag, GSS_C_SEQUENCE_FLAG},
        {gss::OM_uint32(gss::GssCode), GSS_C_GSS_CODE},
        {gss::OM_uint32(gss::MechCode), GSS_C_MECH_CODE},
    };
    for (const auto &[ours, theirs] : cases)
        EXPECT_EQ(ours, theirs);
}

// Compares addresses, so loading by default and loading by the default name must give the same
// object, not just equal ones.
TEST(GssLibrary, LoadsOncePerName)
{
    const auto first = GssApi::load();
    const auto second = GssApi::load(QString::fromLatin1(GssApi::defaultLibraryName()));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first->initSecContext, nullptr);
}

// The host is trimmed before the name is built: "  sql01  " with port 50123 gives
// MSSQLSvc/sql01:50123.
TEST(GssClientContextName, ServicePrincipalAndBlankNames)
{
    const struct
    {
        const char *host;
        quint16 port;
        const char *expected;
    } cases[] = {
        {"db.example.com", 1433, "MSSQLSvc/db.example.com:1433"},
        {"  sql01  ", 50123, "MSSQLSvc/sql01:50123"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GssClientContext::servicePrincipalFor(QLatin1String(c.host), c.port),
                  QLatin1String(c.expected));

    // Loaded outside the loop, so that the exception expected there can only come from the blank
    // service name.
    const auto api = GssApi::load();
    for (const char *blank : {"", "   "})
        EXPECT_THROW(GssClientContext(api, QLatin1String(blank)), vintrell::core::ArgumentError);
}

} // namespace
