#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menukeys.h"
#include "desktop/Menu/menumodel.h"
#include "desktop/Status/busynote.h"
#include "desktop/Status/statusbar.h"
#include "desktop/Status/statushub.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/command.h"
#include "desktop/settingsstore.h"
#include "desktop/theme.h"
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

// The chrome gallery window over the account and the window menu; null (with the errors
// printed) when it fails to load.
std::unique_ptr<QObject> makeGallery(QQmlEngine &engine, AccountViewModel *account, MenuModel *menu)
{
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/ChromeGallery.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("account"), QVariant::fromValue<QObject *>(account)},
         {QStringLiteral("windowMenu"), QVariant::fromValue<QObject *>(menu)}}));
    if (!root)
        qWarning("%s", qPrintable(component.errorString()));
    return root;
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
        std::unique_ptr<QObject> root = makeGallery(engine, &account, menu.get());
        QVERIFY(root);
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

    // A disabled item is drawn on the menu's own background with dimmed texts, in either theme;
    // the one item drawn highlighted is the one the keyboard is on, and the keyboard passes over
    // a disabled item.
    void disabledItemsLookDisabled_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void disabledItemsLookDisabled()
    {
        QFETCH(bool, dark);
        QObject commands;
        auto *run = new Command([] {}, {}, &commands);
        MenuModel menu;
        auto *file = new MenuModel;
        file->Add(new MenuEntry(QStringLiteral("New fill"), run, QKeySequence(QStringLiteral("Ctrl+N"))));
        MenuEntry *save = file->Add(new MenuEntry(QStringLiteral("Save fill script..."), run,
                                                  QKeySequence(QStringLiteral("Ctrl+S"))));
        file->Add(MenuEntry::Separator());
        MenuEntry *preview = file->Add(new MenuEntry(QStringLiteral("Preview rows"), run,
                                                     QKeySequence(QStringLiteral("Ctrl+P"))));
        file->Add(new MenuEntry(QStringLiteral("Exit"), run, QKeySequence(QStringLiteral("Ctrl+Q"))));
        menu.Add(new MenuEntry(QStringLiteral("File"), nullptr, {}, file));
        save->setEnabled(false);
        preview->setEnabled(false);

        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        AccountViewModel account(nullptr, &store);
        QQmlEngine engine;
        vintrell::testing::PrepareEngine(engine);
        vintrell::testing::QmlMessages messages(engine);
        std::unique_ptr<QObject> root = makeGallery(engine, &account, &menu);
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        Theme::instance()->setDark(dark);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *fileMenu = window->findChild<QObject *>(QStringLiteral("menu-File"));
        QVERIFY(fileMenu);
        QMetaObject::invokeMethod(fileMenu, "open");
        QTRY_VERIFY(fileMenu->property("opened").toBool());

        QList<QQuickItem *> items;
        for (int i = 0; i < fileMenu->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(fileMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            QVERIFY(item);
            items << item;
        }
        QCOMPARE(items.size(), 5);
        const auto background = [](QQuickItem *item) {
            return item->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        };
        const auto textColor = [](QQuickItem *item, const char *name) {
            return item->findChild<QQuickItem *>(QString::fromLatin1(name))->property("color").value<QColor>();
        };
        const auto highlighted = [&] {
            QList<int> found;
            for (int i = 0; i < items.size(); ++i)
                if (background(items[i]) != background(items[2]))
                    found << i;
            return found;
        };
        // Nothing is under the pointer or the keyboard yet: every item, the separator's included,
        // has the menu's background.
        QCOMPARE(highlighted(), QList<int>());
        for (QQuickItem *off : {items[1], items[3]}) {
            QVERIFY(!off->isEnabled());
            QVERIFY(textColor(off, "itemText") != textColor(items[0], "itemText"));
            QVERIFY(textColor(off, "shortcutText") != textColor(items[0], "shortcutText"));
        }

        // Down and Down again: New fill, then Exit, passing over the disabled items.
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(highlighted(), QList<int>{0});
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(highlighted(), QList<int>{4});
        QMetaObject::invokeMethod(fileMenu, "close");
        QTRY_VERIFY(!fileMenu->property("visible").toBool());
        Theme::instance()->setDark(false);
        root.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(ChromeTest)
#include "chrome_qtest.moc"
