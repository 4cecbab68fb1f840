/*
 * Drives the settings window with real keys and clicks, over a real SettingsStore in a temporary
 * folder and a SettingsViewModel on top of it. open() starts a coroutine that waits for the
 * window's answer and puts it into the test's result: empty while the window is open, true after a
 * save, false after Escape. The engine, the main window, the WindowRegistry and the Theme outlive
 * the single test. A test that opens the window therefore waits for result before it ends, and the
 * one that turns the theme dark sets it back.
 */
#include "desktop/ViewModels/settingsviewmodel.h"
#include "desktop/filepicker.h"
#include "desktop/settingsstore.h"
#include "desktop/settingswindow.h"
#include "desktop/taskstarter.h"
#include "desktop/theme.h"
#include "desktop/themeswitcher.h"
#include "desktop/windowregistry.h"
#include "tests/desktop/support/filedialogdriver.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::desktop;

// Qt Test runs initTestCase once before the tests and cleanupTestCase once after them, so the
// engine and the main window are built a single time. The engine is a child of this object; the
// main window has no parent and is deleted by hand.
class SettingsTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_main = nullptr;

    // Opens the settings window over the main window and waits until it is active.
    QQuickWindow *open(SettingsViewModel &model, std::optional<bool> &result)
    {
        // The lambda captures nothing and takes what it needs as arguments: arguments live in the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension. Model and result are the caller's locals, so the caller must not return
        // while the coroutine still waits.
        TaskStarter::StartUi([](QQmlEngine *engine, SettingsViewModel *m, QWindow *owner,
                                std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await SettingsWindow::ShowAsync(engine, m, owner);
        }(m_engine, &model, m_main, result));
        // lastOpen() gives the main window until another one opens. A settings window left over
        // from an earlier test would end this wait at once and be taken for the new one.
        if (!QTest::qWaitFor([this] { return WindowRegistry::instance()->lastOpen() != m_main; }, 5000))
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(WindowRegistry::instance()->lastOpen());
        if (!window || !QTest::qWaitForWindowExposed(window, 5000))
            return nullptr;
        // An item has active focus only while its window is active, and the tests send keys that
        // depend on it.
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window, 5000))
            return nullptr;
        return window;
    }

    // Types text into the focused item, one key at a time (QTest has no keyClicks for windows).
    static void type(QWindow *window, const QString &text)
    {
        // toLatin1() gives 0 for a character outside Latin-1, so the text must stay within that
        // range.
        for (const QChar ch : text)
            QTest::keyClick(window, ch.toLatin1());
    }

    // Looks the item up by its objectName in the QML and gives null when none has it, so the names
    // used here must be kept in step with the QML.
    static QQuickItem *item(QQuickWindow *window, const char *name)
    {
        return window->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlEngine(this);
        vintrell::testing::PrepareEngine(*m_engine);
        m_main = new QQuickWindow();
        m_main->resize(900, 700);
        // Registered before any test runs, because open() recognises the settings window by its
        // being a different one from this.
        WindowRegistry::instance()->setMainWindow(m_main);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main, 5000));
    }

    void cleanupTestCase() { delete m_main; }

    void defaultsShowEmptyBoxesSystemAndClearChecks()
    {
        // Declared first and so destroyed last: the folder must outlive the store, and the store
        // the model that points to it.
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        SettingsViewModel model(&store, {});
        // The index in the box is not the number in the file: here 2 is System and 1 is Dark,
        // while the settings file uses 2 for Dark.
        QCOMPARE(model.themeIndex(), 2);
        std::optional<bool> result;
        QQuickWindow *window = open(model, result);
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Settings"));
        QCOMPARE(window->width(), 560);
        QCOMPARE(item(window, "TenantBox")->property("text").toString(), QString());
        QCOMPARE(item(window, "RulesBox")->property("text").toString(), QString());
        QCOMPARE(item(window, "ThemeBox")->property("currentText").toString(), QStringLiteral("System"));
        QVERIFY(!item(window, "AzureCliBox")->property("checked").toBool());
        QVERIFY(!item(window, "DiagnosticsBox")->property("checked").toBool());
        QVERIFY(!item(window, "ErrorText")->isVisible());
        // Escape closes without saving.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QCOMPARE(*result, false);
        // Neither opening the window nor leaving it with Escape may create the file.
        QVERIFY(!QFile::exists(store.Path()));
    }

    void saves_data()
    {
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("savedTenant");
        QTest::addColumn<bool>("rulesNull");
        QTest::newRow("tenant trimmed") << "  contoso.example  " << "" << "contoso.example" << true;
        QTest::newRow("blank tenant is null") << "   " << "" << "" << true;
        // A path of spaces counts as no path, so it is not looked up on disk and cannot end in
        // "Rules file not found".
        QTest::newRow("blank rules path is null without a check") << "" << "   " << "" << true;
    }

    // Works on the model alone, without a window, since trimming and the choice of null happen
    // there.
    void saves()
    {
        QFETCH(QString, tenant);
        QFETCH(QString, rules);
        QFETCH(QString, savedTenant);
        QFETCH(bool, rulesNull);
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        SettingsViewModel model(&store, {});
        QSignalSpy saved(&model, &SettingsViewModel::Saved);
        model.setTenantId(tenant);
        model.setRulesFile(rules);
        model.Save();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(store.Current().TenantId.value_or(QString()), savedTenant);
        // value_or() in the line above makes null and an empty text look alike; this line insists
        // that a blank tenant is stored as null.
        QCOMPARE(store.Current().TenantId.has_value(), !savedTenant.isEmpty());
        QCOMPARE(!store.Current().RulesFile.has_value(), rulesNull);
        QVERIFY(!model.hasError());
    }

    void problemsKeepTheWindowOpen()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        SettingsViewModel model(&store, {});
        std::optional<bool> result;
        QQuickWindow *window = open(model, result);
        QVERIFY(window);
        const QString missing = dir.filePath(QStringLiteral("missing/vintrell.json"));
        // The leading space checks that the path is trimmed before it is used: the message below
        // shows it without the space.
        model.setRulesFile(QStringLiteral(" ") + missing);
        // The mouse event needs window coordinates, so a point just inside the button is mapped
        // from the item to the scene.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item(window, "SaveButton")->mapToScene(QPointF(5, 5)).toPoint());
        QCOMPARE(model.error(), QStringLiteral("Rules file not found: ") + missing);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "ErrorText")->isVisible(), 5000);
        QVERIFY(!result.has_value());

        // A folder where the settings file should be: the write fails and says so.
        model.setRulesFile(QString());
        // The folder has content, so a file cannot be moved over it. The rules path was cleared
        // first because the missing file would stop the save before it reached the write.
        QDir(dir.path()).mkpath(QStringLiteral("desktop.json/inner"));
        model.saveCommand()->execute();
        QVERIFY2(model.error().startsWith(QStringLiteral("Could not save the settings: ")), qPrintable(model.error()));
        QVERIFY(!result.has_value());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    }

    // Enter in the tenant box saves; the saved "Dark" turns open windows dark.
    void enterSavesAndDarkTurnsWindowsDark()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        // No connection of this name exists, so the object is a disconnected one and no answer
        // from a bus can decide the theme.
        ThemeSwitcher switcher(QDBusConnection(QStringLiteral("no bus")));
        switcher.Follow(&store);
        QVERIFY(!Theme::instance()->dark());
        QQmlComponent plain(m_engine);
        plain.setData("import Vintrell.Desktop\nAppWindow { width: 200; height: 100 }", QUrl());
        std::unique_ptr<QQuickWindow> other(qobject_cast<QQuickWindow *>(plain.create()));
        QVERIFY2(other, qPrintable(plain.errorString()));
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get(), 5000));
        // Lightness runs from 0 to 255. More than 160 counts as light and less than 90 as dark,
        // which leaves a wide gap between the two and room for changes to the exact colours.
        QVERIFY(other->grabWindow().pixelColor(5, 5).lightness() > 160);

        SettingsViewModel model(&store, {});
        std::optional<bool> result;
        QQuickWindow *window = open(model, result);
        QVERIFY(window);
        model.setThemeIndex(1);
        QQuickItem *tenant = item(window, "TenantBox");
        tenant->forceActiveFocus();
        type(window, QStringLiteral("t1"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QCOMPARE(*result, true);
        QCOMPARE(store.Current().TenantId, std::optional<QString>(QStringLiteral("t1")));
        QCOMPARE(store.Current().Theme, ThemeChoice::Dark);
        QVERIFY(Theme::instance()->dark());
        // The theme is already dark here, but the other window shows it only after it has drawn a
        // new frame, so the pixel is polled.
        QTRY_VERIFY_WITH_TIMEOUT(other->grabWindow().pixelColor(5, 5).lightness() < 90, 5000);
        // The theme is one object for the whole process, and later tests start from light.
        Theme::instance()->setDark(false);
    }

    // Browse opens the file dialog at home; a whole path typed into its name box is taken.
    void browsePicksAFile()
    {
        QTemporaryDir dir;
        const QString rules = dir.filePath(QStringLiteral("vintrell.json"));
        QFile file(rules);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        // The owner is asked for when Browse runs, not when the model is built. By then the
        // settings window is the last one open, so the dialog belongs to it and not to the main
        // window.
        SettingsViewModel model(&store, [this](FilePickerOptions options) {
            return FilePicker::PickAsync(WindowRegistry::instance()->owner(), std::move(options));
        });
        std::optional<bool> result;
        QQuickWindow *window = open(model, result);
        QVERIFY(window);
        model.browseCommand()->execute();
        QFileDialog *dialog = vintrell::testing::WaitForFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->windowHandle()->transientParent(), window);
        // Canonical paths are compared because the home folder may be reached through a symbolic
        // link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
        QVERIFY(vintrell::testing::TypeIntoFileDialog(dialog, rules));
        // The path comes back through a coroutine after the dialog has closed, so it is waited
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(model.rulesFile(), rules, 10000);
        // The dialog had taken the activation; the window needs it back before Escape is sent.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window, 5000));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    }
};

// QFileDialog is a widget and needs a QApplication, which this macro creates when Qt Widgets is
// linked.
QTEST_MAIN(SettingsTest)
#include "settings_qtest.moc"
