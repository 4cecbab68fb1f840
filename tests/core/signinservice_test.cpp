/*
 * Runs the sign-in service against a fake identity service, a secret store in memory and a record
 * file in a temporary folder, and checks what each step returns, stores, requests and logs. The
 * browser is replaced by a hook that follows the authorize address until the redirect reaches the
 * service's own listener; the code is then redeemed at the fake token endpoint. The account ends
 * up in account.json and the tokens in the store under "vintrell". Tests about a remembered
 * account sign in with one service and continue with another over the same record and store, as a
 * later start would. Settings have to be changed before the service is built from them.
 */
#include "core/signinservice.h"

#include "core/authenticationerrors.h"
#include "core/azureclicredential.h"
#include "core/diagnosticcredential.h"
#include "core/signinrequiredexception.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/fakeentra.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

const QString &ClientId = FakeEntra::ClientId;

// Never the keyring or the home folder of the person running the tests.
const auto *const g_session = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

// A path that cannot be examined gives 0xFFFF, which no real mode can equal, so a missing file
// fails the comparison.
unsigned modeOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

// Holds what the services of one test share. The settings carry a plain pointer to the network
// client, which the fixture owns; services and credentials are locals of the test body and so end
// before it.
class SignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApp();
        // Created here and not with the fixture, because a network client needs the application,
        // which EnsureApp() provides first.
        network = std::make_unique<QNetworkAccessManager>();
        // Only the path is set. Its folder does not exist until a sign-in or WriteRecord makes it,
        // which lets tests check how the service creates it.
        recordPath = m_folder.path() + QStringLiteral("/Vintrell/account.json");
        settings.authorityHost = entra.server.Base();
        settings.managementEndpoint = QUrl(QStringLiteral("https://management.example"));
        settings.clientId = ClientId;
        settings.ssl = TestPki::Instance().Trusting();
        settings.network = network.get();
        settings.browserTimeout = std::chrono::milliseconds(10'000);
        // Follows the authorize address as a browser would: the identity service's redirect
        // leads to the loopback listener.
        settings.openBrowser = [this](const QUrl &address) {
            // Counted so that tests can prove a silent path stayed silent. The result tells the
            // service that a browser was opened; with false the sign-in fails, as the test of the
            // unanswered browser shows.
            ++browserOpened;
            FollowLikeBrowser(network.get(), address);
            return true;
        };
    }

    // Builds a new service on each call, so nothing but the record and the store links two of
    // them. Without allowInteractive, a missing record makes GetCredentialAsync throw; with it,
    // the browser opens.
    std::unique_ptr<SignInService> Service(bool allowInteractive = false)
    {
        return std::make_unique<SignInService>(recordPath, allowInteractive, store, settings);
    }

    // Writes the bytes unchecked, so that a test can plant a malformed record, and makes the
    // folder first because SetUp does not.
    void WriteRecord(const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(recordPath).path());
        QFile file(recordPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Lists every ordinary file beside the record, so a temporary file left over from writing it
    // would show. A missing folder gives an empty list.
    QStringList FolderEntries() const { return QDir(QFileInfo(recordPath).path()).entryList(QDir::Files); }

    FakeEntra entra;
    std::unique_ptr<QNetworkAccessManager> network;
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    AzureSettings settings;
    QString recordPath;
    int browserOpened = 0;

private:
    QTemporaryDir m_folder;
};

TEST_F(SignInTest, SignedOutNeedsASignIn)
{
    LogCapture log;
    auto service = Service();
    try {
        Await(service->GetCredentialAsync(false, {}));
        FAIL() << "no failure";
    } catch (const SignInRequiredException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Sign in to Vintrell first."));
        // Being signed out is a state of its own, not the result of another failure, so there is
        // no cause to carry.
        EXPECT_FALSE(error.inner());
    }
    EXPECT_EQ(log.Entries(QStringLiteral("SignIn")),
              QStringList{QStringLiteral("No remembered browser sign-in, so sign in is needed.")});
    // Asking for the account while signed out gives no value and does not throw, and SignOut
    // answers false when there was nothing to forget.
    EXPECT_FALSE(Await(service->GetAccountAsync({})).has_value());
    EXPECT_FALSE(service->SignOut());
    EXPECT_EQ(browserOpened, 0);
}

