// The service hub over real parts (support/hubfixture.h), with a password cache over the secure
// store of a keyring of this program's own, so one test can lock it.

// glib's headers come before Qt's ("signals").
#include <libsecret/secret.h>

#include "app/plentorservices.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

// A statically linked QML plugin has to be referenced from the program, or the linker may drop it
// and the windows' QML import would fail.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::app;
using desktop::TaskStarter;
using desktop::WindowRegistry;
using sql::SqlSignIn;
using sql::SqlTarget;
using vintrell::testing::Await;
using vintrell::testing::Fresh;
using json = nlohmann::ordered_json;

namespace {

// The saved secrets as the keyring holds them, read around the secure store: one item of the
// store's schema and attributes, whose secret is the Base64 text of a JSON map of names to
// secrets. Null when the keyring holds no such item.
std::optional<QJsonObject> storedSecrets()
{
    // The lookup matches the schema's name as well as the attributes, so both must be the same as
    // those the secure store writes. The entry with the null name ends the attribute list.
    static const SecretSchema schema = {
        "com.vintrell.SavedSecrets",
        SECRET_SCHEMA_NONE,
        {{"Product", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"Kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    GError *error = nullptr;
    // The attributes are passed as name and value pairs, ended by a null. The text that comes back
    // belongs to the caller.
    gchar *text = secret_password_lookup_sync(&schema, nullptr, &error, "Product", "Vintrell", "Kind", "Saved secrets",
                                              nullptr);
    if (error) {
        qWarning("The keyring could not be read: %s", error->message);
        g_error_free(error);
        return std::nullopt;
    }
    // No item and no error means that nothing is saved yet, which reads as an empty map. Only a
    // failed lookup gives nullopt, so callers can tell "nothing stored" from "could not look".
    if (!text)
        return QJsonObject();
    // Decoding makes a copy, so libsecret's text can be freed before the JSON is parsed. Text that
    // is no JSON object ends up as an empty map.
    const QByteArray map = QByteArray::fromBase64(QByteArray(text));
    secret_password_free(text);
    return QJsonDocument::fromJson(map).object();
}

// The stored entries whose name is the server and login's (in any spelling), and whether any
// entry at all holds `password`.
struct StoredFor
{
    // More than one would mean that the same login was saved under two spellings.
    int entries = 0;
    QStringList secrets;
    // Looked for under every name, so a password saved under an unexpected key is noticed too.
    bool passwordAnywhere = false;
};

std::optional<StoredFor> storedFor(const QString &server, const QString &user, const QString &password)
{
    const std::optional<QJsonObject> map = storedSecrets();
    if (!map)
        return std::nullopt;
    StoredFor found;
    // Key builds the entry name from server and login, so the test does not repeat its format. The
    // comparison below ignores case in order to count each spelling.
    const QString key = sql::SqlPasswords::Key(server, user);
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
            ++found.entries;
            found.secrets << it.value().toString();
        }
        found.passwordAnywhere = found.passwordAnywhere || it.value().toString() == password;
    }
    return found;
}

} // namespace

// All tests share one fixture and one main window, while init() renews the hub, the password cache
// and the records of calls. Qt Test runs the slots in the order of their declaration, which the
// last test relies on because it locks the keyring.
class ServiceHubTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // The window that is left in the registry when no dialog is open. It has no parent and is
    // deleted by hand in cleanupTestCase.
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<vintrell::testing::HubFixture> f;

    // Starts EnsurePasswordsAsync; the answer arrives in `out`.
    void ensure(QList<SqlTarget> targets, std::optional<bool> &out, PlentorServices *hub = nullptr)
    {
        // The lambda captures nothing and gets everything as parameters, because a coroutine keeps
        // its parameters but not the closure it was started from. `o` stays a reference, so the
        // caller's optional must live until the task has ended.
        TaskStarter::StartUi([](PlentorServices *h, QList<SqlTarget> t, std::optional<bool> &o) -> QCoro::Task<> {
            o = co_await h->EnsurePasswordsAsync(std::move(t), QString());
        }(hub ? hub : f->hub.get(), std::move(targets), out));
    }

