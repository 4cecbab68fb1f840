// The application as the executable builds it: the start-up's App in a temporary app-data
// folder, its real stores and services, and the real main window offscreen.
#include "app/application.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillitemviewmodel.h"
#include "app/fillstore.h"
#include "app/mainviewmodel.h"
#include "app/mainwindow.h"
#include "app/plentorservices.h"
#include "desktop/asynccommand.h"
#include "desktop/dialogservice.h"
#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menukeys.h"
#include "desktop/theme.h"
#include "desktop/themeswitcher.h"
#include "desktop/windowplace.h"
#include "desktop/windowregistry.h"
#include "sql/sqlpasswords.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/app/support/savedfills.h"
#include "tests/core/support/heldstep.h"
#include "tests/desktop/support/filedialogdriver.h"
#include "tests/desktop/support/rendercheck.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using app::App;
using desktop::WindowRegistry;

namespace {

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QQuickItem *item(QQuickWindow *window, const char *name)
{
    return window->findChild<QQuickItem *>(QString::fromLatin1(name));
}

void click(QQuickWindow *window, QQuickItem *target, QPointF at = {-1, -1})
{
    if (at.x() < 0)
        at = QPointF(target->width() / 2, target->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(at).toPoint());
}

desktop::MenuEntry *entryFor(app::MainWindow *frame, const QString &text)
{
    for (desktop::MenuEntry *entry : desktop::MenuKeys::Items(frame->menu())) {
        if (entry->text() == text)
            return entry;
    }
    return nullptr;
}

// What a running fill turns off: the commands that would change the list under it, each with
// its menu item and the gesture that runs it (Remove has none; Delete is the list's own key).
struct GuardedCommand
{
    const char *item, *command, *keys;
};
const GuardedCommand guardedCommands[] = {
    {"New fill...", "newFillCommand", "Ctrl+N"},
    {"Open project...", "openProjectCommand", "Ctrl+O"},
    {"Change database...", "changeDatabaseCommand", "Ctrl+E"},
    {"Remove from list", "removeCommand", nullptr},
};

// Every item of the window menu and of the fills list's context menu that runs `command`.
QList<desktop::MenuEntry *> entriesRunning(app::MainWindow *frame, QObject *command)
{
    QList<desktop::MenuEntry *> found;
    for (desktop::MenuModel *menu : {frame->menu(), frame->fillMenu()}) {
        for (desktop::MenuEntry *entry : desktop::MenuKeys::Items(menu)) {
            if (entry->command() == command)
                found << entry;
        }
    }
    return found;
}

} // namespace

class MainFrameTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<App> m_app;
    std::unique_ptr<tds::testserver::TestServer> m_server;
    tds::testserver::TestCertificates m_pki;
    std::pair<QString, QString> m_login; // server and user of the password the cache holds for a test
    // The theme's answers from the desktop portal since the start; its first read ends with one.
    std::unique_ptr<QSignalSpy> m_portalAnswers;

    QQuickWindow *window() const { return m_app->Window()->Window(); }
    app::MainViewModel *model() const { return m_app->ViewModel(); }
    QString vintrellFolder() const { return m_data->filePath(QStringLiteral("Vintrell")); }

    // Saves fills for three databases on the test server before the start-up reads them.
    void saveThreeFills()
    {
        testing::WriteWindowsFills(vintrellFolder(), QStringLiteral("127.0.0.1,%1").arg(m_server->port()),
                                   {QStringLiteral("Sales"), QStringLiteral("Stock"), QStringLiteral("Staff")});
    }

    // Serves three tables over TLS with one SQL login, whose password the shared cache holds for the
    // run, and saves a fill of that login on each database for the start-up to read ("Sales" with
    // `options`).
    void serveTablesAndSaveFills(const engine::FillOptions &options = {},
                                 const QStringList &databases = {QStringLiteral("Sales")})
    {
        QVERIFY(tds::testserver::TestCertificates::Make(m_data->filePath(QStringLiteral("pki")), m_pki));
        std::vector<engine::testing::TableDescription> described;
        for (const char *name : {"Customers", "Orders", "Products"}) {
            engine::testing::TableDescription table;
            table.name = QString::fromLatin1(name);
            table.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, engine::testing::IdentityDescription{}, {}, {}},
                             {QStringLiteral("Name"), QStringLiteral("nvarchar(50)"), false, {}, {}, {}},
                             {QStringLiteral("City"), QStringLiteral("nvarchar(40)"), false, {}, {}, {}}};
            table.primaryKeyName = QStringLiteral("PK_%1").arg(table.name);
            table.primaryKey = {QStringLiteral("Id")};
            described.push_back(table);
        }
        const QString user = QStringLiteral("vintrell_test");
        const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_server = std::make_unique<tds::testserver::TestServer>(tds::testserver::TestServer::Settings{
            engine::testing::MakeSchemaFixture({described}), m_pki.serverCertPem, m_pki.serverKeyPem, user, password, {}});
        m_server->start();
        const QString server = QStringLiteral("127.0.0.1,%1").arg(m_server->port());
        m_login = {server, user};
        sql::SqlPasswords::Shared()->Set(server, user, password, false);
        QDir().mkpath(vintrellFolder());
        QList<app::SavedFill> fills;
        for (const QString &database : databases)
            fills << app::SavedFill(sql::SqlTarget(server, database, sql::SqlSignIn::SqlLogin, true, user),
                                    database == u"Sales" ? options : engine::FillOptions());
        app::FillStore(QDir(vintrellFolder()).filePath(QStringLiteral("plentor-desktop.json"))).Write(fills);
    }

    void start()
    {
        m_app = std::make_unique<App>();
        QVERIFY(m_app->Start());
        // Before the event loop runs again, so the answer to the portal's first read is seen.
        m_portalAnswers = std::make_unique<QSignalSpy>(m_app->Theme(), &desktop::ThemeSwitcher::systemSchemeChanged);
        QVERIFY(QTest::qWaitForWindowExposed(window(), 10000));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window(), 5000));
        // Placed for the screen once shown: a size a test sets comes after that.
        QTRY_VERIFY_WITH_TIMEOUT(!window()->findChild<desktop::WindowPlace *>(), 5000);
    }

    // The message the status bar shows.
    QString statusMessage() const
    {
        QQuickItem *text = item(window(), "statusBar")->findChild<QQuickItem *>(QStringLiteral("MessageText"));
        return text ? text->property("text").toString() : QStringLiteral("<no message text>");
    }

    app::FillItemViewModel *fillOn(const QString &database) const
    {
        for (int i = 0; i < model()->fills()->count(); ++i) {
            if (model()->fills()->At(i)->Saved().Target().Database() == database)
                return model()->fills()->At(i);
        }
        return nullptr;
    }

    // Each guarded command can run, and its menu items and the "+" button are enabled, exactly
    // when `enabled`.
    void checkGuarded(bool enabled)
    {
        for (const GuardedCommand &row : guardedCommands) {
            auto *command = qobject_cast<desktop::AsyncCommand *>(model()->property(row.command).value<QObject *>());
            QVERIFY2(command, row.command);
            QVERIFY2(command->canRun() == enabled, row.item);
            const QList<desktop::MenuEntry *> entries = entriesRunning(m_app->Window(), command);
            QVERIFY2(entries.contains(entryFor(m_app->Window(), QString::fromLatin1(row.item))), row.item);
            for (desktop::MenuEntry *entry : entries)
                QVERIFY2(entry->enabled() == enabled, qPrintable(entry->text() + QStringLiteral(" for ") + QString::fromLatin1(row.item)));
        }
        QCOMPARE(item(window(), "addButton")->isEnabled(), enabled);
    }

    bool serverGot(const QString &kind, const QString &text = {}, const QString &detail = {}) const
    {
        for (const auto &request : m_server->requests()) {
            if (request.kind == kind && (text.isNull() || request.text == text) && (detail.isNull() || request.detail == detail))
                return true;
        }
        return false;
    }

    bool activateMain()
    {
        window()->requestActivate();
        return QTest::qWaitForWindowActive(window(), 5000);
    }

    // Closes every window but the main one (pickers and dialogs a test opened).
    static void closeOthers(QWindow *main)
    {
        for (QWindow *open : WindowRegistry::instance()->windows()) {
            if (open != main)
                open->close();
        }
        QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), main, 5000);
    }