TEST_F(SignInTest, MalformedRecordCountsAsSignedOut)
{
    // No JSON at all, an object without the account's fields, JSON that is no object, and an empty
    // file.
    for (const QByteArray &content : {QByteArray("not json"), QByteArray("{}"), QByteArray("[1,2]"), QByteArray()}) {
        WriteRecord(content);
        auto service = Service();
        EXPECT_FALSE(Await(service->GetAccountAsync({})).has_value()) << content.toStdString();
        EXPECT_THROW(Await(service->GetCredentialAsync(false, {})), SignInRequiredException) << content.toStdString();
    }
}

TEST_F(SignInTest, UnreadableRecordFails)
{
    // Makes a folder where the record belongs. It exists but cannot be read as a file, whatever
    // the user's rights are, and that must be reported instead of passing for "no account".
    QDir().mkpath(recordPath);
    auto service = Service();
    EXPECT_THROW(Await(service->GetAccountAsync({})), Error);
    EXPECT_THROW(Await(service->GetCredentialAsync(false, {})), Error);
}

TEST_F(SignInTest, CommandLineCredentialIgnoresTheRecord)
{
    for (const bool withRecord : {false, true}) {
        if (withRecord)
            WriteRecord("not even json");
        const QByteArray before = withRecord ? QByteArray("not even json") : QByteArray();
        // The service is a temporary that ends with this statement, so the credential must work
        // without it.
        auto credential = Await(Service()->GetCredentialAsync(true, {}));
        // The credential handed out is a wrapper with a label for the log; the one that does the
        // work lies inside it.
        auto logged = std::dynamic_pointer_cast<DiagnosticCredential>(credential);
        ASSERT_TRUE(logged);
        EXPECT_EQ(logged->Label(), QStringLiteral("az login"));
        EXPECT_TRUE(std::dynamic_pointer_cast<AzureCliCredential>(logged->Inner()));
        // The choice of the command line neither creates a record nor removes one, and the
        // malformed content shows that it is not parsed either.
        EXPECT_EQ(QFile::exists(recordPath), withRecord);
        if (withRecord) {
            EXPECT_EQ(ReadText(recordPath).toUtf8(), before);
        }
    }
}

TEST_F(SignInTest, BrowserSignInRemembersTheAccountAndGivesSilentTokens)
{
    LogCapture log;
    auto service = Service();
    const SignInAccount account = Await(service->SignInAsync({}));
    EXPECT_EQ(account, (SignInAccount{QStringLiteral("ada@contoso.example"), entra.homeTenant}));
    EXPECT_EQ(browserOpened, 1);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("account.json")});
    EXPECT_EQ(Await(service->GetAccountAsync({})), account);
    // The sign-in asks for the management endpoint's default scope, the identity scopes that name
    // the account, and offline_access, which is what brings a refresh token.
    EXPECT_EQ(entra.authorizeQuery.queryItemValue("scope", QUrl::FullyDecoded),
              QStringLiteral("https://management.example/.default openid profile offline_access"));
    // The code is redeemed at "organizations", since the home tenant is known only from the
    // answer. Later token requests go to that tenant.
    EXPECT_EQ(entra.tokenTenants, QStringList{QStringLiteral("organizations")});
    EXPECT_EQ(log.Entries(QStringLiteral("SignIn")),
              QStringList({QStringLiteral("Opening the browser to sign in."),
                           QStringLiteral("Signed in, in tenant ") + entra.homeTenant + QLatin1Char('.')}));
    // The fake's refresh tokens begin with "rt-", so this shows that the record file holds none;
    // they belong in the secret store.
    EXPECT_FALSE(ReadText(recordPath).contains(QStringLiteral("rt-")));
    EXPECT_TRUE(store->secrets.contains(QStringLiteral("vintrell")));

    // A later start: the remembered account gives tokens without the browser.
    auto later = Service();
    auto credential = Await(later->GetCredentialAsync(false, {}));
    auto logged = std::dynamic_pointer_cast<DiagnosticCredential>(credential);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->Label(), QStringLiteral("the browser sign-in"));
    const QString sql = QStringLiteral("https://database.windows.net/.default");
    const AccessToken first = Await(credential->GetTokenAsync({{sql}, QString(), {}}, {}));
    // The fake numbers its access tokens. The sign-in took the first, so the first request for the
    // SQL scope gets at-2. The repeated request is served from the cache and the count stays at 2.
    EXPECT_EQ(first.token, QStringLiteral("at-2"));
    EXPECT_EQ(entra.tokenTenants.last(), entra.homeTenant);
    EXPECT_EQ(entra.refreshScopes.last(), sql + QStringLiteral(" offline_access"));
    const AccessToken again = Await(credential->GetTokenAsync({{sql}, QString(), {}}, {}));
    EXPECT_EQ(again.token, first.token) << "an unexpired token comes from the cache";
    EXPECT_EQ(entra.issued, 2);
    // The same scope in another tenant is not answered from the cache: it takes a new token, at-3,
    // from that tenant's endpoint.
    const AccessToken other = Await(credential->GetTokenAsync({{sql}, QStringLiteral("fabrikam.example"), {}}, {}));
    EXPECT_EQ(other.token, QStringLiteral("at-3"));
    EXPECT_EQ(entra.tokenTenants.last(), QStringLiteral("fabrikam.example"));
    EXPECT_EQ(browserOpened, 1);
    // Neither an access token nor the user name may appear in the log. The tenant may, as the
    // expected entry above shows.
    EXPECT_FALSE(log.Entries().join('\n').contains(QStringLiteral("at-")));
    EXPECT_FALSE(log.Entries().join('\n').contains(QStringLiteral("ada@")));
}

