#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menukeys.h"
#include "desktop/Menu/menumodel.h"
#include "desktop/Status/busynote.h"
#include "desktop/Status/statusbar.h"
#include "desktop/Status/statushub.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/command.h"
#include "desktop/settingsstore.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::desktop;

namespace {

std::unique_ptr<MenuModel> sampleMenu(QObject *commands)
{
    auto menu = std::make_unique<MenuModel>();
    auto *run = new Command([] {}, {}, commands);
    auto *file = new MenuModel;
    file->Add(new MenuEntry(QStringLiteral("New fill"), run, QKeySequence(QStringLiteral("Ctrl+N"))));
    file->Add(new MenuEntry(QStringLiteral("Open..."), run, QKeySequence(QStringLiteral("Ctrl+O"))));
    file->Add(new MenuEntry(QStringLiteral("Save as project..."), run, QKeySequence(QStringLiteral("Ctrl+Shift+S"))));
    file->Add(MenuEntry::Separator());
    file->Add(new MenuEntry(QStringLiteral("Exit"), run, QKeySequence(QStringLiteral("Ctrl+Q"))));
    auto *help = new MenuModel;
    help->Add(new MenuEntry(QStringLiteral("About"), run));
    menu->Add(new MenuEntry(QStringLiteral("File"), nullptr, {}, file));
    menu->Add(new MenuEntry(QStringLiteral("Help"), nullptr, {}, help));
    return menu;
}

} // namespace

// The window chrome rendered offscreen, light and dark: the menu bar with its gestures, the
// account menu signed in and signed out, the status bar, and a busy note in a dialog.
class ChromeTest : public QObject
{
    Q_OBJECT

private slots:
    void renders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("openFileMenu");
        QTest::newRow("chrome-signed-in") << QStringLiteral("chrome-signed-in") << true << false;
        QTest::newRow("chrome-signed-out") << QStringLiteral("chrome-signed-out") << false << false;
        QTest::newRow("chrome-menu") << QStringLiteral("chrome-menu") << true << true;
    }

    void renders()
    {
        QFETCH(QString, name);
        QFETCH(bool, signedIn);
        QFETCH(bool, openFileMenu);
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        // Signed in through the Azure command-line login: the view model reads no account.
        AccountViewModel account(nullptr, &store);
        if (signedIn) {
            DesktopSettings settings = store.Current();
            settings.UseAzureCli = true;
            settings.TenantId = QStringLiteral("72f988bf-0000-4000-8000-2d7cd011db47");
            store.Save(settings);
            QCoro::waitFor(account.RefreshAsync({}));
        }
        QObject commands;
        std::unique_ptr<MenuModel> menu = sampleMenu(&commands);

        QQmlEngine engine;
        vintrell::testing::PrepareEngine(engine);
        vintrell::testing::QmlMessages messages(engine);
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/ChromeGallery.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("account"), QVariant::fromValue<QObject *>(&account)},
             {QStringLiteral("windowMenu"), QVariant::fromValue<QObject *>(menu.get())}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The status bar took the busy note and the status note over.
        auto *bar = window->findChild<StatusBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->doingText(), QStringLiteral("Reading the schema of SalesDb"));
        QCOMPARE(bar->messageText(), QStringLiteral("Connected to sql-test-01"));
        QVERIFY(window->findChild<BusyNote *>()->collapsed());

        if (openFileMenu) {
            QObject *fileMenu = window->findChild<QObject *>(QStringLiteral("menu-File"));
            QVERIFY(fileMenu);
            QMetaObject::invokeMethod(fileMenu, "open");
            QTRY_VERIFY(fileMenu->property("visible").toBool());
            QStringList gestures;
            for (QObject *text : fileMenu->findChildren<QObject *>(QStringLiteral("shortcutText")))
                gestures << text->property("text").toString();
            QCOMPARE(gestures, (QStringList{"Ctrl+N", "Ctrl+O", "Ctrl+Shift+S", QString(), "Ctrl+Q"}));
            const QStringList faults = vintrell::testing::MenuFaults(fileMenu, 1);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        } else {
            window->property("accountMenu").value<QObject *>()->setProperty("menuOpen", true);
        }
        const QStringList problems = vintrell::testing::RenderLightAndDark(window, name, 640);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        root.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }

    void rendersBusyDialog()
    {
        QQmlEngine engine;
        vintrell::testing::PrepareEngine(engine);
        vintrell::testing::QmlMessages messages(engine);
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/BusyDialog.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        const QStringList problems = vintrell::testing::RenderLightAndDark(window, QStringLiteral("busy-dialog"), 420);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // No bar here: the note shows itself and the dialog shows the busy pointer.
        QVERIFY(!window->findChild<BusyNote *>()->collapsed());
        QCOMPARE(window->cursor().shape(), Qt::BusyCursor);
        root.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(ChromeTest)
#include "chrome_qtest.moc"
