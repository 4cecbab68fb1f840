/*
 * Builds a service hub whose sign-in, Azure and SQL Server ends are local test servers, and offers
 * helpers that drive its dialogs. The constructor starts the servers and signs in once; Renew then
 * replaces the account model, the password cache and the hub, and clears the records that tests
 * check. The hub gets its SQL services from a factory that notes every credential it is given,
 * while the counting classes record a call and pass it on to the real sign-in or window.
 * ExecWithOwnKeyring has to wrap the whole run, because the password caches find their keyring
 * through the environment it sets.
 */
#include "tests/app/support/hubfixture.h"

#include "core/secretstore.h"
#include "desktop/windowregistry.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

using json = nlohmann::ordered_json;

namespace vintrell::testing {

QCoro::Task<std::shared_ptr<core::TokenCredential>> CountingSignIn::GetCredentialAsync(bool useCommandLine,
                                                                                      core::CancellationToken cancel)
{
    // Counted before the request is made, so one that fails counts as well.
    ++credentialCalls;
    co_return co_await m_real.GetCredentialAsync(useCommandLine, cancel);
}

QCoro::Task<core::SignInAccount> CountingSignIn::SignInAsync(core::CancellationToken cancel)
{
    co_return co_await m_real.SignInAsync(cancel);
}

QCoro::Task<std::optional<core::SignInAccount>> CountingSignIn::GetAccountAsync(core::CancellationToken cancel)
{
    co_return co_await m_real.GetAccountAsync(cancel);
}

QCoro::Task<std::optional<app::SqlPasswordAnswer>> CountingWindows::AskPasswordAsync(QString server, QString user,
                                                                                     QString reason)
{
    // Noted before the window opens, so a cancelled question is counted too. An entry reads like
    // "sa on db1".
    asked.append(user + QStringLiteral(" on ") + server);
    co_return co_await PlentorWindows::AskPasswordAsync(server, user, reason);
}

HubFixture::HubFixture(QQmlEngine *engine)
{
    settings = std::make_unique<desktop::SettingsStore>(dir.filePath(QStringLiteral("desktop.json")));
    network = std::make_unique<QNetworkAccessManager>();
    core::AzureSettings azure;
    azure.authorityHost = entra.server.Base();
    azure.managementEndpoint = graph.Base();
    azure.clientId = FakeEntra::ClientId;
    azure.ssl = TestPki::Instance().Trusting();
    azure.network = network.get();
    azure.browserTimeout = std::chrono::milliseconds(10'000);
    // Takes the place of the browser: the sign-in address is fetched through the network manager,
    // so no user is needed.
    azure.openBrowser = [this](const QUrl &address) {
        FollowLikeBrowser(network.get(), address);
        return true;
    };
    // The sign-in's secrets stay in memory, apart from the keyring that the password tests inspect
    // and lock.
    signIn = std::make_unique<core::SignInService>(dir.filePath(QStringLiteral("account.json")), false,
                                                   std::make_shared<MemorySecretStore>(), azure);
    // Signed in beforehand, past the counter, so a credential can be had.
    Await(signIn->SignInAsync({}));
    counting = std::make_unique<CountingSignIn>(*signIn);
    dialogs = std::make_unique<desktop::DialogService>(engine, [] { return desktop::WindowRegistry::instance()->owner(); });
    windows = std::make_unique<CountingWindows>(engine, [] { return desktop::WindowRegistry::instance()->owner(); });

    user = Fresh("login_");
    password = Fresh("pw ");
    tds::testserver::TestServer::Settings serverSettings;
    serverSettings.certificatePem = TestPki::Instance().server.toPem();
    serverSettings.privateKeyPem = TestPki::Instance().serverKey.toPem();
    serverSettings.userName = user;
    serverSettings.password = password;
    serverSettings.fixture = json{{"queries", json::array()}};
    server = std::make_unique<tds::testserver::TestServer>(serverSettings);
    // The port is known only once the server has started. SQL Server addresses put it after a
    // comma.
    address = QStringLiteral("127.0.0.1,") + QString::number(server->start());
    Renew();
}

HubFixture::~HubFixture()
{
    // Takes a remembered password out of the secure store, which would otherwise outlive the
    // fixture.
    if (passwords)
        passwords->Forget(address, user);
    hub.reset();
    account.reset();
    server->stop();
    signIn->SignOut();
}

void HubFixture::Renew()
{
    if (passwords)
        passwords->Forget(address, user);
    // The hub holds a plain pointer to the account model, so it has to go before that is replaced.
    hub.reset();
    secretFolder = dir.filePath(Fresh("secrets-"));
    account = std::make_unique<desktop::AccountViewModel>(counting.get(), settings.get());
    Await(account->RefreshAsync({}));
    // Reset after the account's refresh, so that requests made while setting up do not count.
    counting->credentialCalls = 0;
    windows->asked.clear();
    passwords = NewCache();
    hub = HubOver(passwords);
    made.clear();
    trustTestAuthority = true;
}

std::unique_ptr<app::PlentorServices> HubFixture::HubOver(std::shared_ptr<sql::SqlPasswords> cache)
{
    // Runs each time the hub wants a service, and reads trustTestAuthority only then, so a test
    // can still change it after Renew.
    app::SqlServiceFactory factory = [this, cache](std::shared_ptr<core::TokenCredential> credential) {
        made.append(credential);
        sql::SqlServiceSettings serviceSettings;
        if (trustTestAuthority)
            serviceSettings.trustedCaPem = TestPki::Instance().ca.toPem();
        serviceSettings.azure.managementEndpoint = graph.Base();
        serviceSettings.azure.ssl = TestPki::Instance().Trusting();
        serviceSettings.azure.network = network.get();
        return std::make_shared<sql::SqlService>(std::move(credential), cache, serviceSettings);
    };
    // The factory keeps its own copy of the shared pointer, so the hub and its services work on
    // the same cache although it is moved here.
    return std::make_unique<app::PlentorServices>(std::move(factory), account.get(), nullptr, settings.get(), nullptr,
                                                  dialogs.get(), windows.get(), std::move(cache));
}

std::shared_ptr<sql::SqlPasswords> HubFixture::NewCache() const
{
    // Caches made between two calls of Renew share a secret folder, which is how a test plays a
    // later run.
    return std::make_shared<sql::SqlPasswords>(std::make_shared<core::OsSecretStore>(secretFolder));
}

sql::SqlTarget HubFixture::Login(QString database, QString serverName, QString userName) const
{
    // Only a null string is replaced. An empty one that is not null is kept as given.
    return sql::SqlTarget(serverName.isNull() ? address : serverName, std::move(database), sql::SqlSignIn::SqlLogin,
                          false, userName.isNull() ? user : userName);
}

void HubFixture::Answer(json query)
{
    // Adds to the answers already there: the fixture is read, extended and set again as a whole.
    json fixture = server->fixture();
    fixture["queries"].push_back(std::move(query));
    server->setFixture(fixture);
}

json HubFixture::Rows(const QString &text, const QStringList &values)
{
    // Each value becomes a row of its own in a single column, so two values give two rows.
    json rows = json::array();
    for (const QString &value : values)
        rows.push_back(json::array({value.toStdString()}));
    return json{{"text", text.toStdString()},
                {"results", json::array({{{"columns", json::array({{{"name", "name"}, {"type", "nvarchar(128)"}}})},
                                          {"rows", rows}}})}};
}

// TestAnswer is filed under this text, so it has to stay the statement that the connection test
// sends.
const QString HubFixture::TestStatement = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS "
    "nvarchar(128)), SUSER_SNAME(), DB_NAME()");

// The third column returns the fixture's user, which tests compare with the login in the report.
json HubFixture::TestAnswer() const
{
    const json text = json{{"name", ""}, {"type", "nvarchar(128)"}};
    return json{{"text", TestStatement.toStdString()},
                {"results", json::array({{{"columns", json::array({text, text, text, text})},
                                          {"rows", json::array({json::array({"16.0.1000.6", "Developer Edition",
                                                                             user.toStdString(), "Sales"})})}}})}};
}

namespace {
PrivateKeyring *g_ownKeyring = nullptr;
}

int ExecWithOwnKeyring(int argc, char **argv, const std::function<int()> &exec)
{
    PrivateKeyring keyring;
    // Without a keyring no test runs, and the exit code is 2.
    if (!keyring.start()) {
        qCritical("%s", qPrintable(keyring.error()));
        return 2;
    }
    const QProcessEnvironment environment = keyring.environment();
    // Set before the application object is made, so that whatever connects to the session bus
    // later reaches the private keyring.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, environment.value(QString::fromLatin1(name)).toUtf8());
    g_ownKeyring = &keyring;
    QGuiApplication app(argc, argv);
    const int result = exec();
    // The pointer is valid only while `exec` runs, because the keyring is a local of this
    // function.
    g_ownKeyring = nullptr;
    return result;
}

PrivateKeyring *OwnKeyring()
{
    return g_ownKeyring;
}

QString Fresh(const char *prefix)
{
    // The prefix and 12 hexadecimal digits of a new UUID, so names from different tests do not
    // meet.
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void TypeText(QWindow *window, const QString &text)
{
    // Characters outside Latin-1 become 0 here, so the text must keep to Latin-1.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

bool Click(QQuickWindow *window, const QString &objectName)
{
    auto *item = window->findChild<QQuickItem *>(objectName);
    if (!item)
        return false;
    // The click goes to the middle of the item, converted from the item's coordinates to the
    // window's.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
    return true;
}

QQuickWindow *WaitForDialog(const QString &title, int ms)
{
    auto *registry = desktop::WindowRegistry::instance();
    // Only the window opened last is looked at, so a dialog beneath another one is not found.
    if (!QTest::qWaitFor([&] { return registry->lastOpen() && registry->lastOpen()->title() == title; }, ms))
        return nullptr;
    auto *dialog = qobject_cast<QQuickWindow *>(registry->lastOpen());
    if (!dialog || !QTest::qWaitForWindowExposed(dialog, ms))
        return nullptr;
    dialog->requestActivate();
    // Typed keys need an active window. Each of the three waits may take up to `ms`, so a failure
    // can take three times as long.
    if (!QTest::qWaitForWindowActive(dialog, ms))
        return nullptr;
    return dialog;
}

} // namespace vintrell::testing