// The first sign-in may create the app-data folder: folder and record are the user's alone
// under any umask, and so is the folder the default record path lies in.
TEST_F(SignInTest, RecordAndFolderArePrivateUnderAnyUmask)
{
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        SCOPED_TRACE(mask);
        // The folder has to go before each round, because the test is about the modes given at
        // creation.
        QDir(QFileInfo(recordPath).path()).removeRecursively();
        // The umask belongs to the whole process, so it is changed for the sign-in alone. With
        // 000, plain creation would give 0777 and 0666, with 022 it would give 0755 and 0644, so
        // neither mask can produce the expected modes by itself.
        const mode_t before = ::umask(mask);
        Await(Service()->SignInAsync({}));
        ::umask(before);
        EXPECT_EQ(modeOf(QFileInfo(recordPath).path()), 0700u);
        EXPECT_EQ(modeOf(recordPath), 0600u);
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("account.json")});
    }
}

TEST_F(SignInTest, BlankTenantIsLoggedAsTheHomeTenant)
{
    entra.homeTenant.clear();
    LogCapture log;
    Await(Service()->SignInAsync({}));
    // The second entry, after the one about opening the browser. With too few entries value(1)
    // gives an empty text, which fails the comparison without an index error.
    EXPECT_EQ(log.Entries(QStringLiteral("SignIn")).value(1), QStringLiteral("Signed in, in the home tenant."));
}

TEST_F(SignInTest, RefusedRefreshAsksForAnInteractiveSignIn)
{
    Await(Service()->SignInAsync({}));
    // Changes the token the fake accepts, so the one kept by the sign-in is now refused.
    entra.refreshToken = QStringLiteral("revoked");
    LogCapture log;
    // The credential is still given out, since no token is requested at this point. The refusal
    // comes with the first GetTokenAsync.
    auto credential = Await(Service()->GetCredentialAsync(false, {}));
    EXPECT_THROW(Await(credential->GetTokenAsync({{QStringLiteral("x/.default")}, QString(), {}}, {})),
                 AuthenticationRequiredException);
    EXPECT_EQ(log.Entries(QStringLiteral("Token")).size(), 1);
    EXPECT_EQ(browserOpened, 1) << "a silent request never opens the browser";
}

