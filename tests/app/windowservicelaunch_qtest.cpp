// The window service's file launcher on the Xvfb display with the xcb platform, where the system
// launcher is `xdg-open`: a fake one first on PATH records what it was asked to open.

#include "app/plentorwindows.h"
#include "desktop/taskstarter.h"
#include "tests/desktop/support/fakelauncher.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

using vintrell::app::PlentorWindows;
using vintrell::desktop::TaskStarter;
using vintrell::testing::FakeSystemLauncher;

class WindowServiceLaunchTest : public QObject
{
    Q_OBJECT

public:
    explicit WindowServiceLaunchTest(const FakeSystemLauncher &launcher) : m_launcher(launcher) {}

private slots:
    void opensTheFileWithTheSystem()
    {
        m_launcher.forget();
        QQmlEngine engine;
        QWindow owner;
        PlentorWindows windows(&engine, [&owner] { return &owner; });
        bool done = false;
        const QString path = QStringLiteral("/tmp/Sales fill/Sales-fill.sql");
        TaskStarter::StartUi([](PlentorWindows &w, QString p, bool &d) -> QCoro::Task<> {
            co_await w.OpenFileAsync(p);
            d = true;
        }(windows, path, done));
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher.launched(), 10000);
        QCOMPARE(m_launcher.opened(), QStringLiteral("file:///tmp/Sales%20fill/Sales-fill.sql"));
    }

    void noOwnerLaunchesNothing()
    {
        m_launcher.forget();
        QQmlEngine engine;
        PlentorWindows windows(&engine, [] { return static_cast<QWindow *>(nullptr); });
        bool done = false;
        TaskStarter::StartUi([](PlentorWindows &w, bool &d) -> QCoro::Task<> {
            co_await w.OpenFileAsync(QStringLiteral("/tmp/a.sql"));
            d = true;
        }(windows, done));
        QVERIFY(done);
        // The launcher answered within a second above; give a stray launch the same time.
        QTest::qWait(1500);
        QVERIFY(!m_launcher.launched());
    }

private:
    const FakeSystemLauncher &m_launcher;
};

int main(int argc, char **argv)
{
    FakeSystemLauncher launcher;
    if (!launcher.isReady())
        return 2;
    QGuiApplication app(argc, argv);
    WindowServiceLaunchTest test(launcher);
    return QTest::qExec(&test, argc, argv);
}

#include "windowservicelaunch_qtest.moc"
