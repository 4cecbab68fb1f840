// The SQL service against our TDS test server (SQL logins, Entra tokens, refusals, the
// connection test, the database lists, the backup) and the Azure list against an HTTPS fake of
// Resource Graph. Passwords live in a private keyring of this program, with a temporary home.

#include "core/cancellation.h"
#include "core/invalidoperationerror.h"
#include "sql/sqlbackup.h"
#include "sql/sqlservice.h"
#include "sql/tds/error.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::sql;
using vintrell::testing::Await;
using vintrell::testing::LogCapture;
using vintrell::testing::TestPki;
using json = nlohmann::ordered_json;

namespace {

// Never the keyring or the home folder of the person running the tests.
const auto *const g_session = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

// The fake server finds an answer by statement text and the tests compare the recorded batch with
// this string, so any change to the service's wording, spacing included, has to be repeated here.
const QString TestStatement = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS "
    "nvarchar(128)), SUSER_SNAME(), DB_NAME()");
// Both filters matter to the text match: database_id > 4 and the name list leave out the system
// databases, and state = 0 keeps those that are online.
const QString DatabasesStatement = QStringLiteral(
    "SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name NOT IN (N'master', N'tempdb', "
    "N'model', N'msdb') ORDER BY name");
// Unlike the two statements above, this one ends in a semicolon, and the key must keep it to
// match.
const QString FolderStatement =
    QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));");

// Adds the first 12 hex digits of a random UUID to the prefix. Id128 prints no braces or dashes,
// so the result is plain text, and a log that contains it cannot do so by chance.
QString fresh(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Stands in for the Entra sign-in: it hands out whatever token holds at the time of the call and
// keeps each request's context. A test can therefore change the token after the service has been
// built.
class FakeCredential : public core::TokenCredential
{
public:
    QCoro::Task<core::AccessToken> GetTokenAsync(core::TokenRequestContext context, core::CancellationToken) override
    {
        // Recorded before the answer, so a test can count the token requests as well as read their
        // scopes and tenant.
        asked.push_back(context);
        // An hour of validity keeps the token from expiring while a test runs.
        co_return core::AccessToken{token, QDateTime::currentDateTimeUtc().addSecs(3600)};
    }

    QString token;
    std::vector<core::TokenRequestContext> asked;
};

// Describes one result column for a fixture. The default type is the one the connection test's
// casts use; the backup folder needs nvarchar(4000) and passes it.
json column(const char *name, const char *type = "nvarchar(128)")
{
    return json{{"name", name}, {"type", type}};
}

// Gives each test its own server, login, token and password cache. Tests store a password
// themselves when they need one, because several of them check what happens without it.
class SqlServiceTest : public ::testing::Test
{
protected:
    // The order counts: the random names come first because the settings and baseFixture() read
    // them, and the address is known only once the server has started.
    void SetUp() override
    {
        vintrell::testing::EnsureApp();
        userName = fresh("login_");
        password = fresh("pw-");
        token = fresh("token-");
        const TestPki &pki = TestPki::Instance();
        tds::testserver::TestServer::Settings settings;
        settings.certificatePem = pki.server.toPem();
        settings.privateKeyPem = pki.serverKey.toPem();
        settings.userName = userName;
        settings.password = password;
        // Takes the token as it is now, so the server accepts exactly what the credential is given
        // further down.
        settings.fixture = baseFixture();
        server = std::make_unique<tds::testserver::TestServer>(settings);
        address = QStringLiteral("127.0.0.1,") + QString::number(server->start());
        credential = std::make_shared<FakeCredential>();
        credential->token = token;
        // Backed by the real secret store class, which talks to the private keyring set up for
        // this program.
        passwords = std::make_shared<SqlPasswords>(std::make_shared<core::OsSecretStore>());
        // Most targets here leave certificate trust off, so the service has to be told about the
        // test CA for the encrypted login to succeed.
        serviceSettings.trustedCaPem = pki.ca.toPem();
    }

    // Clears what a test may have stored for this address, including a password remembered in the
    // keyring, which would otherwise outlive the fixture. A test that uses another address must
    // forget that one itself.
    void TearDown() override
    {
        passwords->Forget(address, userName);
        server->stop();
    }

    // The starting state of the server: one accepted token and no answers to statements. It reads
    // the token member, not the credential, so changing credential->token makes the server refuse
    // the sign-in.
    json baseFixture() const
    {
        json fixture;
        // The tenant is the last path segment of the authority, and the resource ends in a slash;
        // the Entra test checks how both are turned into a token request.
        fixture["fedauth"] = {{"token", token.toStdString()},
                              {"authority", "https://login.microsoftonline.com/" + tenant.toStdString() + "/"},
                              {"resource", "https://database.windows.net/"}};
        fixture["queries"] = json::array();
        return fixture;
    }

    // Adds one answer to the current fixture by reading it, appending and setting it again, so
    // earlier answers stay. Loops that answer the same statement twice reset to baseFixture()
    // first, or both entries would be present.
    void answer(const QString &text, json results)
    {
        json fixture = server->fixture();
        fixture["queries"].push_back({{"text", text.toStdString()}, {"results", std::move(results)}});
        server->setFixture(fixture);
    }

    // Each service shares the fixture's password cache, so a password set by the test is found by
    // the service, and one the service forgets is gone for the test too.
    SqlService service(std::shared_ptr<core::TokenCredential> with) const
    {
        return SqlService(std::move(with), passwords, serviceSettings);
    }

    // The usual target, with certificate trust off. It carries no password: unless the test has
    // called passwords->Set for this address and user, opening it ends in
    // SqlPasswordRequiredException.
    SqlTarget login(QString database = QStringLiteral("Sales")) const
    {
        return SqlTarget(address, std::move(database), SqlSignIn::SqlLogin, false, userName);
    }

    // Copies the matching requests in the order the server recorded them. The tests ask for
    // "login", "fedauth", "batch" and "rpc".
    std::vector<tds::testserver::RecordedRequest> requestsOf(const QString &kind) const
    {
        std::vector<tds::testserver::RecordedRequest> found;
        for (const auto &request : server->requests())
            if (request.kind == kind)
                found.push_back(request);
        return found;
    }

    QString userName, password, token;
    // Has to come back as the tenantId of the token request, since the server's authority ends in
    // it.
    QString tenant = QStringLiteral("3f1c2d4e-0000-4000-8000-00000000abcd");
    // Serves both as the target's server and as part of the password's key, so the two agree.
    QString address;
    std::unique_ptr<tds::testserver::TestServer> server;
    std::shared_ptr<FakeCredential> credential;
    std::shared_ptr<SqlPasswords> passwords;
    SqlServiceSettings serviceSettings;
};

// "Opened <description> in <n> ms, SQL Server <version>".
void expectOpenedLine(const QStringList &lines, const QString &description, const QString &version)
{
    // In a helper, ASSERT_EQ leaves only the helper and the calling test goes on. It still
    // protects first() below from an empty list.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    // Description and version contain dots, so both are escaped and match literally; only the
    // milliseconds may vary. The anchors make any extra text in the line a failure.
    const QRegularExpression pattern(QStringLiteral("^Opened ") + QRegularExpression::escape(description)
                                     + QStringLiteral(" in \\d+ ms, SQL Server ")
                                     + QRegularExpression::escape(version) + QStringLiteral("$"));
    EXPECT_TRUE(pattern.match(lines.first()).hasMatch()) << lines.first().toStdString();
}

} // namespace