TEST_F(SignInTest, LockedKeyringFailsTheSignInWithoutARecord)
{
    // The browser part succeeds, but the token cannot be kept. The caller gets the secure store's
    // failure, with the authentication failure inside it.
    store->failWrites = true;
    try {
        Await(Service()->SignInAsync({}));
        FAIL() << "no failure";
    } catch (const SecureStoreUnavailableException &error) {
        ASSERT_TRUE(error.inner());
        try {
            std::rethrow_exception(error.inner());
        } catch (const AuthenticationFailedException &inner) {
            SUCCEED();
        } catch (...) {
            ADD_FAILURE() << "the inner failure is not the authentication failure";
        }
    }
    // A record without its refresh token would name an account that cannot get tokens silently, so
    // a sign-in whose token was not kept must leave no record.
    EXPECT_FALSE(QFile::exists(recordPath));
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(SignInTest, FailedBrowserStepsLeaveNoRecord)
{
    const QString mismatch = QStringLiteral("The browser's sign-in answer did not match this sign-in, so it was refused.");
    const QString wrongToken = QStringLiteral("The sign-in answer did not name the account as expected, so it was refused.");
    const struct
    {
        const char *name;
        // Points to the switch of the fake that spoils this one step; it is turned on for the
        // case's own server only.
        bool FakeEntra::*flag;
        QString message;
        bool redeemed; // whether the code reached the token endpoint
    } cases[] = {
        {"denied", &FakeEntra::denyInBrowser, QStringLiteral("The sign-in was cancelled in the browser."), false},
        {"forged state", &FakeEntra::wrongState, mismatch, false},
        {"no state", &FakeEntra::omitState, mismatch, false},
        {"no code", &FakeEntra::omitCode, QStringLiteral("The browser's sign-in answer carried no code."), false},
        {"wrong nonce", &FakeEntra::wrongNonce, wrongToken, true},
        {"wrong audience", &FakeEntra::wrongAudience, wrongToken, true},
    };
    // The first four cases fail on the browser's answer, before the code is used. Nonce and
    // audience are claims of the ID token, which arrives only with the token endpoint's answer, so
    // those two fail after the code was redeemed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so that the switches do not add up and the list of token
        // requests starts empty. The settings must then point to its address.
        FakeEntra fresh;
        settings.authorityHost = fresh.server.Base();
        fresh.*c.flag = true;
        try {
            Await(Service()->SignInAsync({}));
            ADD_FAILURE() << "no failure";
        } catch (const AuthenticationFailedException &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_FALSE(QFile::exists(recordPath));
        EXPECT_EQ(fresh.tokenTenants.isEmpty(), !c.redeemed);
        EXPECT_FALSE(store->secrets.contains(QStringLiteral("vintrell"))) << "no token was kept";
    }
}

TEST_F(SignInTest, TokenEndpointRedirectIsNeverFollowed)
{
    // This server would answer with a token, so following the redirect would show up as a request
    // here. The token request carries the sign-in code, which must not travel on to another host.
    FakeHttpsServer elsewhere(QStringLiteral("localhost"));
    elsewhere.handler = [](const FakeRequest &) { return FakeResponse::Json("{\"access_token\":\"x\"}"); };
    entra.redirectTokenTo = elsewhere.Base();
    EXPECT_THROW(Await(Service()->SignInAsync({})), AuthenticationFailedException);
    EXPECT_TRUE(elsewhere.requests.isEmpty());
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(SignInTest, SignOutForgetsTheAccountAndItsTokens)
{
    Await(Service()->SignInAsync({}));
    // Stands for a secret of another part of the program in the same store. Signing out may remove
    // only the entry "vintrell".
    store->secrets.insert(QStringLiteral("sql:server|sa"), QStringLiteral("kept"));
    auto service = Service();
    EXPECT_TRUE(service->SignOut());
    EXPECT_FALSE(QFile::exists(recordPath));
    EXPECT_FALSE(store->secrets.contains(QStringLiteral("vintrell")));
    EXPECT_TRUE(store->secrets.contains(QStringLiteral("sql:server|sa")));
    // The second call finds nothing left to forget and says so.
    EXPECT_FALSE(service->SignOut());
    EXPECT_FALSE(Await(service->GetAccountAsync({})).has_value());
}

TEST_F(SignInTest, InteractiveServiceSignsInWhenAskedForACredential)
{
    auto credential = Await(Service(true)->GetCredentialAsync(false, {}));
    EXPECT_EQ(browserOpened, 1);
    EXPECT_TRUE(QFile::exists(recordPath));
    // The sign-in used the fake's first token, so this scope gets the second.
    EXPECT_EQ(Await(credential->GetTokenAsync({{QStringLiteral("s/.default")}, QString(), {}}, {})).token,
              QStringLiteral("at-2"));
}

TEST_F(SignInTest, UnsafeTenantNeverReachesTheTokenEndpoint)
{
    Await(Service()->SignInAsync({}));
    // Counted before the credential is requested, so the final comparison also shows that handing
    // one out sends nothing to the identity service.
    const int before = entra.server.requests.size();
    auto credential = Await(Service()->GetCredentialAsync(false, {}));
    // The tenant becomes part of the token endpoint's address. Shell characters, a parent path and
    // a slash must each be refused as an argument before any request is made.
    for (const QString &tenant : {QStringLiteral("x; touch p"), QStringLiteral("../x"), QStringLiteral("a/b")})
        EXPECT_THROW(Await(credential->GetTokenAsync({{QStringLiteral("s/.default")}, tenant, {}}, {})), ArgumentError);
    EXPECT_EQ(entra.server.requests.size(), before);
}

TEST_F(SignInTest, BrowserThatNeverAnswersIsCancelledOrTimesOut)
{
    // Claims that the browser was opened but follows nothing, so no answer reaches the listener
    // and only the 400 ms limit ends the wait.
    settings.openBrowser = [](const QUrl &) { return true; };
    settings.browserTimeout = std::chrono::milliseconds(400);
    try {
        Await(Service()->SignInAsync({}));
        ADD_FAILURE() << "no failure";
    } catch (const AuthenticationFailedException &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The browser sign-in did not finish in time. Sign in again when you are ready."));
    }
    // Long enough that the timeout cannot be what ends the second attempt. The cancellation comes
    // after 200 ms, and finishing within 5 seconds shows that it stopped the wait.
    settings.browserTimeout = std::chrono::milliseconds(30'000);
    CancellationSource source;
    QTimer::singleShot(200, [&] { source.cancel(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(Await(Service()->SignInAsync(source.token())), OperationCancelled);
    EXPECT_LT(timer.elapsed(), 5000);
    // With false from the hook there is nothing to wait for, and the sign-in fails with a message
    // of its own.
    settings.openBrowser = [](const QUrl &) { return false; };
    try {
        Await(Service()->SignInAsync({}));
        ADD_FAILURE() << "no failure";
    } catch (const AuthenticationFailedException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not open the browser to sign in."));
    }
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(SignInTest, TokenCacheLivesInTheKeyring)
{
    // This test uses the real store instead of the one in memory, so the private keyring must be
    // there before anything is written.
    ASSERT_NE(PrivateSessionEnvironment::Keyring(), nullptr);
    QTemporaryDir marker;
    auto keyring = std::make_shared<OsSecretStore>(marker.path());
    Await(SignInService(recordPath, false, keyring, settings).SignInAsync({}));
    EXPECT_TRUE(keyring->Get(QStringLiteral("vintrell")).has_value());
    EXPECT_FALSE(ReadText(recordPath).contains(QStringLiteral("rt-")));

    // Another instance over the same keyring item finds the refresh token.
    SignInService later(recordPath, false, std::make_shared<OsSecretStore>(marker.path()), settings);
    auto credential = Await(later.GetCredentialAsync(false, {}));
    EXPECT_EQ(Await(credential->GetTokenAsync({{QStringLiteral("s/.default")}, QString(), {}}, {})).token,
              QStringLiteral("at-2"));
    EXPECT_TRUE(later.SignOut());
    // Read through the first store object, so the removal made by the other instance must have
    // reached the keyring item itself.
    EXPECT_FALSE(keyring->Get(QStringLiteral("vintrell")).has_value());
}

TEST(SignInAccountValue, EqualityIsOrdinalAndTextFormIsFixed)
{
    const SignInAccount a{QStringLiteral("ada@contoso.example"), QStringLiteral("t1")};
    EXPECT_EQ(a, (SignInAccount{QStringLiteral("ada@contoso.example"), QStringLiteral("t1")}));
    // Equal accounts must have equal hashes, or a QHash or QSet would fail to find an entry that
    // is there.
    EXPECT_EQ(qHash(a), qHash(SignInAccount{QStringLiteral("ada@contoso.example"), QStringLiteral("t1")}));
    EXPECT_FALSE(a == (SignInAccount{QStringLiteral("Ada@contoso.example"), QStringLiteral("t1")}));
    EXPECT_FALSE(a == (SignInAccount{QStringLiteral("ada@contoso.example"), QStringLiteral("T1")}));
    EXPECT_EQ(a.ToString(), QStringLiteral("SignInAccount { UserName = ada@contoso.example, TenantId = t1 }"));
    // Empty fields are left blank but their labels stay, which is why two spaces stand before the
    // closing brace.
    EXPECT_EQ(SignInAccount{}.ToString(), QStringLiteral("SignInAccount { UserName = , TenantId =  }"));
}

} // namespace
