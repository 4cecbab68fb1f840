// The database picker over the service hub's real parts (support/hubfixture.h): the TDS test
// server for the server's list and the connection test, the HTTPS fake of Resource Graph for the
// Azure list, real confirm dialogs and the picker window offscreen, and a keyring of this
// program's own so one test can lock it.

#include "app/pickdatabaseviewmodel.h"
#include "app/plentorwindows.h"
#include "desktop/dialoghost.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/testapp.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

// Links in the static QML plugin, so that the picker window's imports can be resolved.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::app;
using desktop::TaskStarter;
using desktop::WindowRegistry;
using sql::SqlSignIn;
using sql::SqlTarget;
using vintrell::testing::Await;
using vintrell::testing::Fresh;
using vintrell::testing::HubFixture;
using json = nlohmann::ordered_json;

namespace {

// SQL Server gives its four system databases the ids 1 to 4, and state 0 means online. The names
// are excluded as well as the ids.
const QString DatabasesStatement = QStringLiteral(
    "SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name NOT IN (N'master', N'tempdb', "
    "N'model', N'msdb') ORDER BY name");
// Both hints start with a space because they follow directly after another sentence;
// listFailures() compares the end of the error with them.
const QString CertificateHint =
    QStringLiteral(" If the server is on your own network, tick Trust the server's certificate and try again.");
const QString TypeTheNameHint = QStringLiteral(" You can type the database's name instead.");
const QString StoreSentence = QStringLiteral(
    "Vintrell keeps the password until it closes, but cannot remember it: the system's secure store cannot be "
    "reached. On Linux, install and unlock a keyring such as gnome-keyring.");

// Keeps the order of the rows, so comparing the result checks the order as well as the names.
QStringList labels(const PickDatabaseViewModel &model)
{
    QStringList names;
    for (const DatabaseChoiceViewModel *choice : model.Choices())
        names.append(choice->label());
    return names;
}

} // namespace

class PickDatabaseTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_main = nullptr;
    // Shared by all tests and made once; init() renews it before each test.
    std::unique_ptr<HubFixture> f;

    // The test server answers the database list (optionally slowly) and the connection test.
    void serve(QStringList databases, int delayMs = 0)
    {
        // Takes the server's current fixture and replaces only its queries. Each call therefore
        // drops the previous database list, and settings outside the queries stay.
        json fixture = f->server->fixture();
        fixture["queries"] = json::array();
        json list = HubFixture::Rows(DatabasesStatement, databases);
        // Without a delay the key is left out altogether.
        if (delayMs > 0)
            list["delayMs"] = delayMs;
        fixture["queries"].push_back(list);
        fixture["queries"].push_back(f->TestAnswer());
        f->server->setFixture(fixture);
    }

    // A picker in "SQL Server by name" mode on the test server with its SQL login.
    std::unique_ptr<PickDatabaseViewModel> byName(QString password = {})
    {
        // Passing a target is what starts the picker by name; with std::nullopt it starts in Azure
        // mode, as startValues() shows.
        auto model = std::make_unique<PickDatabaseViewModel>(f->hub.get(), QStringLiteral("Pick"), f->Login());
        // Set separately because a target holds no password. The default is an empty box.
        model->setPassword(password);
        return model;
    }

    // Starts the window service's picker over `model`; `closed` turns true once it has closed.
    QQuickWindow *show(PickDatabaseViewModel &model, bool &closed)
    {
        // Pointers and references go in as parameters, because captures would die with the
        // temporary lambda. The model and closed must outlive the window, so a test that calls
        // show() waits for closed before it returns.
        TaskStarter::StartUi([](PlentorWindows *w, PickDatabaseViewModel *m, bool &c) -> QCoro::Task<> {
            co_await w->ShowPickDatabaseAsync(m);
            c = true;
        }(f->windows.get(), &model, closed));
        // Found by title, so no other window with the model's title may be open at the same time.
        return vintrell::testing::WaitForDialog(model.title());
    }

    // Answers the next confirm dialog with its Yes or No button.
    bool confirm(bool yes, QString *question = nullptr)
    {
        QQuickWindow *dialog = vintrell::testing::WaitForDialog(QStringLiteral("Vintrell"));
        // Without a dialog the answer is false and nothing is clicked; the caller's QVERIFY then
        // reports it.
        if (!dialog)
            return false;
        // Read before the click, since the dialog may be gone afterwards.
        if (question)
            *question = dialog->findChild<QQuickItem *>(QStringLiteral("QuestionText"))->property("text").toString();
        return vintrell::testing::Click(dialog, yes ? QStringLiteral("YesButton") : QStringLiteral("NoButton"));
    }

    // Runs a pick whose test fails and answers the confirm dialog.
    void pickAnswering(PickDatabaseViewModel &model, bool yes, QString *question = nullptr)
    {
        bool done = false;
        // Started as a task of its own: the pick cannot finish until confirm() has clicked in the
        // dialog that it opens, so waiting for it here would never get to the click.
        TaskStarter::StartUi([](PickDatabaseViewModel *m, bool &d) -> QCoro::Task<> {
            co_await m->PickAsync({});
            d = true;
        }(&model, done));
        QVERIFY(confirm(yes, question));
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    }

    // Reads through a new cache each time. A password that only the hub's own cache holds in
    // memory does not show up; one in the keyring does.
    std::optional<QString> stored() const { return f->NewCache()->Get(f->address, f->user); }