// The password is stored under the upper-case name while the target has the lower-case one inside
// spaces, so the login works only if the lookup ignores both differences.
TEST_F(SqlServiceTest, OpensWithASqlLoginFromTheCacheTrimmedAndLogsTheTargetAsTyped)
{
    // The cache's key ignores case and surrounding spaces.
    passwords->Set(address, userName.toUpper(), password, false);
    const SqlTarget target(QStringLiteral("  ") + address + QStringLiteral(" "), QStringLiteral(" Sales "),
                           SqlSignIn::SqlLogin, false, QStringLiteral(" ") + userName + QStringLiteral(" "));
    LogCapture log;
    // No credential at all: a SQL login must open without an Entra sign-in.
    SqlService sql = service(nullptr);
    std::unique_ptr<tds::Connection> connection = Await(sql.OpenAsync(target, {}));
    ASSERT_TRUE(connection->IsOpen());
    EXPECT_EQ(connection->Database(), QStringLiteral("Sales"));

    const auto logins = requestsOf(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1u);
    // The server accepts exactly one login and password: the trimmed name and the cached password.
    EXPECT_EQ(logins[0].text, userName);
    // The detail begins with the database and the application name, so this shows that the
    // database was trimmed before it was sent.
    EXPECT_TRUE(logins[0].detail.startsWith(QStringLiteral("Sales|Vintrell|"))) << logins[0].detail.toStdString();
    EXPECT_TRUE(logins[0].encrypted);

    const QStringList lines = log.Entries(QStringLiteral("Sql"));
    // The log keeps the typed spaces: " Sales " followed by " on " and then two spaces before the
    // address gives three spaces after "on", while the login above was trimmed.
    expectOpenedLine(lines, QStringLiteral(" Sales  on   ") + address + QStringLiteral("  with a SQL login"),
                     connection->ServerVersion());
    EXPECT_FALSE(lines.join(u'\n').contains(password));
    // Compared without case because the name was stored in upper case and typed in lower case;
    // neither form may reach the log.
    EXPECT_FALSE(lines.join(u'\n').contains(userName, Qt::CaseInsensitive));
    connection->Close();
}