private slots:
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
        m_server = std::make_unique<tds::testserver::TestServer>(tds::testserver::TestServer::Settings{
            nlohmann::ordered_json::object(), {}, {}, {}, {}, {}});
        m_server->start();
    }

    void cleanup()
    {
        // A test that stopped while the server held a commit lets it go, and the fill end, first.
        if (m_server)
            m_server->releaseCommits();
        if (m_app && m_app->ViewModel())
            (void)QTest::qWaitFor([&] { return !model()->isFilling(); }, 30000);
        // A test may have closed the main window itself.
        if (m_app && m_app->Window() && window()->isVisible())
            closeOthers(window());
        m_portalAnswers.reset();
        m_app.reset();
        if (!m_login.first.isEmpty())
            sql::SqlPasswords::Shared()->Forget(m_login.first, m_login.second);
        m_login = {};
        m_server.reset();
        m_data.reset();
    }

    void startsEmptyAndWritesNothing()
    {
        start();
        QTest::qWait(300);
        QCOMPARE(filesUnder(m_data->path()), QStringList());
        QVERIFY(item(window(), "welcome")->isVisible());
        QVERIFY(item(window(), "welcomeNewFill")->isVisible());
        QVERIFY(!item(window(), "fillsList")->isVisible());
        QVERIFY(!item(window(), "addButton")->isVisible());
        QVERIFY(item(window(), "editorHint")->isVisible());
    }

    void firstRefreshComesAfterTheMainWindow()
    {
        m_app = std::make_unique<App>();
        bool returned = false;
        QWindow *mainAtRefresh = nullptr;
        int refreshes = 0;
        connect(m_app.get(), &App::refreshStarting, this, [&] {
            ++refreshes;
            mainAtRefresh = returned ? WindowRegistry::instance()->mainWindow() : nullptr;
        });
        QVERIFY(m_app->Start());
        returned = true;
        QCOMPARE(refreshes, 0);
        QTRY_COMPARE_WITH_TIMEOUT(refreshes, 1, 5000);
        QVERIFY(mainAtRefresh);
        QCOMPARE(mainAtRefresh, window());
    }

    void threeSavedFillsSelectNothingAndConnectNowhere()
    {
        saveThreeFills();
        start();
        QTest::qWait(500);
        QCOMPARE(model()->fills()->count(), 3);
        QVERIFY(!model()->selected());
        QVERIFY(item(window(), "fillsList")->isVisible());
        QVERIFY(!item(window(), "welcome")->isVisible());
        QCOMPARE(m_server->connections(), 0);
    }

    // The selected fill's editor page fills the editor column; without a selection the hint shows.
    void selectedFillShowsItsEditorPage()
    {
        saveThreeFills();
        start();
        QVERIFY(!item(window(), "fillView"));
        model()->setSelected(model()->fills()->At(1));
        QVERIFY(model()->current());
        QTRY_VERIFY_WITH_TIMEOUT(item(window(), "fillView") && item(window(), "fillView")->isVisible(), 5000);
        QCOMPARE(item(window(), "fillView")->property("model").value<QObject *>(), static_cast<QObject *>(model()->current()));
        QVERIFY(!item(window(), "editorHint")->isVisible());
        model()->setSelected(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!item(window(), "fillView"), 5000);
        QVERIFY(item(window(), "editorHint")->isVisible());
    }

    void dialogOverDialogIsOwnedByIt()
    {
        start();
        QCOMPARE(app::ownerWindow(), window());
        desktop::IDialogService *dialogs = model()->Services()->Dialogs();
        auto first = dialogs->ConfirmAsync(QStringLiteral("First?"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen() != window(), 5000);
        QWindow *outer = WindowRegistry::instance()->lastOpen();
        QCOMPARE(app::ownerWindow(), outer);
        auto second = dialogs->ConfirmAsync(QStringLiteral("Second?"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen() != outer, 5000);
        QCOMPARE(WindowRegistry::instance()->lastOpen()->transientParent(), outer);
        closeOthers(window());
        QCOMPARE(app::ownerWindow(), window());
    }

    void gestures_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("withFills");
        const struct
        {
            const char *keys, *item, *command;
        } rows[] = {
            {"Ctrl+N", "New fill...", "newFillCommand"},
            {"Ctrl+O", "Open project...", "openProjectCommand"},
            {"Ctrl+Shift+S", "Save as project...", "saveProjectCommand"},
            {"Ctrl+S", "Save fill script...", "saveScriptCommand"},
            {"F5", "Read again", "refreshCurrentCommand"},
            {"Ctrl+P", "Preview rows", "previewCommand"},
            {"Ctrl+E", "Change database...", "changeDatabaseCommand"},
            {"Ctrl+Shift+A", "AI Assistant", "toggleAssistantCommand"},
        };
        for (const auto &row : rows) {
            for (bool withFills : {false, true})
                QTest::addRow("%s %s", row.keys, withFills ? "selected" : "empty")
                    << QKeySequence(QString::fromLatin1(row.keys)) << QString::fromLatin1(row.item)
                    << QByteArray(row.command) << withFills;
        }
    }

    // Each gesture is its menu item's, bound to the view model's command, and pressed on the
    // window it runs the command exactly when the command can run.
    void gestures()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, item);
        QFETCH(QByteArray, command);
        QFETCH(bool, withFills);
        if (withFills)
            saveThreeFills();
        start();
        if (withFills)
            model()->setSelected(model()->fills()->At(0));

        desktop::MenuEntry *entry = entryFor(m_app->Window(), item);
        QVERIFY(entry);
        QCOMPARE(entry->shortcut(), keys);
        QObject *bound = model()->property(command.constData()).value<QObject *>();
        QCOMPARE(entry->command(), bound);
        const bool canRun = bound && bound->property("canRun").toBool();
        QCOMPARE(entry->enabled(), canRun);

        auto *async = qobject_cast<desktop::AsyncCommand *>(bound);
        QSignalSpy runs(async ? static_cast<QObject *>(async) : static_cast<QObject *>(this),
                        async ? SIGNAL(runningChanged()) : SIGNAL(destroyed()));
        const bool assistantBefore = model()->showAssistant();
        QTest::keySequence(window(), keys);
        QTest::qWait(100);
        const bool ran = !runs.isEmpty() || model()->showAssistant() != assistantBefore;
        QCOMPARE(ran, canRun);
        // A picker or dialog the command opened is cancelled, so the run ends before the window goes.
        // A file picker is a widget dialog of its own, which takes the Escape itself.
        if (async) {
            QVERIFY(QTest::qWaitFor([&] {
                if (async->running()) {
                    if (QFileDialog *picker = testing::WaitForFileDialog(0))
                        QTest::keyClick(picker, Qt::Key_Escape);
                    else
                        QTest::keyClick(WindowRegistry::instance()->lastOpen(), Qt::Key_Escape);
                }
                return !async->running();
            }, 10000));
        }
    }

    void assistantToggleFollowsEveryWay()
    {
        start();
        QQuickItem *toggle = item(window(), "assistantToggle");
        QVERIFY(toggle);
        QVERIFY(!model()->showAssistant());

        QQuickItem *dock = item(window(), "assistantDock");
        QVERIFY(dock && !dock->isVisible());

        QTest::keySequence(window(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
        QVERIFY(model()->showAssistant());
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(dock->isVisible());

        desktop::MenuEntry *viewItem = entryFor(m_app->Window(), QStringLiteral("AI Assistant"));
        QVERIFY(QMetaObject::invokeMethod(viewItem->command(), "execute"));
        QVERIFY(!model()->showAssistant());
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!dock->isVisible());

        click(window(), toggle);
        QVERIFY(model()->showAssistant());
        QVERIFY(toggle->property("checked").toBool());
        click(window(), toggle);
        QVERIFY(!model()->showAssistant());
    }

    void deleteWorksOnlyInTheList()
    {
        saveThreeFills();
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() == 3, 5000);
        model()->setSelected(model()->fills()->At(0));
        item(window(), "assistantToggle")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Delete);
        QTest::qWait(200);
        QCOMPARE(WindowRegistry::instance()->lastOpen(), window());

        // A click on the first row selects it and gives the list the focus.
        click(window(), list, QPointF(list->width() / 2, 12));
        QVERIFY(list->hasActiveFocus());
        QCOMPARE(model()->selected(), model()->fills()->At(0));
        QTest::keyClick(window(), Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen() != window(), 5000);
        closeOthers(window());

        // The Fill menu's item works with the focus anywhere.
        item(window(), "assistantToggle")->forceActiveFocus();
        desktop::MenuEntry *remove = entryFor(m_app->Window(), QStringLiteral("Remove from list"));
        QVERIFY(remove);
        // The closed question's command ends when its dialog's await resumes, a turn of the event
        // loop after the window closes: the item is enabled again once it has.
        QTRY_VERIFY_WITH_TIMEOUT(remove->enabled(), 5000);
        QVERIFY(QMetaObject::invokeMethod(remove->command(), "execute"));
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen() != window(), 5000);
    }

    void doubleTapWithoutSelectionDoesNothing()
    {
        saveThreeFills();
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() == 3, 5000);
        // Below the rows: no entry is hit, so nothing gets selected.
        const QPoint empty = list->mapToScene(QPointF(list->width() / 2, list->height() - 10)).toPoint();
        QTest::mouseDClick(window(), Qt::LeftButton, {}, empty);
        QTest::qWait(300);
        QVERIFY(!model()->selected());
        QCOMPARE(WindowRegistry::instance()->lastOpen(), window());
    }

    void keysMoveTheSelectionOnlyWhenPressed()
    {
        saveThreeFills();
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() == 3, 5000);
        list->forceActiveFocus();
        QVERIFY(!model()->selected());
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(model()->selected(), model()->fills()->At(0));
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(model()->selected(), model()->fills()->At(2));
        QTest::keyClick(window(), Qt::Key_Up);
        QCOMPARE(model()->selected(), model()->fills()->At(1));
    }

    // A real fill through the editor on show, which the test server holds at its commit until the
    // checks are done: while it runs, the list and the commands that would change it are off and
    // neither Exit nor the close button closes the window; once it has ended, all of them work
    // again.
    void aRunningFillHoldsTheWindow()
    {
        std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
        tables.emplace_back(QStringLiteral("dbo.Customers"), engine::TableSettings({.Rows = 5}));
        serveTablesAndSaveFills(engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(tables))}),
                                {QStringLiteral("Sales"), QStringLiteral("Stock")});
        // The server answers the commit only once the checks of the running fill are done,
        // however long they take.
        nlohmann::ordered_json fixture = m_server->fixture();
        fixture["commit"] = {{"held", true}};
        m_server->setFixture(fixture);
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 2, 5000);
        app::FillItemViewModel *sales = fillOn(QStringLiteral("Sales"));
        app::FillItemViewModel *stock = fillOn(QStringLiteral("Stock"));
        QVERIFY(sales && stock);
        model()->setSelected(sales);
        app::FillViewModel *editor = model()->current();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->fillCommand()->canRun(), 15000);
        QVERIFY(list->isEnabled());
        checkGuarded(true);
        if (QTest::currentTestFailed())
            return;

        QWindow *before = WindowRegistry::instance()->lastOpen();
        editor->fillCommand()->execute();
        QQuickWindow *question = testing::WaitForNewDialog(before);
        QVERIFY(question);
        click(question, item(question, "FillButton"));
        QTRY_VERIFY_WITH_TIMEOUT(model()->isFilling(), 10000);
        // Held at the commit: the rows have reached the server inside the fill's transaction.
        QTRY_VERIFY_WITH_TIMEOUT(serverGot(QStringLiteral("commit")), 20000);
        QVERIFY(serverGot(QStringLiteral("bulk"), QStringLiteral("[dbo].[Customers]"), QStringLiteral("5")));
        QVERIFY(m_server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());
        QVERIFY(model()->isFilling());
        QVERIFY(activateMain());

        QVERIFY(!list->isEnabled());
        // A click on the other fill's row selects nothing while the list is off.
        QQuickItem *stockRow = nullptr;
        QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, stockRow),
                                          Q_ARG(int, model()->fills()->indexOf(stock))));
        QVERIFY(stockRow);
        click(window(), stockRow);
        QCOMPARE(model()->selected(), sales);
        QCOMPARE(model()->current(), editor);
        checkGuarded(false);
        if (QTest::currentTestFailed())
            return;
        // The gestures do not run them either (a shortcut runs its command at once, within the key press).
        for (const GuardedCommand &row : guardedCommands) {
            if (!row.keys)
                continue;
            QSignalSpy runs(model()->property(row.command).value<QObject *>(), SIGNAL(runningChanged()));
            QTest::keySequence(window(), QKeySequence(QString::fromLatin1(row.keys)));
            QVERIFY2(runs.isEmpty(), row.keys);
            QVERIFY2(WindowRegistry::instance()->lastOpen() == window(), row.keys);
        }

        const QString wait = QStringLiteral("Wait for the fill to finish before closing.");
        desktop::MenuEntry *exit = entryFor(m_app->Window(), QStringLiteral("Exit"));
        QVERIFY(exit && exit->enabled());
        QVERIFY(QMetaObject::invokeMethod(exit->command(), "execute"));
        QVERIFY(window()->isVisible());
        QCOMPARE(model()->message(), wait);
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), wait, 5000);
        // Cleared, so the close button's refusal has to show the message anew.
        model()->setMessage(QString());
        QTRY_VERIFY_WITH_TIMEOUT(statusMessage() != wait, 5000);
        // What the window system sends for the title bar's close button.
        QVERIFY(!window()->close());
        QVERIFY(window()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(statusMessage(), wait, 5000);
        // The refused window stays the registry's: dialogs are still owned by it.
        QCOMPARE(WindowRegistry::instance()->lastOpen(), window());
        QVERIFY(model()->isFilling());
        QVERIFY(m_server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());

        // The server lets the commit go; the fill commits and ends.
        m_server->releaseCommits();
        QTRY_VERIFY_WITH_TIMEOUT(!model()->isFilling(), 30000);
        QCOMPARE(editor->LastFill().Outcome, app::FillOutcome::Kind::Filled);
        // The refusal's note went with the fill: neither the window's note nor its status bar
        // still asks to wait.
        QVERIFY(model()->message() != wait);
        QTRY_VERIFY_WITH_TIMEOUT(statusMessage() != wait, 5000);
        QCOMPARE(m_server->tableRows(QStringLiteral("[dbo].[Customers]")).size(), size_t(5));
        QVERIFY(list->isEnabled());
        checkGuarded(true);
        if (QTest::currentTestFailed())
            return;
        // The same gesture runs its command now (the picker it opens is cancelled).
        auto *newFill = model()->newFillCommand();
        QVERIFY(activateMain());
        QTest::keySequence(window(), QKeySequence(QStringLiteral("Ctrl+N")));
        QVERIFY(newFill->running());
        QVERIFY(QTest::qWaitFor([&] {
            if (newFill->running() && WindowRegistry::instance()->lastOpen() != window())
                QTest::keyClick(WindowRegistry::instance()->lastOpen(), Qt::Key_Escape);
            return !newFill->running();
        }, 10000));
        closeOthers(window());

        QVERIFY(window()->close());
        QVERIFY(!window()->isVisible());
    }

    // Closing the window while a fill script is written ends the program cleanly: the write
    // stops and its thread is done before the application is gone, so the old file stays, no
    // temporary file is left beside it and no row is made while the program's data goes.
    void closingWhileAScriptIsWrittenStopsIt()
    {
        std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
        tables.emplace_back(QStringLiteral("dbo.Customers"), engine::TableSettings({.Rows = 200000}));
        serveTablesAndSaveFills(engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(tables))}));
        start();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Sales-fill.sql"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old script");
        }
        // The write is held at its first bytes until it is stopped.
        const auto held = std::make_shared<testing::HeldStep>();
        m_app->Services()->SetScriptStarted([held](const QString &, const core::CancellationToken &token) {
            held->Arrive(token, std::chrono::seconds(20));
        });
        model()->setSelected(fillOn(QStringLiteral("Sales")));
        app::FillViewModel *editor = model()->current();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->saveScriptCommand()->canRun(), 15000);
        editor->saveScriptCommand()->execute();
        QVERIFY(testing::TypeIntoFileDialog(testing::WaitForFileDialog(), path));
        QQuickWindow *question = testing::WaitForNewDialog(window());
        QVERIFY(question);
        QVERIFY(item(question, "YesButton"));
        click(question, item(question, "YesButton"));
        QTRY_VERIFY_WITH_TIMEOUT(held->HasArrived(), 30000);
        QVERIFY(editor->isBusy());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // Only a fill holds the window open.
        QVERIFY(window()->close());
        m_portalAnswers.reset();
        m_app.reset();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Sales-fill.sql")});
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old script"));
        // The editor's run, whose editor is gone, hears that its write ended and ends too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    // The assistant dock takes its own room at the default size and at the smallest: no control
    // of the editor is drawn under it, each can be scrolled into view, and the column editor keeps
    // its captions apart and its generator list usable.
    void editorKeepsClearOfTheDock_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(1280, 800);
        QTest::newRow("smallest") << QSize(1040, 480);
    }

    void editorKeepsClearOfTheDock()
    {
        QFETCH(QSize, size);
        std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
        tables.emplace_back(QStringLiteral("dbo.Customers"), engine::TableSettings(engine::TableSettings::Fields{.Rows = 10}));
        serveTablesAndSaveFills(engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(tables))}));
        start();
        window()->resize(size);
        model()->setShowAssistant(true);
        model()->setSelected(model()->fills()->At(0));
        QTRY_VERIFY_WITH_TIMEOUT(item(window(), "fillView") && item(window(), "fillView")->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!model()->current()->isBusy(), 10000);
        app::FillViewModel *editor = model()->current();
        for (app::FillTableViewModel *table : editor->tables())
            if (table->name() == u"dbo.Customers")
                editor->setSelectedTable(table);
        QVERIFY(editor->selectedTable() && editor->selectedTable()->hasColumns());
        QTRY_COMPARE(window()->width(), size.width());
        QTRY_COMPARE(window()->height(), size.height());
        QTRY_VERIFY_WITH_TIMEOUT(item(window(), "assistantDock")->width() > 0, 5000);
        QTest::qWait(100);

        QQuickItem *dockItem = item(window(), "assistantDock");
        const QRectF dock = dockItem->mapRectToScene(QRectF(0, 0, dockItem->width(), dockItem->height()));
        QVERIFY(dock.right() <= window()->width() + 0.5);
        auto *frame = dockItem->findChild<QQuickItem *>(QStringLiteral("Frame"));
        QVERIFY(frame);
        QCOMPARE(frame->property("color").value<QColor>().alpha(), 255);

        // What each named control of the page shows: its box cut to every scrolling area around it.
        const auto shown = [](QQuickItem *each) {
            QRectF rect = each->mapRectToScene(QRectF(0, 0, each->width(), each->height()));
            for (QQuickItem *up = each->parentItem(); up; up = up->parentItem())
                if (up->inherits("QQuickFlickable"))
                    rect = rect.intersected(up->mapRectToScene(QRectF(0, 0, up->width(), up->height())));
            return rect;
        };
        QStringList under;
        QList<QQuickItem *> pending{item(window(), "fillView")};
        while (!pending.isEmpty()) {
            QQuickItem *each = pending.takeLast();
            if (!each->isVisible())
                continue;
            pending << each->childItems();
            const QRectF rect = shown(each);
            if (!each->objectName().isEmpty() && !rect.isEmpty() && rect.intersects(dock))
                under << each->objectName();
        }
        QVERIFY2(under.isEmpty(), qPrintable(under.join(u", ")));

        // Each control can be scrolled into view whole, as wide as it asks to be.
        auto *scroll = qobject_cast<QQuickItem *>(item(window(), "editorScroll"));
        QVERIFY(scroll);
        const qreal farRight = std::max<qreal>(0, scroll->property("contentWidth").toReal() - scroll->width());
        auto *content = scroll->property("contentItem").value<QQuickItem *>();
        for (const char *name : {"FillButton", "SaveScriptButton", "LanguageList", "FilterBox", "ResetColumnsButton"}) {
            QQuickItem *control = item(window(), name);
            QVERIFY2(control && control->isVisible(), name);
            const qreal left = control->mapToItem(content, QPointF(0, 0)).x();
            scroll->setProperty("contentX", std::clamp<qreal>(left - 4, 0, farRight));
            QTest::qWait(20);
            const QRectF view = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
            const QRectF rect = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            QVERIFY2(view.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect), name);
            QVERIFY2(control->width() + 0.5 >= std::min<qreal>(control->implicitWidth(), 120), name);
        }
        scroll->setProperty("contentX", 0);

        // The column editor: captions apart, a generator list wide enough to read.
        qreal end = -1;
        for (const char *name : {"ColumnCaption", "FillsWithCaption", "EmptyCaption"}) {
            QQuickItem *caption = item(window(), name);
            QVERIFY2(caption, name);
            const qreal start = caption->mapToScene(QPointF(0, 0)).x();
            QVERIFY2(start >= end, name);
            end = start + caption->implicitWidth();
        }
        int lists = 0;
        pending = {item(window(), "fillView")};
        while (!pending.isEmpty()) {
            QQuickItem *each = pending.takeLast();
            pending << each->childItems();
            if (each->objectName() == u"GeneratorList" && each->isVisible()) {
                ++lists;
                QVERIFY2(each->width() >= 150, qPrintable(QString::number(each->width())));
            }
        }
        QVERIFY(lists > 0);

        // The status bar's assistant toggle carries the shared 14 by 14 icon.
        QQuickItem *icon = item(window(), "assistantIcon");
        QVERIFY(icon);
        QCOMPARE(icon->width(), 14.0);
        QCOMPARE(icon->height(), 14.0);
    }

    void renders_data()
    {
        QTest::addColumn<bool>("withFills");
        QTest::addColumn<bool>("withDock");
        QTest::addColumn<bool>("withEditor");
        QTest::newRow("main-empty") << false << false << false;
        QTest::newRow("main-fills") << true << false << false;
        QTest::newRow("main-dock") << true << true << false;
        QTest::newRow("main-editor") << true << false << true;
    }

    // The main window, light and dark; SCREENSHOT_DIR keeps the pictures.
    void renders()
    {
        QFETCH(bool, withFills);
        QFETCH(bool, withDock);
        QFETCH(bool, withEditor);
        if (withEditor)
            serveTablesAndSaveFills();
        else if (withFills)
            saveThreeFills();
        start();
        model()->setShowAssistant(withDock);
        if (withEditor) {
            // The editor on show has read its database from the test server.
            model()->setSelected(model()->fills()->At(0));
            QVERIFY(model()->current());
            QTRY_VERIFY_WITH_TIMEOUT(item(window(), "fillView") && item(window(), "fillView")->isVisible(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!model()->current()->isBusy(), 10000);
            QVERIFY2(model()->current()->runs()->errorText().isEmpty(), qPrintable(model()->current()->runs()->errorText()));
            QVERIFY(model()->current()->Schema().has_value());
            QCOMPARE(model()->current()->tables().size(), 3);
        }
        // The desktop portal's answer would set the theme in the middle of the two pictures: the
        // first read ends, answered or failed, within the bus's own call timeout (25 s). Without
        // a bus nothing is read.
        if (QDBusConnection::sessionBus().isConnected())
            QTRY_VERIFY_WITH_TIMEOUT(!m_portalAnswers->isEmpty(), 30000);
        testing::QmlMessages messages(*m_app->Engine());
        // The test's screen is smaller than a real one: the pictures show the size asked for.
        window()->resize(1280, 800);
        const QStringList problems = testing::RenderLightAndDark(window(), QString::fromLatin1(QTest::currentDataTag()), 1280);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    return vintrell::testing::ExecAsTheProgram(argc, argv, [&] {
        MainFrameTest test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc, argv);
    });
}

#include "mainframe_qtest.moc"
