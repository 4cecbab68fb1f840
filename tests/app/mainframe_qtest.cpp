// The application as the executable builds it: the start-up's App in a temporary app-data
// folder, its real stores and services, and the real main window offscreen.
#include "app/application.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillstore.h"
#include "app/mainviewmodel.h"
#include "app/mainwindow.h"
#include "app/plentorservices.h"
#include "desktop/asynccommand.h"
#include "desktop/desktopapplication.h"
#include "desktop/dialogservice.h"
#include "desktop/look.h"
#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menukeys.h"
#include "desktop/theme.h"
#include "desktop/themeswitcher.h"
#include "desktop/windowregistry.h"
#include "sql/sqlpasswords.h"
#include "tests/desktop/support/rendercheck.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/tds/server/testserver.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <csignal>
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
    for (desktop::MenuEntry *entry : desktop::MenuKeys::Items(frame->Menu())) {
        if (entry->text() == text)
            return entry;
    }
    return nullptr;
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

    QQuickWindow *window() const { return m_app->Window()->Window(); }
    app::MainViewModel *model() const { return m_app->ViewModel(); }
    QString vintrellFolder() const { return m_data->filePath(QStringLiteral("Vintrell")); }

    // Saves fills for three databases on the test server before the start-up reads them.
    void saveThreeFills()
    {
        QDir().mkpath(vintrellFolder());
        const QString server = QStringLiteral("127.0.0.1,%1").arg(m_server->port());
        QList<app::SavedFill> fills;
        for (const char *database : {"Sales", "Stock", "Staff"})
            fills << app::SavedFill(sql::SqlTarget(server, QString::fromLatin1(database), sql::SqlSignIn::Windows, true));
        app::FillStore(QDir(vintrellFolder()).filePath(QStringLiteral("plentor-desktop.json"))).Write(fills);
    }

    // Serves three tables over TLS with one SQL login, whose password the shared cache holds for the
    // run, and saves one fill of that login for the start-up to read.
    void serveTablesAndSaveOneFill()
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
        app::FillStore(QDir(vintrellFolder()).filePath(QStringLiteral("plentor-desktop.json")))
            .Write({app::SavedFill(sql::SqlTarget(server, QStringLiteral("Sales"), sql::SqlSignIn::SqlLogin, true, user))});
    }

    void start()
    {
        m_app = std::make_unique<App>();
        QVERIFY(m_app->Start());
        QVERIFY(QTest::qWaitForWindowExposed(window(), 10000));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window(), 5000));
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
        if (m_app && m_app->Window())
            closeOthers(window());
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
        QCOMPARE(model()->Fills()->count(), 3);
        QVERIFY(!model()->Selected());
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
        model()->SetSelected(model()->Fills()->At(1));
        QVERIFY(model()->Current());
        QTRY_VERIFY_WITH_TIMEOUT(item(window(), "fillView") && item(window(), "fillView")->isVisible(), 5000);
        QCOMPARE(item(window(), "fillView")->property("model").value<QObject *>(), static_cast<QObject *>(model()->Current()));
        QVERIFY(!item(window(), "editorHint")->isVisible());
        model()->SetSelected(nullptr);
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
            model()->SetSelected(model()->Fills()->At(0));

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
        const bool assistantBefore = model()->ShowAssistant();
        QTest::keySequence(window(), keys);
        QTest::qWait(100);
        const bool ran = !runs.isEmpty() || model()->ShowAssistant() != assistantBefore;
        QCOMPARE(ran, canRun);
        // A picker or dialog the command opened is cancelled, so the run ends before the window goes.
        if (async) {
            QVERIFY(QTest::qWaitFor([&] {
                if (async->running())
                    QTest::keyClick(WindowRegistry::instance()->lastOpen(), Qt::Key_Escape);
                return !async->running();
            }, 10000));
        }
    }

    void assistantToggleFollowsEveryWay()
    {
        start();
        QQuickItem *toggle = item(window(), "assistantToggle");
        QVERIFY(toggle);
        QVERIFY(!model()->ShowAssistant());

        QQuickItem *dock = item(window(), "assistantDock");
        QVERIFY(dock && !dock->isVisible());

        QTest::keySequence(window(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
        QVERIFY(model()->ShowAssistant());
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(dock->isVisible());

        desktop::MenuEntry *viewItem = entryFor(m_app->Window(), QStringLiteral("AI Assistant"));
        QVERIFY(QMetaObject::invokeMethod(viewItem->command(), "execute"));
        QVERIFY(!model()->ShowAssistant());
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!dock->isVisible());

        click(window(), toggle);
        QVERIFY(model()->ShowAssistant());
        QVERIFY(toggle->property("checked").toBool());
        click(window(), toggle);
        QVERIFY(!model()->ShowAssistant());
    }

    void deleteWorksOnlyInTheList()
    {
        saveThreeFills();
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() == 3, 5000);
        model()->SetSelected(model()->Fills()->At(0));
        item(window(), "assistantToggle")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Delete);
        QTest::qWait(200);
        QCOMPARE(WindowRegistry::instance()->lastOpen(), window());

        // A click on the first row selects it and gives the list the focus.
        click(window(), list, QPointF(list->width() / 2, 12));
        QVERIFY(list->hasActiveFocus());
        QCOMPARE(model()->Selected(), model()->Fills()->At(0));
        QTest::keyClick(window(), Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen() != window(), 5000);
        closeOthers(window());

        // The Fill menu's item works with the focus anywhere.
        item(window(), "assistantToggle")->forceActiveFocus();
        desktop::MenuEntry *remove = entryFor(m_app->Window(), QStringLiteral("Remove from list"));
        QVERIFY(remove && remove->enabled());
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
        QVERIFY(!model()->Selected());
        QCOMPARE(WindowRegistry::instance()->lastOpen(), window());
    }

    void keysMoveTheSelectionOnlyWhenPressed()
    {
        saveThreeFills();
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() == 3, 5000);
        list->forceActiveFocus();
        QVERIFY(!model()->Selected());
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(model()->Selected(), model()->Fills()->At(0));
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(model()->Selected(), model()->Fills()->At(2));
        QTest::keyClick(window(), Qt::Key_Up);
        QCOMPARE(model()->Selected(), model()->Fills()->At(1));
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
            serveTablesAndSaveOneFill();
        else if (withFills)
            saveThreeFills();
        start();
        model()->SetShowAssistant(withDock);
        if (withEditor) {
            // The editor on show has read its database from the test server.
            model()->SetSelected(model()->Fills()->At(0));
            QVERIFY(model()->Current());
            QTRY_VERIFY_WITH_TIMEOUT(item(window(), "fillView") && item(window(), "fillView")->isVisible(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!model()->Current()->isBusy(), 10000);
            QVERIFY2(model()->Current()->errorText().isEmpty(), qPrintable(model()->Current()->errorText()));
            QVERIFY(model()->Current()->Schema().has_value());
            QCOMPARE(model()->Current()->tableObjects().size(), 3);
        }
        // The desktop portal's answer would set the theme in the middle of the two pictures.
        if (!m_app->Theme()->systemScheme()) {
            QSignalSpy portal(m_app->Theme(), &desktop::ThemeSwitcher::systemSchemeChanged);
            portal.wait(2000);
        }
        testing::QmlMessages messages(*m_app->Engine());
        const QStringList problems = testing::RenderLightAndDark(window(), QString::fromLatin1(QTest::currentDataTag()), 1280);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    vintrell::desktop::DesktopApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("VintrellSqlPlentor"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vintrell"));
    vintrell::desktop::Look::PrepareApplication();
    MainFrameTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "mainframe_qtest.moc"
