#include "desktop/ViewModels/aboutviewmodel.h"
#include "desktop/ViewModels/confirmviewmodel.h"
#include "desktop/dialoghost.h"
#include "desktop/dialogservice.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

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
    }

    void renders()
    {
        QFETCH(QString, name);
        QFETCH(QUrl, url);
        QFETCH(int, width);
        QQmlEngine engine;
        vintrell::testing::PrepareEngine(engine);
        vintrell::testing::QmlMessages messages(engine);
        std::unique_ptr<QObject> model = fixture(name);
        std::unique_ptr<QQuickWindow> window(DialogHost::Create(&engine, url, model.get(), false));
        const QStringList problems = vintrell::testing::RenderLightAndDark(window.get(), name, width);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        window.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }

private:
    static std::unique_ptr<QObject> fixture(const QString &name)
    {
        if (name == u"confirm")
            return std::make_unique<ConfirmViewModel>(
                QStringLiteral("Remove the saved fill \"Sales (test)\"?"),
                QStringLiteral("The database is not changed. You can add the fill again at any time."));
        return std::make_unique<AboutViewModel>(
            QStringLiteral("Vintrell SQL Plentor"),
            QStringLiteral("Signs in with your Microsoft Entra account, Windows sign-in or a SQL login. Passwords "
                           "and keys stay in your system's secret store."),
            QStringLiteral("1.4.2"));
    }
};

QTEST_MAIN(WindowsTest)
#include "windows_qtest.moc"