    // Waits for the next password window, types `text` (none: cancels it) and presses Enter.
    bool answer(std::optional<QString> text, bool remember = false)
    {
        QQuickWindow *dialog = vintrell::testing::WaitForDialog(QStringLiteral("SQL login password"));
        if (!dialog)
            return false;
        // nullopt and an empty text differ: the first presses Escape, the second would press Enter
        // on an empty box.
        if (!text) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return true;
        }
        // Key events go to the item with the active focus, so the box needs it before the text is
        // typed.
        dialog->findChild<QQuickItem *>(QStringLiteral("PasswordBox"))->forceActiveFocus();
        // What a click on the Remember box forwards (the window test clicks it for real).
        dialog->property("model").value<QObject *>()->setProperty("remember", remember);
        vintrell::testing::TypeText(dialog, *text);
        QTest::keyClick(dialog, Qt::Key_Return);
        return true;
    }

    // A server or user left null becomes the fixture's own, which the test server accepts.
    SqlTarget login(QString server = {}, QString user = {}) const
    {
        return f->Login(QStringLiteral("Sales"), std::move(server), std::move(user));
    }

    QCoro::Task<sql::SqlConnectionReport> testConnection(SqlTarget target)
    {
        return TestThrough(f->hub.get(), std::move(target));
    }

    // Asks the hub for a service for this one target and tests the connection through it. The
    // local shared pointer keeps the service alive while TestAsync runs.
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
        m_engine = vintrell::testing::NewWindowEngine(this);
        m_main = vintrell::testing::ShowMainWindow(QSize(900, 600));
        QVERIFY(m_main);
        f = std::make_unique<vintrell::testing::HubFixture>(m_engine);
        // Renew does not touch the test server's answers, so this one, given once, serves the
        // connection tests of the whole run.
        f->Answer(f->TestAnswer());
    }

    void init() { f->Renew(); }

    // Waits until the last dialog has left the registry. A password window still open would be
    // taken by the next test's WaitForDialog for its own.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000); }

    void cleanupTestCase()
    {
        f.reset();
        delete m_main;
    }

    void membersAreTheGivenOnes()
    {
        QCOMPARE(f->hub->Account(), f->account.get());
        QCOMPARE(f->hub->Settings(), f->settings.get());
        QCOMPARE(f->hub->Dialogs(), f->dialogs.get());
        QCOMPARE(f->hub->Windows(), f->windows.get());
        QCOMPARE(f->hub->Passwords(), f->passwords);
        QVERIFY(!f->hub->TenantId());
        desktop::DesktopSettings settings = f->settings->Current();
        settings.TenantId = QStringLiteral("3f1c2d4e-0000-4000-8000-00000000abcd");
        f->settings->Save(settings);
        // Read anew on each access.
        QCOMPARE(f->hub->TenantId(), std::optional<QString>(QStringLiteral("3f1c2d4e-0000-4000-8000-00000000abcd")));
        // The settings store is shared by all tests, so the tenant id is removed again.
        settings.TenantId.reset();
        f->settings->Save(settings);
        QVERIFY(!f->hub->TenantId());
    }

    // Only an Entra target asks the account for its credential, once for the whole set.
    void credentialOnlyForEntra_data()
    {
        // The numbers are SqlSignIn values: 0 is Entra, 1 is Windows and 2 is a SQL login.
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
        // Each target gets a server of its own (db0.example, db1.example and so on), so two Entra
        // targets are two connections and still cost one request.
        for (int kind : signIns)
            targets.append(SqlTarget(QStringLiteral("db%1.example").arg(targets.size()), QStringLiteral("Sales"),
                                     static_cast<SqlSignIn>(kind), false, QStringLiteral("sa")));
        std::shared_ptr<sql::ISqlService> service = Await(f->hub->GetSqlServiceAsync(targets, {}));
        QVERIFY(service);
        QCOMPARE(f->counting->credentialCalls, requests);
        // The factory runs once for the whole set, even an empty one, and gets a null credential
        // when no target signs in with Entra.
        QCOMPARE(f->made.size(), 1);
        QCOMPARE(f->made.constFirst() != nullptr, requests > 0);
    }

    void sameLoginInOtherSpellingIsAskedOnce()
    {
        std::optional<bool> done;
        const QString upper = f->user.toUpper();
        // The first two targets are one login, with blanks around the server and with the user in
        // capitals. The Windows target needs no password, and a login of blanks only is not asked
        // about. That leaves one question out of four targets.
        ensure({login(QStringLiteral("  ") + f->address + QStringLiteral(" ")), login(f->address, upper),
                SqlTarget(f->address, QStringLiteral("Other"), SqlSignIn::Windows),
                SqlTarget(f->address, QStringLiteral("Other"), SqlSignIn::SqlLogin, false, QStringLiteral("  "))},
               done);
        QVERIFY(answer(f->password));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        // The question names the server without the blanks that the first target carried.
        QCOMPARE(f->windows->asked, QStringList{f->user + QStringLiteral(" on ") + f->address});
        QCOMPARE(f->passwords->Get(f->address, upper), std::optional<QString>(f->password));
        // The work goes on with it: the server takes it.
        QCOMPARE(Await(testConnection(login())).Login, f->user);
    }

    void cancellingTheFirstQuestionAsksNoMore()
    {
        std::optional<bool> done;
        // Two different logins would mean two questions. Cancelling the first answers false for
        // the whole set, and the second is never put.
        ensure({login(), login(f->address, QStringLiteral("other_login"))}, done);
        QVERIFY(answer(std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(!*done);
        QCOMPARE(f->windows->asked.size(), 1);
        QVERIFY(!f->passwords->Get(f->address, f->user));
    }

    void passwordRememberedInAnEarlierRunIsNotAsked()
    {
        // The last argument asks for the password to be remembered, which is what lets another
        // cache find it.
        f->passwords->Set(f->address, f->user, f->password, true);
        // A later run: a new cache over the same secure store.
        std::shared_ptr<sql::SqlPasswords> later = f->NewCache();
        std::unique_ptr<PlentorServices> hub = f->HubOver(later);
        std::optional<bool> done;
        // The second hub shares the fixture's windows, so a question from it would show up in
        // `asked` as well.
        ensure({login()}, done, hub.get());
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QVERIFY(f->windows->asked.isEmpty());
        QCOMPARE(later->Get(f->address, f->user), std::optional<QString>(f->password));
    }

    // The run's password window: either answer makes the password usable at once, and only
    // Remember puts it in the keyring, as exactly one entry for the server and login, which a
    // later run finds without asking.
    void rememberDecidesWhatTheKeyringKeeps_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("Remember off") << false;
        QTest::newRow("Remember on") << true;
    }

    void rememberDecidesWhatTheKeyringKeeps()
    {
        QFETCH(bool, remember);
        // Checked first, so that an entry found at the end can only come from this test's answer.
        const std::optional<StoredFor> before = storedFor(f->address, f->user, f->password);
        QVERIFY(before);
        QCOMPARE(before->entries, 0);
        std::optional<bool> done;
        ensure({login()}, done);
        QVERIFY(answer(f->password, remember));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(f->windows->asked.size(), 1);
        QCOMPARE(f->passwords->Get(f->address, f->user), std::optional<QString>(f->password));
        // The server accepts the login whether or not Remember was ticked, so saving is not needed
        // for the password to work.
        QCOMPARE(Await(testConnection(login())).Login, f->user);

        const std::optional<StoredFor> after = storedFor(f->address, f->user, f->password);
        QVERIFY(after);
        if (remember) {
            QCOMPARE(after->entries, 1);
            QCOMPARE(after->secrets, QStringList{f->password});
            // A new cache has nothing in memory, so what it returns was read from the secure
            // store, as in a later run.
            QCOMPARE(f->NewCache()->Get(f->address, f->user), std::optional<QString>(f->password));
        } else {
            QCOMPARE(after->entries, 0);
            QVERIFY(!after->passwordAnywhere);
            QVERIFY(!f->NewCache()->Get(f->address, f->user));
        }
    }

    // SQL Server refuses the password in the cache: the service forgets it, and the next
    // EnsurePasswordsAsync asks again. No log line holds either password.
    void refusedPasswordIsAskedForAgain()
    {
        // Made before the first password is handed over, so that the log lines of the whole test
        // are captured.
        vintrell::testing::LogCapture log;
        const QString wrong = Fresh("wrong-");
        f->hub->RememberPassword(f->address, f->user, wrong, false);
        std::optional<bool> done;
        // A cached password is enough for EnsurePasswordsAsync. It does not try it on the server,
        // so the wrong one passes here and fails only when the connection is opened.
        ensure({login()}, done);
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QVERIFY(f->windows->asked.isEmpty());
        QVERIFY_THROWS_EXCEPTION(sql::SqlPasswordRequiredException, Await(testConnection(login())));
        // Without this the wait below would end at once on the answer of the first call.
        done.reset();
        ensure({login()}, done);
        QVERIFY(answer(f->password));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(f->windows->asked.size(), 1);
        QCOMPARE(Await(testConnection(login())).Login, f->user);
        const QString entries = log.Entries().join(u'\n');
        // Shows that the capture did record the connection. Otherwise the two checks that follow
        // would also pass on an empty log.
        QVERIFY(entries.contains(QStringLiteral("Opened")));
        QVERIFY(!entries.contains(wrong));
        QVERIFY(!entries.contains(f->password));
    }

    // The filler works through a SQL service of the hub: an Entra target costs one credential
    // request, and a SQL-login target's backup runs on the test server with the cached password.
    void fillerWrapsTheHubsSqlService()
    {
        // The Entra filler is only created, not used. That alone costs the credential request.
        QVERIFY(Await(f->hub->CreateFillerAsync(SqlTarget(QStringLiteral("db.example"), QStringLiteral("Sales"),
                                                         SqlSignIn::Entra), {})));
        QCOMPARE(f->counting->credentialCalls, 1);
        QVERIFY(f->made.constLast());

        // The canned answer for the server's backup folder. The backup path checked below starts
        // with it.
        f->Answer(vintrell::testing::HubFixture::Rows(
            QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));"),
            {QStringLiteral("/data")}));
        // Matched by prefix, because the rest of the BACKUP statement, such as the file name, is
        // not fixed by this test. The empty result list stands for a statement that returns no
        // rows.
        f->Answer({{"text", "BACKUP DATABASE [Sales]"}, {"match", "prefix"}, {"results", json::array()}});
        // Drops the requests of earlier tests, so a login found below belongs to this filler.
        f->server->clearRequests();
        f->hub->RememberPassword(f->address, f->user, f->password, false);
        std::unique_ptr<engine::PlentorService> filler = Await(f->hub->CreateFillerAsync(login(), {}));
        // Still 1: the filler for the SQL login asked for no credential, and its service was made
        // with a null one.
        QCOMPARE(f->counting->credentialCalls, 1);
        QVERIFY(!f->made.constLast());
        const QString backup = Await(filler->BackUpAsync(login(), sql::DatabaseSchema(),
                                                         core::DateTimeOffset::Parse(u"2026-03-04T17:05:09+01:00"), {}));
        // Only the folder and the database name are compared. What follows them in the path is
        // left open.
        QVERIFY2(backup.startsWith(QStringLiteral("/data/Sales")), qPrintable(backup));
        bool loggedIn = false;
        for (const auto &request : f->server->requests())
            loggedIn = loggedIn || (request.kind == u"login" && request.text.contains(f->user));
        QVERIFY(loggedIn);
    }

    // Entra is the sign-in that goes unmentioned, and trust adds its clause to whatever stands
    // before it. The server is shown exactly as stored, so the last row keeps the blank before its
    // comma.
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
        QVERIFY(vintrell::testing::OwnKeyring()->lock());
        std::optional<bool> done;
        ensure({login()}, done);
        // Remember is ticked although the keyring is locked. The failed save must not turn the
        // answer into a cancelled one.
        QVERIFY(answer(f->password, true));
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        QCOMPARE(Await(testConnection(login())).Login, f->user);
        done.reset();
        ensure({login()}, done);
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 5000);
        QVERIFY(*done);
        // The second call found the password in the cache, so the count stays at the one question
        // from before.
        QCOMPARE(f->windows->asked.size(), 1);
        // Asked directly, the hub names the secure store's trouble.
        QCOMPARE(f->hub->RememberPassword(f->address, f->user, f->password, true),
                 std::optional<QString>(QStringLiteral(
                     "Vintrell keeps the password until it closes, but cannot remember it: the system's secure "
                     "store cannot be reached. On Linux, install and unlock a keyring such as gnome-keyring.")));
        // Without remembering, the secure store is not needed, so there is no trouble to report
        // even while it is locked.
        QCOMPARE(f->hub->RememberPassword(f->address, f->user, f->password, false), std::nullopt);
        // Needed before the new cache below can read the store, and for the fixture, which removes
        // its login from the store when it ends.
        QVERIFY(vintrell::testing::OwnKeyring()->startKeyring());
        // Nothing reached the store while it was locked.
        QVERIFY(!f->NewCache()->Get(f->address, f->user));
    }
};

int main(int argc, char **argv)
{
    // The test object is made inside the callback, when the keyring's environment is set and the
    // application object exists. The result of qExec, the number of failed tests, becomes the exit
    // code.
    return vintrell::testing::ExecWithOwnKeyring(argc, argv, [&] {
        ServiceHubTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "servicehub_qtest.moc"