TEST_F(SqlServiceTest, OpensWithAnEntraTokenForOneScopeAndTheAuthorityTenant)
{
    LogCapture log;
    SqlService sql = service(credential);
    const SqlTarget target(address, QStringLiteral("Sales"), SqlSignIn::Entra);
    std::unique_ptr<tds::Connection> connection = Await(sql.OpenAsync(target, {}));
    ASSERT_TRUE(connection->IsOpen());
    // One opening asks for one token; a second request would show up here.
    ASSERT_EQ(credential->asked.size(), 1u);
    // The resource already ends in a slash, so simply appending "/.default" would give two of
    // them.
    EXPECT_EQ(credential->asked[0].scopes, QStringList{QStringLiteral("https://database.windows.net/.default")});
    EXPECT_EQ(credential->asked[0].tenantId, tenant);
    EXPECT_TRUE(credential->asked[0].claims.isEmpty());
    const auto fedauth = requestsOf(QStringLiteral("fedauth"));
    ASSERT_EQ(fedauth.size(), 1u);
    EXPECT_EQ(fedauth[0].text, QStringLiteral("accepted"));
    // The helper insists on a single line, so this also shows that no certificate warning appears
    // when trust is off.
    expectOpenedLine(log.Entries(QStringLiteral("Sql")), QStringLiteral("Sales on ") + address + QStringLiteral(" with Entra"),
                     connection->ServerVersion());
    // Searches the entries of all categories rather than just "Sql", since a token must not leak
    // through another one.
    EXPECT_FALSE(log.Entries().join(u'\n').contains(token));
}

TEST_F(SqlServiceTest, EntraWithATrustedCertificateWarnsAndStillOpens)
{
    LogCapture log;
    SqlService sql = service(credential);
    // The last argument turns certificate trust on, which is what brings the warning.
    const SqlTarget target(address, QStringLiteral("Sales"), SqlSignIn::Entra, true);
    std::unique_ptr<tds::Connection> connection = Await(sql.OpenAsync(target, {}));
    ASSERT_TRUE(connection->IsOpen());
    const QStringList lines = log.Entries(QStringLiteral("Sql"));
    // The warning comes first, before the connection is open, and the ordinary line follows; the
    // order of the two is part of the check.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Opening Sales on ") + address
                            + QStringLiteral(" with Entra, trusting its certificate: warning, an Entra token goes to a "
                                             "server whose certificate is not checked"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Opened Sales on ")));
}

TEST_F(SqlServiceTest, AccessTokenScopeDropsEveryTrailingSlash)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("https://database.windows.net/"), QStringLiteral("https://database.windows.net/.default")},
        {QStringLiteral("https://database.windows.net//"), QStringLiteral("https://database.windows.net/.default")},
        {QStringLiteral("https://database.windows.net"), QStringLiteral("https://database.windows.net/.default")},
        {QStringLiteral("//db/"), QStringLiteral("//db/.default")},
    };
    for (const auto &[resource, scope] : cases) {
        // The credential is shared by the cases, so the record is emptied for the size check below
        // to count this case alone.
        credential->asked.clear();
        const tds::AccessToken given = Await(SqlService::GetAccessTokenAsync(
            credential, resource, QStringLiteral("https://login.microsoftonline.com/common"), {}));
        EXPECT_EQ(given.token, token);
        ASSERT_EQ(credential->asked.size(), 1u);
        EXPECT_EQ(credential->asked[0].scopes, QStringList{scope}) << resource.toStdString();
        // The authority ends in "common", which names no particular tenant, so none is passed on.
        EXPECT_TRUE(credential->asked[0].tenantId.isEmpty());
    }
}

// Follows one wrong password through refusal, removal and the next attempt. The target has spaces
// around server and user, so the removal must reach the entry stored under the trimmed names.
TEST_F(SqlServiceTest, RefusedSqlLoginPasswordIsForgottenEverywhereAndAskedForAgain)
{
    // A remembered, wrong password: in memory and in the keyring.
    passwords->Set(address, userName, fresh("wrong-"), true);
    // Makes sure the password really reached the keyring; without this, the later checks that it
    // is gone would pass even if it had never been saved.
    ASSERT_TRUE(core::OsSecretStore().Get(SqlPasswords::Key(address, userName)).has_value());
    LogCapture log;
    SqlService sql = service(nullptr);
    const SqlTarget target(QStringLiteral(" ") + address, QStringLiteral("Sales"), SqlSignIn::SqlLogin, false,
                           userName + QStringLiteral(" "));
    try {
        Await(sql.OpenAsync(target, {}));
        FAIL() << "the refused login opened";
    } catch (const SqlPasswordRequiredException &error) {
        // Refused() separates a password the server turned down from one that is simply missing,
        // which the second half of the test gets.
        EXPECT_TRUE(error.Refused());
        // The exception carries the trimmed server and user name, so a dialog built from it shows
        // clean values, while the log line below keeps the typed space.
        EXPECT_EQ(error.Server(), address);
        EXPECT_EQ(error.UserName(), userName);
        EXPECT_EQ(error.message(), QStringLiteral("SQL Server refused the password for ") + userName
                                       + QStringLiteral(" on ") + address + QStringLiteral(". Enter it again."));
        // The server's own error stays reachable as the cause. 18456 is SQL Server's "login
        // failed" number; an exception of another type would leave the test and fail it.
        try {
            std::rethrow_exception(error.inner());
        } catch (const tds::TdsError &inner) {
            EXPECT_EQ(inner.serverNumber(), 18456);
        }
    }
    // Three checks for three places: the cache in use, the keyring itself, and a new cache with
    // nothing in memory, which could find the password only through the keyring.
    EXPECT_FALSE(passwords->Get(address, userName).has_value());
    EXPECT_FALSE(core::OsSecretStore().Get(SqlPasswords::Key(address, userName)).has_value());
    EXPECT_FALSE(SqlPasswords(std::make_shared<core::OsSecretStore>()).Get(address, userName).has_value());
    EXPECT_EQ(log.Entries(QStringLiteral("Sql")),
              QStringList{QStringLiteral("Opening Sales on  ") + address
                          + QStringLiteral(" with a SQL login: SQL Server refused the login's password (18456)")});

    // The next open asks for the password, which is then missing rather than refused.
    try {
        Await(sql.OpenAsync(target, {}));
        FAIL() << "opened without a password";
    } catch (const SqlPasswordRequiredException &error) {
        EXPECT_FALSE(error.Refused());
        EXPECT_EQ(error.message(), QStringLiteral("Enter the password for ") + userName + QStringLiteral(" on ")
                                       + address + QStringLiteral("."));
        // A missing password has no cause attached, so code that handles this exception must check
        // inner() before rethrowing it.
        EXPECT_FALSE(error.inner());
    }
}

