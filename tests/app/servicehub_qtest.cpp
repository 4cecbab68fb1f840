// The service hub over real parts: the account view model over the sign-in service and the
// identity service fake, real password windows offscreen, a password cache over the secure store
// of a keyring of this program's own (so it can be locked), and SQL services against the TDS test
// server.

#include "app/plentorservices.h"
#include "app/plentorwindows.h"
#include "core/invalidoperationerror.h"
#include "core/secretstore.h"
#include "core/signinservice.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/dialogservice.h"
#include "desktop/settingsstore.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/fakeentra.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"
#include "tests/desktop/support/rendercheck.h"
#include "tests/tds/server/testserver.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::app;
using desktop::TaskStarter;
using desktop::WindowRegistry;
using sql::SqlSignIn;
using sql::SqlTarget;
using vintrell::testing::Await;
using json = nlohmann::ordered_json;

namespace {

PrivateKeyring *g_keyring = nullptr;

const QString TestStatement = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS "
    "nvarchar(128)), SUSER_SNAME(), DB_NAME()");

QString fresh(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Counts credential requests on their way to the real sign-in service.
class CountingSignIn : public core::ISignInService
{
public:
    explicit CountingSignIn(core::ISignInService &real) : m_real(real) {}
    int credentialCalls = 0;

    QCoro::Task<std::shared_ptr<core::TokenCredential>> GetCredentialAsync(bool useCommandLine,
                                                                           core::CancellationToken cancel) override
    {
        ++credentialCalls;
        co_return co_await m_real.GetCredentialAsync(useCommandLine, cancel);
    }
    QCoro::Task<core::SignInAccount> SignInAsync(core::CancellationToken cancel) override
    {
        co_return co_await m_real.SignInAsync(cancel);
    }
    QCoro::Task<std::optional<core::SignInAccount>> GetAccountAsync(core::CancellationToken cancel) override
    {
        co_return co_await m_real.GetAccountAsync(cancel);
    }
    bool SignOut() override { return m_real.SignOut(); }

private:
    core::ISignInService &m_real;
};

// The real window service, counting and recording the password questions it is asked.
class CountingWindows : public PlentorWindows
{
public:
    using PlentorWindows::PlentorWindows;
    QStringList asked; // "user on server"

    QCoro::Task<std::optional<SqlPasswordAnswer>> AskPasswordAsync(QString server, QString user,
                                                                   QString reason) override
    {
        asked.append(user + QStringLiteral(" on ") + server);
        co_return co_await PlentorWindows::AskPasswordAsync(server, user, reason);
    }
};

void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

class ServiceHubTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<desktop::SettingsStore> m_settings;
    vintrell::testing::FakeEntra m_entra;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<core::SignInService> m_signIn;
    std::unique_ptr<CountingSignIn> m_counting;
    std::unique_ptr<desktop::AccountViewModel> m_account;
    std::unique_ptr<desktop::DialogService> m_dialogs;
    std::unique_ptr<CountingWindows> m_windows;
    std::unique_ptr<tds::testserver::TestServer> m_server;
    QString m_secretFolder, m_address, m_user, m_password;
    std::shared_ptr<sql::SqlPasswords> m_passwords;
    std::unique_ptr<PlentorServices> m_hub;
    QList<std::shared_ptr<core::TokenCredential>> m_made; // the credential of each service made

    std::unique_ptr<PlentorServices> hubOver(std::shared_ptr<sql::SqlPasswords> passwords)
    {
        sql::SqlServiceSettings settings;
        settings.trustedCaPem = vintrell::testing::TestPki::Instance().ca.toPem();
        SqlServiceFactory factory = [this, passwords, settings](std::shared_ptr<core::TokenCredential> credential) {
            m_made.append(credential);
            return std::make_shared<sql::SqlService>(std::move(credential), passwords, settings);
        };
        return std::make_unique<PlentorServices>(std::move(factory), m_account.get(), nullptr, m_settings.get(), nullptr,
                                                 m_dialogs.get(), m_windows.get(), std::move(passwords));
    }

    std::shared_ptr<sql::SqlPasswords> newCache() const
    {
        return std::make_shared<sql::SqlPasswords>(std::make_shared<core::OsSecretStore>(m_secretFolder));
    }

    SqlTarget login(QString server = {}, QString user = {}) const
    {
        return SqlTarget(server.isNull() ? m_address : server, QStringLiteral("Sales"), SqlSignIn::SqlLogin, false,
                         user.isNull() ? m_user : user);
    }

    // Starts EnsurePasswordsAsync; the answer arrives in `out`.
    void ensure(QList<SqlTarget> targets, std::optional<bool> &out, PlentorServices *hub = nullptr)
    {
        TaskStarter::StartUi([](PlentorServices *h, QList<SqlTarget> t, std::optional<bool> &o) -> QCoro::Task<> {
            o = co_await h->EnsurePasswordsAsync(std::move(t), QString());
        }(hub ? hub : m_hub.get(), std::move(targets), out));
    }

    // Waits for the next password window, types `text` (none: cancels it) and presses Enter.
    bool answer(std::optional<QString> text, bool remember = false)
    {
        if (!QTest::qWaitFor([] { return WindowRegistry::instance()->lastOpen() != nullptr
                                         && WindowRegistry::instance()->lastOpen()->title() == u"SQL login password"; },
                             5000))
            return false;
        auto *dialog = qobject_cast<QQuickWindow *>(WindowRegistry::instance()->lastOpen());
        if (!QTest::qWaitForWindowExposed(dialog, 5000))
            return false;
        dialog->requestActivate();
        if (!QTest::qWaitForWindowActive(dialog, 5000))
            return false;
        if (!text) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return true;
        }
        auto *box = dialog->findChild<QQuickItem *>(QStringLiteral("PasswordBox"));
        box->forceActiveFocus();
        // What a click on the Remember box forwards (the window test clicks it for real).
        if (remember)
            dialog->property("model").value<QObject *>()->setProperty("remember", true);
        typeText(dialog, *text);
        QTest::keyClick(dialog, Qt::Key_Return);
        return true;
    }

    QCoro::Task<sql::SqlConnectionReport> testConnection(SqlTarget target)
    {
        return TestThrough(m_hub.get(), std::move(target));
    }

    static QCoro::Task<sql::SqlConnectionReport> TestThrough(PlentorServices *hub, SqlTarget target)
    {
        QList<SqlTarget> targets{target};
        std::shared_ptr<sql::ISqlService> service = co_await hub->GetSqlServiceAsync(targets, core::CancellationToken());
        sql::SqlConnectionReport report = co_await service->TestAsync(target, core::CancellationToken());
        co_return report;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_engine = new QQmlEngine(this);
        vintrell::testing::PrepareEngine(*m_engine);
        m_main = new QQuickWindow();
        m_main->resize(900, 600);
        m_main->show();
        WindowRegistry::instance()->setMainWindow(m_main);
        QVERIFY(QTest::qWaitForWindowExposed(m_main, 5000));
        m_settings = std::make_unique<desktop::SettingsStore>(m_dir.filePath(QStringLiteral("desktop.json")));

        m_network = std::make_unique<QNetworkAccessManager>();
        core::AzureSettings azure;
        azure.authorityHost = m_entra.server.Base();
        azure.managementEndpoint = QUrl(QStringLiteral("https://management.example"));
        azure.clientId = vintrell::testing::FakeEntra::ClientId;
        azure.ssl = vintrell::testing::TestPki::Instance().Trusting();
        azure.network = m_network.get();
        azure.browserTimeout = std::chrono::milliseconds(10'000);
        azure.openBrowser = [this](const QUrl &address) {
            vintrell::testing::FollowLikeBrowser(m_network.get(), address);
            return true;
        };
        m_signIn = std::make_unique<core::SignInService>(m_dir.filePath(QStringLiteral("account.json")), false,
                                                         std::make_shared<vintrell::testing::MemorySecretStore>(), azure);
        // Signed in beforehand, past the counter, so a credential can be had.
        Await(m_signIn->SignInAsync({}));
        m_counting = std::make_unique<CountingSignIn>(*m_signIn);

        m_user = fresh("login_");
        m_password = fresh("pw ");
        tds::testserver::TestServer::Settings settings;
        settings.certificatePem = vintrell::testing::TestPki::Instance().server.toPem();
        settings.privateKeyPem = vintrell::testing::TestPki::Instance().serverKey.toPem();
        settings.userName = m_user;
        settings.password = m_password;
        json fixture;
        json empty = json{{"name", ""}, {"type", "nvarchar(128)"}};
        fixture["queries"] = json::array(
            {{{"text", TestStatement.toStdString()},
              {"results", json::array({{{"columns", json::array({empty, empty, empty, empty})},
                                        {"rows", json::array({json::array({"16.0.1000.6", "Developer Edition",
                                                                           m_user.toStdString(), "Sales"})})}}})}}});
        settings.fixture = fixture;
        m_server = std::make_unique<tds::testserver::TestServer>(settings);
        m_address = QStringLiteral("127.0.0.1,") + QString::number(m_server->start());
    }

    void init()
    {
        m_secretFolder = m_dir.filePath(fresh("secrets-"));
        m_account = std::make_unique<desktop::AccountViewModel>(m_counting.get(), m_settings.get());
        m_counting->credentialCalls = 0;
        m_dialogs = std::make_unique<desktop::DialogService>(m_engine, [] { return WindowRegistry::instance()->owner(); });
        m_windows = std::make_unique<CountingWindows>(m_engine, [] { return WindowRegistry::instance()->owner(); });
        m_passwords = newCache();
        m_hub = hubOver(m_passwords);
        m_made.clear();
    }

    void cleanup()
    {
        m_passwords->Forget(m_address, m_user);
        m_hub.reset();
        m_account.reset();
        QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000);
    }

    void cleanupTestCase()
    {
        m_server->stop();
        m_windows.reset();
        m_dialogs.reset();
        m_counting.reset();
        m_signIn->SignOut();
        m_signIn.reset();
        delete m_main;
    }

    void membersAreTheGivenOnes()
    {
        QCOMPARE(m_hub->Account(), m_account.get());
        QCOMPARE(m_hub->Settings(), m_settings.get());
        QCOMPARE(m_hub->Dialogs(), m_dialogs.get());
        QCOMPARE(m_hub->Windows(), m_windows.get());
        QCOMPARE(m_hub->Passwords(), m_passwords);
        QVERIFY(!m_hub->TenantId());
        desktop::DesktopSettings settings = m_settings->Current();
        settings.TenantId = QStringLiteral("3f1c2d4e-0000-4000-8000-00000000abcd");
        m_settings->Save(settings);
        // Read anew on each access.
        QCOMPARE(m_hub->TenantId(), std::optional<QString>(QStringLiteral("3f1c2d4e-0000-4000-8000-00000000abcd")));
        settings.TenantId.reset();
        m_settings->Save(settings);
        QVERIFY(!m_hub->TenantId());
    }

    // Only an Entra target asks the account for its credential, once for the whole set.
    void credentialOnlyForEntra_data()
    {
        QTest::addColumn<QList<int>>("signIns");
        QTest::addColumn<int>("requests");
        QTest::newRow("Windows and SQL logins") << QList<int>{1, 2, 2} << 0;
        QTest::newRow("none") << QList<int>{} << 0;
        QTest::newRow("one Entra among SQL logins") << QList<int>{2, 0, 2} << 1;
        QTest::newRow("two Entra") << QList<int>{0, 0} << 1;
    }

    void credentialOnlyForEntra()
    {
        QFETCH(QList<int>, signIns);
        QFETCH(int, requests);
        QList<SqlTarget> targets;
        for (int kind : signIns)
            targets.append(SqlTarget(QStringLiteral("db%1.example").arg(targets.size()), QStringLiteral("Sales"),
                                     static_cast<SqlSignIn>(kind), false, QStringLiteral("sa")));
        std::shared_ptr<sql::ISqlService> service = Await(m_hub->GetSqlServiceAsync(targets, {}));
        QVERIFY(service);
        QCOMPARE(m_counting->credentialCalls, requests);
        QCOMPARE(m_made.size(), 1);
        QCOMPARE(m_made.constFirst() != nullptr, requests > 0);
    }

    void sameLoginInOtherSpellingIsAskedOnce()
    {
        std::optional<bool> done;
        const QString upper = m_user.toUpper();
        ensure({login(QStringLiteral("  ") + m_address + QStringLiteral(" ")), login(m_address, upper),
                SqlTarget(m_address, QStringLiteral("Other"), SqlSignIn::Windows),
                SqlTarget(m_address, QStringLiteral("Other"), SqlSignIn::SqlLogin, false, QStringLiteral("  "))},
               done);
        QVERIFY(answer(m_password));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(m_windows->asked, QStringList{m_user + QStringLiteral(" on ") + m_address});
        QCOMPARE(m_passwords->Get(m_address, upper), std::optional<QString>(m_password));
        // The work goes on with it: the server takes it.
        QCOMPARE(Await(testConnection(login())).Login, m_user);
    }

    void cancellingTheFirstQuestionAsksNoMore()
    {
        std::optional<bool> done;
        ensure({login(), login(m_address, QStringLiteral("other_login"))}, done);
        QVERIFY(answer(std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(!*done);
        QCOMPARE(m_windows->asked.size(), 1);
        QVERIFY(!m_passwords->Get(m_address, m_user));
    }

    void passwordRememberedInAnEarlierRunIsNotAsked()
    {
        m_passwords->Set(m_address, m_user, m_password, true);
        // A later run: a new cache over the same secure store.
        std::shared_ptr<sql::SqlPasswords> later = newCache();
        std::unique_ptr<PlentorServices> hub = hubOver(later);
        std::optional<bool> done;
        ensure({login()}, done, hub.get());
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QVERIFY(m_windows->asked.isEmpty());
        QCOMPARE(later->Get(m_address, m_user), std::optional<QString>(m_password));
    }

    // SQL Server refuses the password in the cache: the service forgets it, and the next
    // EnsurePasswordsAsync asks again. No log line holds either password.
    void refusedPasswordIsAskedForAgain()
    {
        vintrell::testing::LogCapture log;
        const QString wrong = fresh("wrong-");
        m_hub->RememberPassword(m_address, m_user, wrong, false);
        std::optional<bool> done;
        ensure({login()}, done);
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QVERIFY(m_windows->asked.isEmpty());
        QVERIFY_THROWS_EXCEPTION(sql::SqlPasswordRequiredException, Await(testConnection(login())));
        done.reset();
        ensure({login()}, done);
        QVERIFY(answer(m_password));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(m_windows->asked.size(), 1);
        QCOMPARE(Await(testConnection(login())).Login, m_user);
        const QString entries = log.Entries().join(u'\n');
        QVERIFY(entries.contains(QStringLiteral("Opened")));
        QVERIFY(!entries.contains(wrong));
        QVERIFY(!entries.contains(m_password));
    }

    // The filler works through a SQL service of the hub: an Entra target costs one credential
    // request, and a SQL-login target's backup runs on the test server with the cached password.
    void fillerWrapsTheHubsSqlService()
    {
        QVERIFY(Await(m_hub->CreateFillerAsync(SqlTarget(QStringLiteral("db.example"), QStringLiteral("Sales"),
                                                         SqlSignIn::Entra), {})));
        QCOMPARE(m_counting->credentialCalls, 1);
        QVERIFY(m_made.constLast());

        json fixture = m_server->fixture();
        const json folder = json{{"name", ""}, {"type", "nvarchar(4000)"}};
        fixture["queries"].push_back(
            {{"text", "SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));"},
             {"results", json::array({{{"columns", json::array({folder})}, {"rows", json::array({json::array({"/data"})})}}})}});
        fixture["queries"].push_back({{"text", "BACKUP DATABASE [Sales]"}, {"match", "prefix"}, {"results", json::array()}});
        m_server->setFixture(fixture);
        m_server->clearRequests();
        m_hub->RememberPassword(m_address, m_user, m_password, false);
        std::unique_ptr<engine::PlentorService> filler = Await(m_hub->CreateFillerAsync(login(), {}));
        QCOMPARE(m_counting->credentialCalls, 1);
        QVERIFY(!m_made.constLast());
        const QString backup = Await(filler->BackUpAsync(login(), sql::DatabaseSchema(),
                                                         core::DateTimeOffset::Parse(u"2026-03-04T17:05:09+01:00"), {}));
        QVERIFY2(backup.startsWith(QStringLiteral("/data/Sales")), qPrintable(backup));
        bool loggedIn = false;
        for (const auto &request : m_server->requests())
            loggedIn = loggedIn || (request.kind == u"login" && request.text.contains(m_user));
        QVERIFY(loggedIn);
    }

    void describe_data()
    {
        QTest::addColumn<SqlTarget>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("SQL login, trusted")
            << SqlTarget(QStringLiteral("db1"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, true, QStringLiteral("sa"))
            << QStringLiteral("db1, SQL login sa, trusts its certificate");
        QTest::newRow("Entra, trusted") << SqlTarget(QStringLiteral("db1"), QStringLiteral("Sales"), SqlSignIn::Entra, true)
                                        << QStringLiteral("db1, trusts its certificate");
        QTest::newRow("Entra") << SqlTarget(QStringLiteral("db1"), QStringLiteral("Sales"), SqlSignIn::Entra)
                               << QStringLiteral("db1");
        QTest::newRow("Windows") << SqlTarget(QStringLiteral("db1"), QStringLiteral("Sales"), SqlSignIn::Windows)
                                 << QStringLiteral("db1, Windows sign-in");
        QTest::newRow("server as stored")
            << SqlTarget(QStringLiteral(" tcp:DB1,1433 "), QStringLiteral("Sales"), SqlSignIn::SqlLogin, false,
                         QStringLiteral("Report Reader"))
            << QStringLiteral(" tcp:DB1,1433 , SQL login Report Reader");
    }

    void describe()
    {
        QFETCH(SqlTarget, target);
        QFETCH(QString, text);
        QCOMPARE(PlentorServices::Describe(target), text);
    }

    // Last: it locks the keyring and starts it again unlocked at the end.
    void lockedKeyringKeepsThePasswordForTheRun()
    {
        QVERIFY(g_keyring->lock());
        std::optional<bool> done;
        ensure({login()}, done);
        QVERIFY(answer(m_password, true));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(Await(testConnection(login())).Login, m_user);
        done.reset();
        ensure({login()}, done);
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(m_windows->asked.size(), 1);
        // Asked directly, the hub names the secure store's trouble.
        QCOMPARE(m_hub->RememberPassword(m_address, m_user, m_password, true),
                 std::optional<QString>(QStringLiteral(
                     "Vintrell keeps the password until it closes, but cannot remember it: the system's secure "
                     "store cannot be reached. On Linux, install and unlock a keyring such as gnome-keyring.")));
        QCOMPARE(m_hub->RememberPassword(m_address, m_user, m_password, false), std::nullopt);
        QVERIFY(g_keyring->startKeyring());
        // Nothing reached the store while it was locked.
        QVERIFY(!newCache()->Get(m_address, m_user));
    }
};

int main(int argc, char **argv)
{
    // A keyring of this program's own, so one test can lock it; set up before the first use of
    // the session bus.
    PrivateKeyring keyring;
    if (!keyring.start()) {
        qCritical("%s", qPrintable(keyring.error()));
        return 2;
    }
    const QProcessEnvironment environment = keyring.environment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, environment.value(QString::fromLatin1(name)).toUtf8());
    g_keyring = &keyring;
    QGuiApplication app(argc, argv);
    ServiceHubTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "servicehub_qtest.moc"
