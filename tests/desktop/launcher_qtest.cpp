/*
 * Checks that addresses given to Launcher::Open reach the system launcher correctly spelled, and
 * that the logs folder is created before it is opened. Each check that opens something follows one
 * order: forget the last record, open, wait until a launch is recorded, then compare the address.
 * The wait is needed because the launcher is a separate process that finishes in its own time.
 */
#include "desktop/launcher.h"
#include "desktop/logsfolder.h"
#include "desktop/taskstarter.h"
#include "tests/desktop/support/fakelauncher.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QtTest>

using vintrell::desktop::Launcher;
using vintrell::desktop::LogsFolder;
using vintrell::desktop::TaskStarter;
using vintrell::testing::FakeSystemLauncher;

// Runs on the Xvfb display with the xcb platform, where the system launcher is `xdg-open`; a
// fake one first on PATH records what it was asked to open.
class LauncherTest : public QObject
{
    Q_OBJECT

public:
    // Keeps a reference only, so the fake has to outlive the test; main declares it first.
    explicit LauncherTest(const FakeSystemLauncher &launcher) : m_launcher(launcher) {}

private slots:
    void opens_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << QUrl::fromLocalFile(QStringLiteral("/tmp/some folder"))
                                << QStringLiteral("file:///tmp/some%20folder");
        QTest::newRow("link") << QUrl(QStringLiteral("https://example.invalid/a?b=c"))
                              << QStringLiteral("https://example.invalid/a?b=c");
        QTest::newRow("mail") << QUrl(QStringLiteral("mailto:support@vintrell.example?subject=Hi"))
                              << QStringLiteral("mailto:support@vintrell.example?subject=Hi");
    }

    void opens()
    {
        QFETCH(QUrl, address);
        QFETCH(QString, expected);
        // Without this, the record of the row before would satisfy the wait below at once.
        m_launcher.forget();
        QVERIFY(Launcher::Open(address));
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher.launched(), 10000);
        QCOMPARE(m_launcher.opened(), expected);
    }

    void emptyAddressOpensNothing() { QVERIFY(!Launcher::Open(QUrl())); }

    // Before any log was written: the folder is created, readable by the user only, and opened.
    void logsFolderIsCreatedAndOpened()
    {
        QTemporaryDir data;
        // Holds for the rest of the process, while the folder is removed at the end of this test.
        // A test added after it has to set a data folder of its own.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const QString folder = data.filePath(QStringLiteral("Vintrell/logs"));
        QCOMPARE(LogsFolder::Path(), folder);
        m_launcher.forget();
        TaskStarter::StartUi(LogsFolder::OpenAsync(nullptr));
        // Without an owner nothing may happen. The pause gives a late action the chance to show
        // itself before the folder is looked for.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(folder));
        QWindow owner;
        TaskStarter::StartUi(LogsFolder::OpenAsync(&owner));
        QVERIFY(QFileInfo(folder).isDir());
        // Keeps just the two read bits of group and others; an empty result means neither is set.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher.launched(), 10000);
        QCOMPARE(m_launcher.opened(), QUrl::fromLocalFile(folder).toString());
    }

private:
    const FakeSystemLauncher &m_launcher;
};

int main(int argc, char **argv)
{
    // Comes before the application object so that PATH already leads to the fake when Qt looks for
    // a launcher.
    FakeSystemLauncher launcher;
    if (!launcher.isReady())
        return 2;
    QGuiApplication app(argc, argv);
    LauncherTest test(launcher);
    return QTest::qExec(&test, argc, argv);
}

#include "launcher_qtest.moc"