private slots:
    void initTestCase()
    {
        m_engine = vintrell::testing::NewWindowEngine(this);
        m_main = vintrell::testing::ShowMainWindow(QSize(1000, 900));
        QVERIFY(m_main);
        f = std::make_unique<HubFixture>(m_engine);
    }

    void init()
    {
        // Renew comes first because serve() edits the fixture of the server that f holds.
        f->Renew();
        // Starts each test with an empty database list; a test that wants rows calls serve()
        // again.
        serve({});
    }

    // Waits until only the main window is left, since the next test looks for its dialogs by title
    // and could find an old one.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000); }

    void cleanupTestCase()
    {
        // The fixture goes before the main window, the reverse of initTestCase().
        f.reset();
        delete m_main;
    }

    void startValues()
    {
        // Without a target the picker starts in Azure mode, with Windows as the sign-in for the
        // by-name mode.
        PickDatabaseViewModel fresh(f->hub.get(), QStringLiteral("New fill"), std::nullopt);
        QCOMPARE(fresh.title(), QStringLiteral("New fill"));
        QVERIFY(fresh.isAzure());
        QVERIFY(fresh.useWindows() && !fresh.useEntra() && !fresh.useSqlLogin());
        for (const QString &text : {fresh.serverName(), fresh.userName(), fresh.password(), fresh.databaseName()})
            QVERIFY(text.isEmpty());
        QVERIFY(!fresh.rememberPassword() && !fresh.trustServerCertificate());
        QVERIFY(fresh.Choices().isEmpty() && !fresh.SelectedChoice());
        // Null, not merely empty, is how the model says that there is no status or error line to
        // show.
        QVERIFY(!fresh.isBusy() && fresh.status().isNull() && fresh.error().isNull());
        QVERIFY(!fresh.isDone() && !fresh.Picked());

        // Changing the database of a SQL-login fill on an Azure server: the target's own sign-in
        // wins over the Azure rule, and the password stays empty.
        const SqlTarget current(QStringLiteral("shop.database.windows.net"), QStringLiteral("Orders"),
                                SqlSignIn::SqlLogin, true, QStringLiteral("sa"));
        PickDatabaseViewModel change(f->hub.get(), QStringLiteral("Change"), current);
        QVERIFY(!change.isAzure());
        QCOMPARE(change.serverName(), current.Server());
        QVERIFY(change.useSqlLogin() && !change.useWindows() && !change.useEntra());
        QCOMPARE(change.userName(), QStringLiteral("sa"));
        QVERIFY(change.trustServerCertificate());
        // The current database, Orders, is not filled in either: a change has to name or pick the
        // new one.
        QVERIFY(change.password().isEmpty() && change.databaseName().isEmpty());
        const PickDatabaseViewModel windows(f->hub.get(), QStringLiteral("Change"),
                                            SqlTarget(QStringLiteral("sqlhost"), QStringLiteral("d"), SqlSignIn::Windows));
        QVERIFY(windows.useWindows() && !windows.useEntra() && !windows.useSqlLogin());
        QVERIFY(windows.userName().isEmpty());
    }

    void azureServerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("azure");
        // Surrounding spaces, the tcp: prefix, the port and the case must all be ignored: what
        // counts is that the host reads shop.database.windows.net.
        QTest::newRow("prefix, port, upper case") << QStringLiteral(" TCP:Shop.DATABASE.Windows.NET,1433 ") << true;
        QTest::newRow("China cloud") << QStringLiteral("shop.database.chinacloudapi.cn") << true;
        // The Azure suffix counts only at the end of the host name, so a longer name that merely
        // contains it is an ordinary server.
        QTest::newRow("suffix in the middle") << QStringLiteral("shop.database.windows.net.corp.example") << false;
        QTest::newRow("named instance") << QStringLiteral("sqlhost\\SQLEXPRESS") << false;
    }

    void azureServerNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, azure);
        PickDatabaseViewModel model(f->hub.get(), QStringLiteral("Pick"), std::nullopt);
        model.setIsAzure(false);
        model.setTrustServerCertificate(true);
        // Set last, because setting the name is what switches the sign-in: an Azure name selects
        // Entra and any other leaves Windows.
        model.setServerName(name);
        QCOMPARE(PickDatabaseViewModel::IsAzureServer(name), azure);
        QCOMPARE(model.useEntra(), azure);
        QCOMPARE(model.useWindows(), !azure);
        // Windows may be chosen again, yet an Azure server still gets Entra and no trust.
        model.setUseWindows(true);
        QVERIFY(model.useWindows() && !model.useEntra());
        const SqlTarget target = model.ServerTarget(QStringLiteral("Orders"));
        // Only the outer spaces go. The prefix, the port and the upper case stay in the target as
        // typed, although the Azure check ignores them.
        QCOMPARE(target.Server(), name.trimmed());
        QCOMPARE(target.SignIn(), azure ? SqlSignIn::Entra : SqlSignIn::Windows);
        QCOMPARE(target.TrustServerCertificate(), !azure);
        QVERIFY(!target.UserName());
    }

    // What List and Use this database say before they reach any server.
    void refusalsBeforeWork_data()
    {
        // The first column is a keyword that refusalsBeforeWork() turns into a state of the model;
        // pick chooses between PickAsync and ListAsync.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QString>("error");
        QTest::newRow("Azure, signed out") << "signed-out" << false
                                           << "Sign in first to list your Azure SQL databases.";
        QTest::newRow("no server") << "blank-server" << false << "Type the server's name.";
        QTest::newRow("no login, list") << "blank-login" << false << "Type the SQL login's name.";
        QTest::newRow("no login, pick") << "blank-login" << true << "Type the SQL login's name.";
        QTest::newRow("no password") << "no-password" << false << "Type the password.";
        QTest::newRow("Azure, typed name ignored") << "azure-typed" << true << "Pick a database.";
        QTest::newRow("by name, nothing picked") << "nothing" << true << "Pick a database, or type one's name.";
    }

    void refusalsBeforeWork()
    {
        QFETCH(QString, setup);
        QFETCH(bool, pick);
        QFETCH(QString, error);
        desktop::AccountViewModel signedOut(f->counting.get(), f->settings.get());
        // Same SQL factory, settings, dialogs and passwords as the fixture's hub, but with an
        // account that has not signed in.
        PlentorServices outHub(f->hub->SqlFactory(), &signedOut, nullptr, f->settings.get(), nullptr,
                               f->dialogs.get(), f->windows.get(), f->passwords);
        // Azure setups start without a target, the others with the SQL login. The setups
        // no-password and nothing need no branch below, because a fresh model has neither a
        // password nor a chosen database.
        PickDatabaseViewModel model(setup == u"signed-out" ? &outHub : f->hub.get(), QStringLiteral("Pick"),
                                    setup.startsWith(u"azure") || setup == u"signed-out" ? std::nullopt
                                                                                          : std::optional(f->Login()));
        if (setup == u"blank-server")
            model.setServerName(QStringLiteral("  "));
        if (setup == u"blank-login") {
            model.setUserName(QStringLiteral(" "));
            // With a database named, the pick gets past the check for a missing database, so the
            // missing login is what it reports.
            model.setDatabaseName(QStringLiteral("Sales"));
        }
        if (setup == u"azure-typed")
            model.setDatabaseName(QStringLiteral("Sales"));
        // Clears earlier traffic, so that the empty request list below speaks of this call alone.
        f->server->clearRequests();
        Await(pick ? model.PickAsync({}) : model.ListAsync({}));
        QCOMPARE(model.error(), error);
        QVERIFY(!model.isBusy() && !model.isDone());
        QVERIFY(f->server->requests().empty());
        // The Resource Graph fake must stay untouched too, which matters for the Azure rows.
        QCOMPARE(f->graph.requests.size(), 0);
    }

    void listsTheServerWithoutChoosingARow()
    {
        // Gamma stands before Delta on purpose: the labels must come out in the server's order, so
        // a picker that sorted them itself would fail.
        serve({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta"),
               QStringLiteral("Sales")});
        auto model = byName(f->password);
        QSignalSpy busy(model.get(), &PickDatabaseViewModel::isBusyChanged);
        Await(model->ListAsync({}));
        // Two changes, one to busy and one back; a third would mean that the state flickered
        // during the list.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(model->status(), QStringLiteral("Found 5. Pick one."));
        QVERIFY(model->error().isNull());
        QCOMPARE(labels(*model), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                                              QStringLiteral("Delta"), QStringLiteral("Sales")}));
        QVERIFY(!model->SelectedChoice());
        const DatabaseChoiceViewModel *beta = model->Choices().at(1);
        // The row's target is the login the list was made with, with the row's own database put
        // in.
        QCOMPARE(beta->Target(), f->Login(QStringLiteral("Beta")));
        QCOMPARE(beta->detail(), f->address + QStringLiteral(", SQL login ") + f->user);
        // The typed password worked: with Remember off it is not stored.
        QVERIFY(!stored());
        QVERIFY(model->storeNote().isNull());
        // Listing again with no databases must replace the old count with a sentence of its own.
        serve({});
        Await(model->ListAsync({}));
        QCOMPARE(model->status(), QStringLiteral("No databases found."));
    }

    // Counts in this window are invariant, whatever the user's locale groups digits with.
    void foundCountIgnoresTheLocale()
    {
        QStringList names;
        // Padded to four digits, so the names run from Db0000 to Db1233.
        for (int i = 0; i < 1234; ++i)
            names.append(QStringLiteral("Db%1").arg(i, 4, 10, QLatin1Char('0')));
        serve(names);
        // A default-made QLocale is a copy of the current default, kept for restoring it.
        const QLocale before;
        // German groups digits with a dot, so a count that followed the locale would read 1.234.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto model = byName(f->password);
        Await(model->ListAsync({}));
        // Restored before the comparison: a failing QCOMPARE returns at once and would leave the
        // German locale set for the tests after it.
        QLocale::setDefault(before);
        QCOMPARE(model->status(), QStringLiteral("Found 1234. Pick one."));
    }

    // Switching the mode drops the error and the result line the other mode left; a list that
    // still runs keeps its progress line.
    void modeSwitchDropsTheOtherModesLines()
    {
        desktop::AccountViewModel signedOut(f->counting.get(), f->settings.get());
        PlentorServices outHub(f->hub->SqlFactory(), &signedOut, nullptr, f->settings.get(), nullptr,
                               f->dialogs.get(), f->windows.get(), f->passwords);
        PickDatabaseViewModel azure(&outHub, QStringLiteral("Pick"), std::nullopt);
        // Being signed out is an easy way to get an error that belongs to the Azure mode alone.
        Await(azure.ListAsync({}));
        QCOMPARE(azure.error(), QStringLiteral("Sign in first to list your Azure SQL databases."));
        azure.setIsAzure(false);
        QVERIFY(azure.error().isNull());

        serve({QStringLiteral("Sales")});
        auto model = byName(f->password);
        Await(model->ListAsync({}));
        QCOMPARE(model->status(), QStringLiteral("Found 1. Pick one."));
        model->setIsAzure(true);
        QVERIFY(model->status().isNull());

        // Five seconds keep the list running while the mode is switched; the cancel below ends it
        // early.
        serve({QStringLiteral("Sales")}, 5000);
        model->setIsAzure(false);
        // Run through the command and not through ListAsync, so that listCancelCommand() can stop
        // it.
        model->listCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(model->isBusy(), 5000);
        const QString running = model->status();
        QVERIFY(running.startsWith(QStringLiteral("Listing the databases on ")));
        model->setIsAzure(true);
        // Compared with the text read before the switch, so the progress line must survive
        // unchanged.
        QCOMPARE(model->status(), running);
        model->listCancelCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isBusy(), 5000);
    }

    void rememberedPasswordListsWithoutTyping()
    {
        serve({QStringLiteral("Sales")});
        f->hub->RememberPassword(f->address, f->user, f->password, true);
        // A new cache stands for a later run of the program: it holds nothing in memory, so the
        // password has to come from the keyring.
        std::shared_ptr<sql::SqlPasswords> later = f->NewCache();
        std::unique_ptr<PlentorServices> hub = f->HubOver(later);
        // No password is set on this model, which is the point of the test.
        PickDatabaseViewModel model(hub.get(), QStringLiteral("Change"), f->Login());
        Await(model.ListAsync({}));
        QVERIFY2(model.error().isNull(), qPrintable(model.error()));
        QCOMPARE(labels(model), QStringList{QStringLiteral("Sales")});
    }

    void typedNameWinsOverTheSelectedRow()
    {
        serve({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        auto model = byName(f->password);
        Await(model->ListAsync({}));
        model->select(1);
        QCOMPARE(model->SelectedChoice(), model->Choices().at(1));
        model->setDatabaseName(QStringLiteral("  Typed "));
        Await(model->PickAsync({}));
        QVERIFY(model->isDone());
        // The outer spaces are cut from the typed name. Typed is not among the listed rows, so a
        // name need not be in the list to be used.
        QCOMPARE(*model->Picked(), f->Login(QStringLiteral("Typed")));
        // A finished pick empties the password box.
        QVERIFY(model->password().isEmpty());
        // The last request being a batch shows that the pick ran a statement on the server and did
        // not just accept the name.
        QCOMPARE(f->server->requests().back().kind, QStringLiteral("batch"));
    }

    void selectionMovesOnlyByTheUser()
    {
        serve({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        auto model = byName(f->password);
        Await(model->ListAsync({}));
        QCOMPARE(model->selectedIndex(), -1);
        // From no selection, which is -1, one step down lands on row 0.
        model->moveSelection(1);
        QCOMPARE(model->selectedIndex(), 0);
        // 0 plus 5 would be 5, so the move stops at the last row, index 2.
        model->moveSelection(5);
        QCOMPARE(model->selectedIndex(), 2);
        model->moveSelection(-1);
        QCOMPARE(model->selectedIndex(), 1);
        // Unlike moveSelection(), an index outside the list is not pulled back to the nearest row
        // but clears the selection.
        model->select(7);
        QVERIFY(!model->SelectedChoice());
        // Selects a valid row first, so that the empty selection after the new list is a real
        // change.
        model->select(0);
        // A new list drops the old rows and the selection.
        Await(model->ListAsync({}));
        QVERIFY(!model->SelectedChoice());
    }

    // The sentence of a failed list: the short text and one hint.
    void listFailures_data()
    {
        QTest::addColumn<QString>("server");
        // False makes the client reject the test server's certificate, which the two certificate
        // rows rely on.
        QTest::addColumn<bool>("trustAuthority");
        QTest::addColumn<bool>("trustTicked");
        QTest::addColumn<QString>("hint");
        QTest::newRow("unreachable") << "127.0.0.1,1" << true << false << TypeTheNameHint;
        QTest::newRow("named instance without a browser") << "127.0.0.1\\NOSUCH" << true << false << TypeTheNameHint;
        QTest::newRow("certificate, trust off") << "test" << false << false << CertificateHint;
        // Advice to tick the trust box would be useless when it is already ticked, so the hint
        // about typing the name takes its place.
        QTest::newRow("certificate, trust on") << "test" << false << true << TypeTheNameHint;
    }

    void listFailures()
    {
        QFETCH(QString, server);
        QFETCH(bool, trustAuthority);
        QFETCH(bool, trustTicked);
        QFETCH(QString, hint);
        f->trustTestAuthority = trustAuthority;
        auto model = byName(f->password);
        model->setUseWindows(true);
        // The word test means the fixture's own address, which byName() has already filled in.
        if (server != u"test")
            model->setServerName(server);
        model->setTrustServerCertificate(trustTicked);
        Await(model->ListAsync({}));
        QVERIFY(model->Choices().isEmpty());
        QVERIFY(model->status().isNull());
        QVERIFY(!model->isBusy());
        QVERIFY2(model->error().endsWith(hint), qPrintable(model->error()));
        QVERIFY2(!model->error().contains(QLatin1Char('\n')), qPrintable(model->error()));
        // At least a short sentence has to stand before the hint: an error made of the hint alone
        // would pass the check above but not this one.
        QVERIFY(model->error().size() > hint.size() + 10);
        // The certificate hint replaces the other one; the two never appear together.
        if (hint == CertificateHint)
            QVERIFY(!model->error().contains(TypeTheNameHint));
    }

    void failedTestAsksToUseItAnyway_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }

    void failedTestAsksToUseItAnyway()
    {
        QFETCH(bool, yes);
        auto model = byName(QStringLiteral("typed"));
        // Port 1 has no listener, so the connection test fails and the picker has to ask.
        model->setServerName(QStringLiteral("127.0.0.1,1"));
        model->setDatabaseName(QStringLiteral("Sales"));
        QString question;
        pickAnswering(*model, yes, &question);
        QCOMPARE(question, QStringLiteral("Vintrell could not reach Sales on 127.0.0.1,1. Use it anyway?"));
        QCOMPARE(model->isDone(), yes);
        QVERIFY(model->status().isNull() && !model->isBusy());
        if (yes) {
            // After Yes the target is taken as typed although its test failed.
            QCOMPARE(*model->Picked(), f->Login(QStringLiteral("Sales"), QStringLiteral("127.0.0.1,1")));
            QVERIFY(model->password().isEmpty());
            QVERIFY(model->error().isNull());
        } else {
            QVERIFY(!model->Picked());
            QVERIFY(!model->error().isEmpty());
            // The name was typed already, so the hint to type it has no place here, unlike after a
            // failed list.
            QVERIFY(!model->error().endsWith(TypeTheNameHint));
            // After No the typed password stays, so the user can correct something else and try
            // again.
            QCOMPARE(model->password(), QStringLiteral("typed"));
        }
    }

    // A typed password with Remember reaches the keyring only once a list with it has worked,
    // and under the server the listing used.
    void rememberedOnlyAfterItWorked()
    {
        // The delay of 600 ms leaves time to look at the keyring while the answer is still out.
        serve({QStringLiteral("Sales")}, 600);
        auto model = byName(f->password);
        model->setRememberPassword(true);
        bool done = false;
        TaskStarter::StartUi([](PickDatabaseViewModel *m, bool &d) -> QCoro::Task<> {
            co_await m->ListAsync({});
            d = true;
        }(model.get(), done));
        QTRY_VERIFY_WITH_TIMEOUT(model->isBusy(), 5000);
        // 200 ms falls inside the 600 ms delay: the password has been typed and sent for, but has
        // not yet worked, so nothing may be stored.
        QTest::qWait(200);
        QVERIFY(!done);
        QVERIFY(!stored());
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(stored(), std::optional<QString>(f->password));
    }

    // A row keeps the target it was listed with: the password typed afterwards is tried and
    // remembered for that row's server, not for what the server box says now.
    void passwordGoesWithThePickedRowsServer()
    {
        serve({QStringLiteral("Sales")});
        auto model = byName(f->password);
        Await(model->ListAsync({}));
        QCOMPARE(model->Choices().size(), 1);
        // Clears whatever the cache holds for this login after the list, so the pick has to work
        // with the password in the box.
        f->passwords->Forget(f->address, f->user);
        // Changed after the list was made: the box and the row now name different servers.
        model->setServerName(QStringLiteral("elsewhere.example"));
        model->setRememberPassword(true);
        model->select(0);
        Await(model->PickAsync({}));
        QVERIFY2(model->isDone(), qPrintable(model->error()));
        QCOMPARE(model->Picked()->Server(), f->address);
        QCOMPARE(stored(), std::optional<QString>(f->password));
        // The server now in the box must have received nothing.
        QVERIFY(!f->NewCache()->Get(QStringLiteral("elsewhere.example"), f->user));
    }

    // A refused password never reaches the keyring and does not delete the one remembered before.
    void wrongPasswordLeavesTheKeyringAlone()
    {
        serve({QStringLiteral("Sales")});
        // Remember is ticked below, so only the refusal keeps this password out of the keyring.
        auto model = byName(QStringLiteral("wrong one"));
        model->setRememberPassword(true);
        Await(model->ListAsync({}));
        QVERIFY(model->Choices().isEmpty());
        QVERIFY(!model->error().isEmpty());
        QVERIFY(!stored());

        // Puts the right password in the keyring while the box still holds the wrong one. The next
        // list must fail with the typed one and leave the stored one as it is.
        f->hub->RememberPassword(f->address, f->user, f->password, true);
        Await(model->ListAsync({}));
        QVERIFY(!model->error().isEmpty());
        QCOMPARE(stored(), std::optional<QString>(f->password));
        // The remembered one is used again once the box is empty.
        model->setPassword(QString());
        Await(model->ListAsync({}));
        QVERIFY2(model->error().isNull(), qPrintable(model->error()));
        QCOMPARE(labels(*model), QStringList{QStringLiteral("Sales")});
    }

    // With the keyring locked, the secure store's sentence stays on its own line after the list's
    // status, and a pick asks before going on without remembering.
    void storeSentenceIsShownWhereItStays()
    {
        serve({QStringLiteral("Sales")});
        // The keyring belongs to this test program, see main(), so locking it touches nothing of
        // the user's.
        QVERIFY(vintrell::testing::OwnKeyring()->lock());
        auto model = byName(f->password);
        model->setRememberPassword(true);
        Await(model->ListAsync({}));
        // The list itself succeeds: a keyring that cannot be reached affects only remembering, and
        // its sentence goes to storeNote, not to error.
        QCOMPARE(model->status(), QStringLiteral("Found 1. Pick one."));
        QCOMPARE(model->storeNote(), StoreSentence);
        model->select(0);
        QString question;
        // Here the connection test succeeds; the question comes from the failed remembering, and
        // Yes goes on without it.
        pickAnswering(*model, true, &question);
        QCOMPARE(question, QStringLiteral("Use Sales without remembering the password?"));
        QVERIFY(model->isDone());
        // Started again before stored() reads it, since a locked keyring could not show whether
        // the password had been kept.
        QVERIFY(vintrell::testing::OwnKeyring()->startKeyring());
        QVERIFY(!stored());
    }

    void azureListShowsTheAccountsDatabases()
    {
        // Gives the same two databases for any request. The second one leaves out the group, the
        // subscription name and the service objective.
        f->graph.handler = [](const vintrell::testing::FakeRequest &) {
            return vintrell::testing::FakeResponse::Json(R"({"data":[
              {"id":"/subscriptions/s1/resourceGroups/rg-shop/providers/Microsoft.Sql/servers/shop/databases/Orders",
               "name":"Orders","serverName":"shop","serverHost":"shop.database.windows.net","resourceGroup":"rg-shop",
               "subscriptionId":"s1","subscriptionName":"Production","serviceObjective":"S2"},
              {"id":"/subscriptions/s1/providers/Microsoft.Sql/servers/lab/databases/Scratch","name":"Scratch",
               "serverName":"lab","serverHost":"lab.database.windows.net"}
            ]})");
        };
        PickDatabaseViewModel model(f->hub.get(), QStringLiteral("New fill"), std::nullopt);
        // A typed name belongs to the by-name mode and must not affect the Azure list.
        model.setDatabaseName(QStringLiteral("ignored"));
        Await(model.ListAsync({}));
        QVERIFY2(model.error().isNull(), qPrintable(model.error()));
        QCOMPARE(model.status(), QStringLiteral("Found 2. Pick one."));
        QCOMPARE(labels(model), (QStringList{QStringLiteral("Orders"), QStringLiteral("Scratch")}));
        QCOMPARE(model.Choices().at(0)->detail(), QStringLiteral("shop.database.windows.net, Production, rg-shop, S2"));
        // The detail has four places joined by commas. Missing values leave theirs empty, so three
        // separators remain after the server.
        QCOMPARE(model.Choices().at(1)->detail(), QStringLiteral("lab.database.windows.net, , , "));
        QCOMPARE(model.Choices().at(0)->Target(),
                 SqlTarget(QStringLiteral("shop.database.windows.net"), QStringLiteral("Orders"), SqlSignIn::Entra));
        // One list asks for the account's credential exactly once.
        QCOMPARE(f->counting->credentialCalls, 1);
        QVERIFY(!model.SelectedChoice());
    }

    void windowShowsTheBlocksOfEachMode()
    {
        PickDatabaseViewModel model(f->hub.get(), QStringLiteral("New fill"), std::nullopt);
        bool closed = false;
        QQuickWindow *window = show(model, closed);
        QVERIFY(window);
        QCOMPARE(window->width(), 640);
        // False both for an item that does not exist and for one that is hidden. isVisible() also
        // takes the parents into account, so an item inside a hidden block counts as hidden.
        auto visible = [window](const char *name) {
            auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(name));
            return item && item->isVisible();
        };
        QVERIFY(visible("AzureNote"));
        QVERIFY(!visible("ServerBlock") && !visible("DatabaseBox"));
        QVERIFY(vintrell::testing::Click(window, QStringLiteral("ServerMode")));
        QVERIFY(!model.isAzure());
        QVERIFY(!visible("AzureNote"));
        QVERIFY(visible("ServerBlock") && visible("DatabaseBox"));
        // The mode starts with Windows sign-in, which needs no login name or password.
        QVERIFY(!visible("LoginGrid") && !visible("RememberBox"));
        QVERIFY(vintrell::testing::Click(window, QStringLiteral("SqlLoginSignIn")));
        QVERIFY(model.useSqlLogin() && !model.useWindows());
        QVERIFY(visible("LoginGrid") && visible("RememberBox"));
        // Enter picks nothing; Escape closes.
        QTest::keyClick(window, Qt::Key_Return);
        // Nothing is filled in, so a pick started by Enter would leave an error; the wait gives it
        // time to appear.
        QTest::qWait(200);
        QVERIFY(model.error().isNull());
        QVERIFY(!closed);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QVERIFY(!model.Picked());
    }

    // Each change of mode grows the window through size limits a window manager accepts; every
    // control, the login fields and the buttons below them included, stays inside the window,
    // and the window on its screen.
    void windowFitsEachMode()
    {
        PickDatabaseViewModel model(f->hub.get(), QStringLiteral("New fill"), std::nullopt);
        bool closed = false;
        QQuickWindow *window = show(model, closed);
        QVERIFY(window);
        // Made before the first click, so that it sees the size limits of every change.
        vintrell::testing::SizeLimitWatch watch(window);
        int height = window->height();
        // The order matters: the sign-in choices appear only in the server mode, and each click
        // must show more than the one before.
        for (const QString &choice : {QStringLiteral("ServerMode"), QStringLiteral("SqlLoginSignIn")}) {
            QVERIFY(vintrell::testing::Click(window, choice));
            // Each step is measured against the height after the previous one, so both clicks have
            // to enlarge the window.
            QTRY_VERIFY(window->height() > height);
            height = window->height();
            // Gives the layout a moment to settle before the items are measured.
            QTest::qWait(50);
            const QStringList outside = vintrell::testing::ItemsOutside(window);
            QVERIFY2(outside.isEmpty(), qPrintable(choice + QStringLiteral(": ") + outside.join(u'\n')));
        }
        // A scroller that cannot be dragged means that the whole content fits without scrolling.
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("DialogScroller"))->property("interactive").toBool());
        // The frame geometry includes the title bar, and the available geometry leaves out panels
        // and docks, so the complete window must be reachable.
        QTRY_VERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        const QStringList problems = watch.problems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }

    // The pick button is off while a list runs; closing the window cancels the list, and the
    // server hears nothing more.
    void closingDuringASlowListCancelsIt()
    {
        serve({QStringLiteral("Sales")}, 5000);
        auto model = byName(f->password);
        bool closed = false;
        QQuickWindow *window = show(*model, closed);
        QVERIFY(window);
        auto *pick = window->findChild<QQuickItem *>(QStringLiteral("PickButton"));
        // Checked before the list starts, so that the disabled state below is known to come from
        // the running list.
        QVERIFY(pick->isEnabled());
        QVERIFY(vintrell::testing::Click(window, QStringLiteral("ListButton")));
        QTRY_VERIFY_WITH_TIMEOUT(model->isBusy(), 5000);
        QVERIFY(!pick->isEnabled());
        // Waits until the query has reached the server. Closing earlier might stop the list while
        // it was still connecting, and the cancelling of a running statement would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(!f->server->requests().empty() && f->server->requests().back().kind == u"batch", 5000);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isBusy(), 5000);
        QVERIFY(!model->Picked());
        // Cancelling by closing is not a failure, so it leaves no error.
        QVERIFY(model->error().isNull());
        const size_t seen = f->server->requests().size();
        QTest::qWait(300);
        // Attention is the TDS message that cancels a running statement. It may still arrive after
        // the count was taken; any other request would mean that work went on.
        for (size_t i = seen; i < f->server->requests().size(); ++i)
            QCOMPARE(f->server->requests()[i].kind, QStringLiteral("attention"));
    }

    void windowClosesOnceDone()
    {
        serve({QStringLiteral("Sales")});
        auto model = byName(f->password);
        // The name is typed and no list is made, so the pick works without any rows.
        model->setDatabaseName(QStringLiteral("Sales"));
        bool closed = false;
        QQuickWindow *window = show(*model, closed);
        QVERIFY(window);
        QVERIFY(vintrell::testing::Click(window, QStringLiteral("PickButton")));
        // The test never closes the window itself: it has to close because the model is done.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
        QVERIFY(model->isDone());
        QCOMPARE(*model->Picked(), f->Login(QStringLiteral("Sales")));
    }

    // Render check and screenshots: Azure mode with rows; by name with a SQL login, an error and
    // a list still running.
    void renders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pick-azure") << QStringLiteral("pick-azure");
        QTest::newRow("pick-server") << QStringLiteral("pick-server");
    }

    void renders()
    {
        QFETCH(QString, name);
        // Starts collecting before the window is made, so messages from its creation count too.
        vintrell::testing::QmlMessages messages(*m_engine);
        PickDatabaseViewModel model(f->hub.get(), QStringLiteral("New fill"), std::nullopt);
        if (name == u"pick-azure") {
            f->graph.handler = [](const vintrell::testing::FakeRequest &) {
                return vintrell::testing::FakeResponse::Json(R"({"data":[
                  {"id":"/subscriptions/s1/providers/Microsoft.Sql/servers/shop/databases/Orders","name":"Orders",
                   "serverName":"shop","serverHost":"shop.database.windows.net","resourceGroup":"rg-shop",
                   "subscriptionName":"Production","serviceObjective":"S2"},
                  {"id":"/subscriptions/s1/providers/Microsoft.Sql/servers/shop/databases/Stock","name":"Stock",
                   "serverName":"shop","serverHost":"shop.database.windows.net","resourceGroup":"rg-shop",
                   "subscriptionName":"Production","serviceObjective":"GP_S_Gen5_1"},
                  {"id":"/subscriptions/s2/providers/Microsoft.Sql/servers/lab/databases/Scratch","name":"Scratch",
                   "serverName":"lab","serverHost":"lab.database.windows.net","resourceGroup":"rg-lab",
                   "subscriptionName":"Dev/Test","serviceObjective":"Basic"}
                ]})");
            };
            Await(model.ListAsync({}));
            // One selected row brings the highlighted state into the pictures.
            model.select(1);
        }
        // Made directly, without the window service, so this test owns the window. The model is
        // declared earlier and therefore outlives it.
        std::unique_ptr<QQuickWindow> window(desktop::DialogHost::Create(m_engine, PlentorWindows::PickDatabaseWindowUrl(),
                                                                         &model, QVariant()));
        if (name == u"pick-server") {
            // A slow list running, and a pick refused meanwhile for want of a database.
            serve({QStringLiteral("Sales")}, 5000);
            model.setIsAzure(false);
            model.setServerName(f->address);
            model.setUseSqlLogin(true);
            model.setUserName(f->user);
            model.setPassword(f->password);
            model.listCommand()->execute();
            QTRY_VERIFY_WITH_TIMEOUT(model.isBusy(), 5000);
            // The pick is refused at once and leaves the running list alone, so the window shows
            // an error and a progress line together.
            Await(model.PickAsync({}));
            QCOMPARE(model.error(), QStringLiteral("Pick a database, or type one's name."));
            QVERIFY(model.isBusy());
        }
        const QStringList problems = vintrell::testing::RenderLightAndDark(window.get(), name, 640);
        // Comes before the check of the problems: a failing QVERIFY2 returns, and the model must
        // not be destroyed while a list still uses it. In Azure mode nothing is running at this
        // point.
        model.listCancelCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), 5000);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The window goes before the messages are read, so that warnings from taking it down are
        // included.
        window.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

// Replaces QTEST_MAIN because the tests have to run while the private keyring is there. The lambda
// returns the result of qExec, which is 0 only when no test failed.
int main(int argc, char **argv)
{
    return vintrell::testing::ExecWithOwnKeyring(argc, argv, [&] {
        PickDatabaseTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "pickdatabase_qtest.moc"