TEST_F(SqlServiceTest, An18456OnEntraOrWindowsIsAnOrdinaryFailureThatForgetsNothing)
{
    // A good SQL password for the same user is in the cache, so forgetting it by mistake would be
    // noticed at the end of each round.
    passwords->Set(address, userName, password, false);
    // Only the credential changes. baseFixture() still puts the original token into the server,
    // which therefore refuses this one.
    credential->token = fresh("not-the-token-");
    // Windows sign-in reaches the server only with a Kerberos ticket; the tds tests refuse such a
    // login with 18456 against a real KDC. Here there is no ticket, which must fail the same
    // ordinary way: no password is forgotten and nothing asks for one.
    for (const SqlSignIn signIn : {SqlSignIn::Entra, SqlSignIn::Windows}) {
        SCOPED_TRACE(signInName(signIn).toStdString());
        server->setFixture(baseFixture());
        LogCapture log;
        SqlService sql = service(credential);
        // The target carries a user name although neither sign-in is a SQL login, which gives the
        // service a key it could wrongly use to forget the password.
        const SqlTarget target(address, QStringLiteral("Sales"), signIn, false, userName);
        // Handlers are tried in order, so a request for a password is reported as its own failure.
        // The two after it each check that they were reached by the sign-in they belong to.
        try {
            Await(sql.OpenAsync(target, {}));
            ADD_FAILURE() << "the refused login opened";
        } catch (const SqlPasswordRequiredException &) {
            ADD_FAILURE() << "a refused " << signInName(signIn).toStdString() << " sign-in asked for a password";
        } catch (const tds::TdsError &error) {
            EXPECT_EQ(signIn, SqlSignIn::Entra);
            EXPECT_EQ(error.serverNumber(), 18456);
        } catch (const core::Error &error) {
            EXPECT_EQ(signIn, SqlSignIn::Windows) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("Windows integrated sign-in")))
                << error.message().toStdString();
        }
        EXPECT_EQ(passwords->Get(address, userName), password);
        const QStringList lines = log.Entries(QStringLiteral("Sql"));
        ASSERT_EQ(lines.size(), 1);
        const QString failure = signIn == SqlSignIn::Entra ? QStringLiteral(".*Login failed")
                                                           : QStringLiteral(".*Windows integrated sign-in");
        // Ends without an anchor: the text after the expected words may vary, but the description,
        // the elapsed time and the word "failed" must be there.
        const QRegularExpression pattern(QStringLiteral("^Opening ")
                                         + QRegularExpression::escape(SqlService::Describe(target))
                                         + QStringLiteral(" after \\d+ ms failed: ") + failure);
        EXPECT_TRUE(pattern.match(lines[0]).hasMatch()) << lines[0].toStdString();
    }
}

