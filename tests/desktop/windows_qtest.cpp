/*
 * Renders each dialog once per data row and fails on any finding from RenderDialog. The row's name
 * does two jobs: it labels the pictures and tells fixture() which view model to build. The URL
 * picks the QML file, and the width is what the rendered picture must measure.
 */
#include "desktop/ViewModels/aboutviewmodel.h"
#include "desktop/ViewModels/confirmviewmodel.h"
#include "desktop/ViewModels/crashviewmodel.h"
#include "desktop/ViewModels/settingsviewmodel.h"
#include "desktop/settingsstore.h"
#include "desktop/settingswindow.h"
#include "desktop/crashreport.h"
#include "desktop/dialogservice.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QtTest>

#include <memory>
#include <stdexcept>

// Links in the statically built QML module. Without it, the linker could drop the module, and its
// types and qrc files would not be found.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::desktop;

// Every window of the shared desktop UI, rendered offscreen over fixture view models in the light
// and the dark variant. Any QML warning fails the check. scripts/screenshots.sh runs this with
// SCREENSHOT_DIR set to write docs/screenshots.
class WindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void renders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("width");
        QTest::newRow("confirm") << QStringLiteral("confirm") << DialogService::ConfirmWindowUrl() << 480;
        QTest::newRow("about") << QStringLiteral("about") << DialogService::AboutWindowUrl() << 480;
        QTest::newRow("settings") << QStringLiteral("settings") << SettingsWindow::Url() << 560;
        const QUrl crash(QStringLiteral("qrc:/Vintrell/Desktop/Views/CrashWindow.qml"));
        // The two crash rows share file and width and differ only in name, from which fixture()
        // sets the flags of the report and its view model.
        QTest::newRow("crash") << QStringLiteral("crash") << crash << 680;
        QTest::newRow("crash-last-time") << QStringLiteral("crash-last-time") << crash << 680;
    }

    void renders()
    {
        QFETCH(QString, name);
        QFETCH(QUrl, url);
        QFETCH(int, width);
        // Owned here and alive for the whole call; RenderDialog deletes the window before it
        // returns, so the window never outlives its model.
        std::unique_ptr<QObject> model = fixture(name);
        const vintrell::testing::DialogRender render = vintrell::testing::RenderDialog(url, model.get(), name, width);
        // Picture and layout problems are checked first; when they fail, the QML messages are not
        // printed.
        QVERIFY2(render.problems.isEmpty(), qPrintable(render.problems.join(QLatin1Char('\n'))));
        QVERIFY2(render.messages.isEmpty(), qPrintable(render.messages.join(QLatin1Char('\n'))));
    }

private:
    static std::unique_ptr<QObject> fixture(const QString &name)
    {
        // The store is static because the view model is given a pointer to it and is used after
        // this function returns.
        if (name == u"settings") {
            // A store on a file that does not exist: the defaults, with a tenant typed in.
            static SettingsStore store(QStringLiteral("/nonexistent-folder/desktop.json"));
            auto model = std::make_unique<SettingsViewModel>(&store, SettingsViewModel::Picker());
            model->setTenantId(QStringLiteral("contoso.example"));
            model->setDiagnostics(true);
            return model;
        }
        if (name.startsWith(u"crash")) {
            // A scrubbed report over a failure that carried a password.
            const QString report = CrashReport::Build(
                QStringLiteral("Vintrell SQL Plentor"),
                std::runtime_error("Login failed for Server=db.example;User Id=sa;Password=Secret1;"),
                vintrell::core::DateTimeOffset::Parse(u"2026-03-04T17:05:09+01:00"), name == u"crash",
                QStringLiteral("1.4.2"));
            // This flag is the reverse of the one given to Build(): "crash" passes true there and
            // false here, "crash-last-time" false there and true here.
            return std::make_unique<CrashViewModel>(QStringLiteral("Vintrell SQL Plentor"), report,
                                                    name == u"crash-last-time");
        }
        if (name == u"confirm")
            return std::make_unique<ConfirmViewModel>(
                QStringLiteral("Remove the saved fill \"Sales (test)\"?"),
                QStringLiteral("The database is not changed. You can add the fill again at any time."));
        // Any name not matched above ends here, so a new row needs its own branch or it is
        // rendered over the about model.
        return std::make_unique<AboutViewModel>(
            QStringLiteral("Vintrell SQL Plentor"),
            QStringLiteral("Signs in with your Microsoft Entra account, Windows sign-in or a SQL login. Passwords "
                           "and keys stay in your system's secret store."),
            QStringLiteral("1.4.2"));
    }
};

QTEST_MAIN(WindowsTest)
#include "windows_qtest.moc"