TEST_F(SqlServiceTest, FailuresBeforeOpeningLogNothingAndMakeNoConnection)
{
    // A target that must fail, the credential the service gets, and a check that receives the
    // exception. Keeping the check in the case lets each one expect a different type.
    struct Case
    {
        const char *name;
        SqlTarget target;
        std::shared_ptr<core::TokenCredential> credential;
        std::function<void(std::exception_ptr)> check;
    };
    // Builds a check for an ArgumentError. With no message given it compares the argument's name
    // alone; any other exception type escapes the lambda and fails the test.
    auto argument = [](QString name, QString message = {}) {
        return [name, message](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const core::ArgumentError &error) {
                EXPECT_EQ(error.argument(), name);
                if (!message.isEmpty()) {
                    EXPECT_EQ(error.message(), message);
                }
            }
        };
    };
    // No password is stored in this test, so the cases also fix the order of the checks: a SQL
    // login without a user name must be reported as a bad argument, not as a missing password.
    const std::vector<Case> cases = {
        {"blank server", login().WithServer(QStringLiteral("  ")), credential, argument(QStringLiteral("Target.Server"))},
        {"blank database", login(QStringLiteral("\t")), credential, argument(QStringLiteral("Target.Database"))},
        {"no user", login().WithUserName(std::nullopt), credential,
         argument(QStringLiteral("Target"), QStringLiteral("A SQL login needs a user name."))},
        {"blank user", login().WithUserName(QStringLiteral(" ")), credential,
         argument(QStringLiteral("Target"), QStringLiteral("A SQL login needs a user name."))},
        {"no credential", SqlTarget(address, QStringLiteral("Sales"), SqlSignIn::Entra), nullptr,
         [](std::exception_ptr failure) {
             try {
                 std::rethrow_exception(failure);
             } catch (const core::InvalidOperationError &error) {
                 EXPECT_EQ(error.message(), SqlService::SignInMessage());
             }
         }},
        {"no password", login(), credential,
         [this](std::exception_ptr failure) {
             try {
                 std::rethrow_exception(failure);
             } catch (const SqlPasswordRequiredException &error) {
                 EXPECT_FALSE(error.Refused());
                 EXPECT_EQ(error.Server(), address);
                 EXPECT_EQ(error.UserName(), userName);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SqlService sql = service(c.credential);
        std::exception_ptr failure;
        try {
            Await(sql.OpenAsync(c.target, {}));
        } catch (...) {
            failure = std::current_exception();
        }
        // Rethrowing a null exception_ptr is undefined behaviour, so a case that opened by mistake
        // must stop here, before its check runs.
        ASSERT_TRUE(failure);
        c.check(failure);
        EXPECT_TRUE(log.Entries(QStringLiteral("Sql")).isEmpty());
    }
    // Checked once after the loop, since the count covers all the cases: none of them may have
    // reached the server.
    EXPECT_EQ(server->connections(), 0);
}

TEST_F(SqlServiceTest, CancellationWhileOpeningIsLoggedAndPassedOn)
{
    // A peer that accepts and never answers: the open waits until it is cancelled.
    QTcpServer silent;
    // No port is given, so the system picks a free one. The connection is accepted by the system
    // although nothing here reads from it.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The silent peer has its own address, so the fixture's key does not cover it; without this
    // password the open would fail before connecting.
    passwords->Set(QStringLiteral("127.0.0.1,") + QString::number(silent.serverPort()), userName, password, false);
    const SqlTarget target(QStringLiteral("127.0.0.1,") + QString::number(silent.serverPort()),
                           QStringLiteral("Sales"), SqlSignIn::SqlLogin, false, userName);
    core::CancellationSource source;
    // Runs on the event loop while Await waits, which is the only thing that ends this open. The
    // source is a local that outlives the wait, so capturing it by reference holds.
    QTimer::singleShot(200, [&source] { source.cancel(); });
    LogCapture log;
    SqlService sql = service(nullptr);
    EXPECT_THROW(Await(sql.OpenAsync(target, source.token())), core::OperationCancelled);
    const QStringList lines = log.Entries(QStringLiteral("Sql"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Opening Sales on 127\\.0\\.0\\.1,\\d+ with a SQL login after \\d+ ms failed: "))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    // The password stays: a cancellation refuses nothing.
    EXPECT_EQ(passwords->Get(target.Server(), userName), password);
    // TearDown forgets the password only for the fixture's address, so this one is cleared here.
    passwords->Forget(target.Server(), userName);
}

TEST_F(SqlServiceTest, ConnectionTestReadsEachColumnWithItsFallback)
{
    // The row follows the order of the statement (version, edition, login, database), while the
    // report lists server, database, login, version and edition.
    struct Case
    {
        const char *name;
        json row;
        SqlConnectionReport expected;
    };
    // The leading space must survive into the report, which names the server as it was typed.
    const QString typed = QStringLiteral(" ") + address;
    // The database the server reports wins: "SALES" replaces the typed "sales". When it is NULL
    // the typed name is used, and the other NULL columns become empty strings.
    const std::vector<Case> cases = {
        {"all given", json::array({"16.0.4135.4", "Developer Edition (64-bit)", "app", "SALES"}),
         {typed, QStringLiteral("SALES"), QStringLiteral("app"), QStringLiteral("16.0.4135.4"),
          QStringLiteral("Developer Edition (64-bit)")}},
        {"all NULL", json::array({nullptr, nullptr, nullptr, nullptr}),
         {typed, QStringLiteral("sales"), QString(), QString(), QString()}},
        {"no database", json::array({"12.0.2000.8", nullptr, "someone", nullptr}),
         {typed, QStringLiteral("sales"), QStringLiteral("someone"), QStringLiteral("12.0.2000.8"), QString()}},
    };
    passwords->Set(address, userName, password, false);
    SqlService sql = service(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's answer to the same statement, so the row returned can only be
        // this case's.
        server->setFixture(baseFixture());
        // The columns have no names because the statement gives its expressions no aliases; the
        // values have to be read by position.
        answer(TestStatement,
               json::array({{{"columns", json::array({column(""), column(""), column(""), column("")})},
                             {"rows", json::array({c.row})}}}));
        const SqlTarget target(typed, QStringLiteral("sales"), SqlSignIn::SqlLogin, false, userName);
        const SqlConnectionReport report = Await(sql.TestAsync(target, {}));
        EXPECT_EQ(report, c.expected) << report.toString().toStdString();
    }
    EXPECT_EQ(requestsOf(QStringLiteral("batch")).back().text, TestStatement);
}

TEST_F(SqlServiceTest, ConnectionTestPassesOpeningFailuresOn)
{
    SqlService sql = service(nullptr);
    EXPECT_THROW(Await(sql.TestAsync(login(), {})), SqlPasswordRequiredException);
    // With the password in place the login succeeds and the failure moves on to the statement,
    // which the fixture does not answer.
    passwords->Set(address, userName, password, false);
    // No answer for the statement: the server's error passes through.
    EXPECT_THROW(Await(sql.TestAsync(login(), {})), tds::TdsError);
}

TEST_F(SqlServiceTest, ServerDatabasesAreReadOnMasterInServerOrder)
{
    answer(DatabasesStatement,
           json::array({{{"columns", json::array({column("name")})},
                         {"rows", json::array({json::array({"Alpha"}), json::array({"beta"}), json::array({"Ωmega"})})}}}));
    passwords->Set(address, userName, password, false);
    SqlService sql = service(nullptr);
    // A blank database would be refused by OpenAsync; here it is accepted, because the list is
    // read on master whatever the target says.
    const QStringList names = Await(sql.GetServerDatabasesAsync(login(QStringLiteral("  ")), {}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Ωmega")}));
    const auto logins = requestsOf(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].detail.startsWith(QStringLiteral("master|"))) << logins[0].detail.toStdString();
    EXPECT_EQ(requestsOf(QStringLiteral("batch")).back().text, DatabasesStatement);

    // The second round needs an empty answer to the same statement. Its target names Sales, and no
    // rows must give an empty list rather than a failure.
    server->setFixture(baseFixture());
    answer(DatabasesStatement, json::array({{{"columns", json::array({column("name")})}, {"rows", json::array()}}}));
    EXPECT_TRUE(Await(sql.GetServerDatabasesAsync(login(), {})).isEmpty());
}

TEST_F(SqlServiceTest, BackupSendsTheQuotedStatementAndThePathAsAParameter)
{
    struct Case
    {
        const char *name;
        // What the server reports as its backup folder; null stands for a server that reports
        // none.
        json folder;
        // The path sent to the server and the text returned to the user are separate, because they
        // differ when the folder is unknown.
        QString expectedPath;
        QString expectedResult;
    };
    // The offset is in minutes, so the local 02:03:04 lies two hours behind UTC. A name made from
    // local time would end in 020304 and fail.
    const core::DateTimeOffset moment(core::DateTime(2024, 7, 1, 2, 3, 4), -120); // 04:03:04 UTC
    // The space, the dot and both brackets of "My Db.[x]y" each become an underscore, which gives
    // "My_Db__x_y"; the UTC date and time follow.
    const QString file = QStringLiteral("My_Db__x_y-20240701-040304.bak");
    // The folder decides the separator: "C:\Backup" gains a backslash, while
    // "/var/opt/mssql/data/" already ends in a slash and gets no second one. Without a folder the
    // bare file name is sent and the result says where it went.
    const std::vector<Case> cases = {
        {"Windows folder", "C:\\Backup", QStringLiteral("C:\\Backup\\") + file, QStringLiteral("C:\\Backup\\") + file},
        {"Linux folder", "/var/opt/mssql/data/", QStringLiteral("/var/opt/mssql/data/") + file,
         QStringLiteral("/var/opt/mssql/data/") + file},
        {"no folder", nullptr, file, file + QStringLiteral(", in the server's default backup folder")},
    };
    const QString database = QStringLiteral("My Db.[x]y");
    // Inside a bracketed name only the closing bracket is doubled, so "[x]y" becomes "[x]]y". The
    // path is not part of the text at all; it travels as @file.
    const QString statement =
        QStringLiteral("BACKUP DATABASE [My Db.[x]]y] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;");
    passwords->Set(address, userName, password, false);
    SqlService sql = service(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->setFixture(baseFixture());
        // The recorded requests would otherwise pile up over the cases and break the count of one
        // rpc below.
        server->clearRequests();
        answer(FolderStatement, json::array({{{"columns", json::array({column("", "nvarchar(4000)")})},
                                              {"rows", json::array({json::array({c.folder})})}}}));
        // An empty list of results means that the statement succeeds and returns no rows, as a
        // backup does.
        answer(statement, json::array());
        std::unique_ptr<tds::Connection> connection = Await(sql.OpenAsync(login(), {}));
        const QString result = Await(SqlBackup::BackUpAsync(connection.get(), database, moment, {}));
        EXPECT_EQ(result, c.expectedResult);
        // The backup has a parameter and arrives as an rpc. The folder query must not be among
        // them, or the count would be two.
        const auto rpcs = requestsOf(QStringLiteral("rpc"));
        ASSERT_EQ(rpcs.size(), 1u);
        EXPECT_EQ(rpcs[0].text, statement);
        EXPECT_TRUE(rpcs[0].detail.contains(QStringLiteral("@file nvarchar(4000)"))) << rpcs[0].detail.toStdString();
        // The value stands at the end of the detail, so endsWith compares the whole path and
        // catches a doubled separator or an added suffix.
        EXPECT_TRUE(rpcs[0].detail.endsWith(QStringLiteral("|@file=") + c.expectedPath)) << rpcs[0].detail.toStdString();
        // The connection belongs to the caller, so the backup must leave it open.
        EXPECT_TRUE(connection->IsOpen());
        connection->Close();
    }
}

TEST_F(SqlServiceTest, BackupPassesTheServerErrorOn)
{
    answer(FolderStatement, json::array({{{"columns", json::array({column("", "nvarchar(4000)")})},
                                          {"rows", json::array({json::array({"/data"})})}}}));
    // Read after answer(), so that the folder's answer is kept when the fixture is set again
    // below.
    json fixture = server->fixture();
    // Matched by prefix, so this answer does not depend on the file name or the options that
    // follow the database name.
    fixture["queries"].push_back({{"text", "BACKUP DATABASE [Sales]"},
                                  {"match", "prefix"},
                                  {"error", {{"number", 262}, {"class", 14}, {"state", 1},
                                             {"message", "BACKUP DATABASE permission denied in database 'Sales'."}}}});
    server->setFixture(fixture);
    passwords->Set(address, userName, password, false);
    SqlService sql = service(nullptr);
    std::unique_ptr<tds::Connection> connection = Await(sql.OpenAsync(login(), {}));
    try {
        Await(SqlBackup::BackUpAsync(connection.get(), QStringLiteral("Sales"), core::DateTimeOffset::UtcNow(), {}));
        FAIL() << "no failure";
    } catch (const tds::TdsError &error) {
        EXPECT_EQ(error.serverNumber(), 262);
    }
    // An error of class 14 ends the statement, not the session, so the connection must still be
    // usable.
    EXPECT_TRUE(connection->IsOpen());
}

namespace {

// Loads a catalogue fixture from the test data folder. DATA_DIR must be a string literal macro,
// since it is joined to the slash at compile time.
json catalogFixture(const char *name)
{
    QFile file(QStringLiteral(DATA_DIR "/") + QLatin1String(name));
    // A missing file throws and so fails the test with a clear reason, instead of handing empty
    // text to the parser.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture missing");
    return json::parse(file.readAll().toStdString());
}

} // namespace

TEST_F(SqlServiceTest, ReadsTheSchemaOnAConnectionOfItsOwn)
{
    json fixture = catalogFixture("catalog-onprem.json");
    // setFixture replaces everything, so the sign-in entry of this test is put into the loaded
    // fixture; the queries stay those of the file.
    fixture["fedauth"] = baseFixture()["fedauth"];
    server->setFixture(fixture);
    passwords->Set(address, userName, password, false);
    SqlService sql = service(nullptr);
    const DatabaseSchema schema = Await(sql.ReadSchemaAsync(login().WithServer(QStringLiteral(" ") + address), {}));
    // The schema names the server as the connection settings do: trimmed.
    EXPECT_EQ(schema.Server(), address);
    EXPECT_GT(schema.Tables().size(), 0u);
    // The whole schema is read over the one connection the service opened for it; a second
    // connection or login would show up in these counts.
    EXPECT_EQ(server->connections(), 1);
    EXPECT_EQ(requestsOf(QStringLiteral("login")).size(), 1u);

    // A failing read passes its failure on; opening failures too.
    json broken = catalogFixture("catalog-no-database.json");
    server->setFixture(broken);
    EXPECT_ANY_THROW(Await(sql.ReadSchemaAsync(login(), {})));
    // With the password gone, the same call now fails while opening instead of while reading.
    passwords->Forget(address, userName);
    EXPECT_THROW(Await(sql.ReadSchemaAsync(login(), {})), SqlPasswordRequiredException);
}

namespace {

// Points the service's Azure settings at a local HTTPS server. Each test sets graph.handler to
// decide the replies and reads graph.requests to see what was asked.
class AzureListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vintrell::testing::EnsureApp();
        network = std::make_unique<QNetworkAccessManager>();
        credential = std::make_shared<FakeCredential>();
        credential->token = fresh("graph-");
        settings.azure.managementEndpoint = graph.Base();
        // The fake server uses a test certificate, so requests need an SSL configuration that
        // trusts the test PKI.
        settings.azure.ssl = TestPki::Instance().Trusting();
        // A plain pointer: the fixture keeps ownership and must outlive the services, which holds
        // because the tests create those as locals.
        settings.azure.network = network.get();
    }

    vintrell::testing::FakeHttpsServer graph;
    std::unique_ptr<QNetworkAccessManager> network;
    std::shared_ptr<FakeCredential> credential;
    SqlServiceSettings settings;
};

} // namespace

// Two pages hold four rows. Three have a server in their id and are kept; the managed instance has
// no "servers" segment there and is dropped.
TEST_F(AzureListTest, ReadsEveryPageAndSkipsRowsWithoutAServer)
{
    // Tells the pages apart by the request: without a $skipToken it is the first, which returns
    // "next"; with one it is the last, whose empty token must end the paging.
    graph.handler = [](const vintrell::testing::FakeRequest &request) {
        const json body = json::parse(request.body.toStdString());
        if (!body["options"].contains("$skipToken"))
            return vintrell::testing::FakeResponse::Json(R"({"data":[
              {"id":"/subscriptions/s1/resourceGroups/rg/providers/Microsoft.Sql/servers/alpha/databases/Orders",
               "name":"Orders","serverName":"alpha","serverHost":"alpha.privatelink.example","location":"westeurope",
               "resourceGroup":"rg","subscriptionId":"s1","subscriptionName":"Dev","tenantId":"t1",
               "serviceObjective":"S0"},
              {"id":"/subscriptions/s1/providers/Microsoft.Sql/SERVERS/Beta/databases/Stock","name":"Stock",
               "serverName":"","serverHost":null,"location":"northeurope","serviceObjective":7}
            ],"$skipToken":"next"})");
        return vintrell::testing::FakeResponse::Json(R"({"data":[
              {"id":"/subscriptions/s2/providers/Microsoft.Sql/managedInstances/mi/databases/x","name":"x"},
              {"id":"/subscriptions/s2/providers/Microsoft.Sql/servers/gamma/databases/Log","name":"Log",
               "serverName":"gamma","serverHost":""}
            ],"$skipToken":""})");
    };
    SqlService sql(credential, std::make_shared<SqlPasswords>(std::make_shared<core::OsSecretStore>()), settings);
    const QList<SqlDatabaseInfo> list = Await(sql.GetAzureDatabasesAsync(QStringLiteral("tenant-x"), {}));
    ASSERT_EQ(list.size(), 3);
    // The first row has every value, so it shows that a given serverHost is used as it is and not
    // rebuilt from the server's name.
    EXPECT_EQ(list[0],
              (SqlDatabaseInfo{QStringLiteral("alpha.privatelink.example"), QStringLiteral("alpha"),
                               QStringLiteral("Orders"), QStringLiteral("westeurope"), QStringLiteral("rg"),
                               QStringLiteral("s1"), QStringLiteral("Dev"), QStringLiteral("t1"), QStringLiteral("S0"),
                               QStringLiteral("/subscriptions/s1/resourceGroups/rg/providers/Microsoft.Sql/servers/"
                                              "alpha/databases/Orders")}))
        << list[0].toString().toStdString();
    // The name is empty and the host null, so "Beta" comes from the id, where "SERVERS" is matched
    // without regard to case, and the host is built from it. The objective 7 is not a string and
    // is read as empty.
    EXPECT_EQ(list[1],
              (SqlDatabaseInfo{QStringLiteral("Beta.database.windows.net"), QStringLiteral("Beta"),
                               QStringLiteral("Stock"), QStringLiteral("northeurope"), QString(), QString(), QString(),
                               QString(), QString(),
                               QStringLiteral("/subscriptions/s1/providers/Microsoft.Sql/SERVERS/Beta/databases/Stock")}))
        << list[1].toString().toStdString();
    // An empty serverHost counts as missing, just as null does, so the host is built from the
    // name.
    EXPECT_EQ(list[2].Server, QStringLiteral("gamma.database.windows.net"));
    EXPECT_EQ(list[2].Database, QStringLiteral("Log"));

    // One request for each page; a third would mean that the empty $skipToken had been followed.
    ASSERT_EQ(graph.requests.size(), 2);
    const json first = json::parse(graph.requests[0].body.toStdString());
    EXPECT_EQ(QString::fromStdString(first["query"].get<std::string>()), SqlService::AzureDatabasesQuery());
    // A second call reuses the client made by the first.
    graph.handler = [](const vintrell::testing::FakeRequest &) {
        return vintrell::testing::FakeResponse::Json(R"({"data":[]})");
    };
    // This reply has no $skipToken at all, which must end the paging too, and the call is made
    // without a tenant.
    EXPECT_TRUE(Await(sql.GetAzureDatabasesAsync(std::nullopt, {})).isEmpty());
}

TEST_F(AzureListTest, WithoutACredentialFailsBeforeAnyRequest)
{
    // Would answer successfully, so a request sent by mistake leads to the FAIL below instead of
    // to some other exception.
    graph.handler = [](const vintrell::testing::FakeRequest &) {
        return vintrell::testing::FakeResponse::Json(R"({"data":[]})");
    };
    SqlService sql(nullptr, std::make_shared<SqlPasswords>(std::make_shared<core::OsSecretStore>()), settings);
    try {
        Await(sql.GetAzureDatabasesAsync(std::nullopt, {}));
        FAIL() << "no failure";
    } catch (const core::InvalidOperationError &error) {
        // Spells the text out, while the test of the opening failures compares with
        // SignInMessage(), so a change of wording is noticed here.
        EXPECT_EQ(error.message(),
                  QStringLiteral("Sign in to Vintrell first. Entra sign-in to SQL and listing Azure databases need it."));
    }
    EXPECT_TRUE(graph.requests.isEmpty());
}
