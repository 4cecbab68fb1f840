#include "desktop/launcher.h"
#include "desktop/logsfolder.h"
#include "desktop/taskstarter.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QtTest>

using vintrell::desktop::Launcher;
using vintrell::desktop::LogsFolder;
using vintrell::desktop::TaskStarter;

// Runs on the Xvfb display with the xcb platform, where the system launcher is `xdg-open`; a
// fake one first on PATH records what it was asked to open.
class LauncherTest : public QObject
{
    Q_OBJECT

public:
    explicit LauncherTest(QString record) : m_record(std::move(record)) {}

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
        QFile::remove(m_record);
        QVERIFY(Launcher::Open(address));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 10000);
        QFile file(m_record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), expected);
    }

    void emptyAddressOpensNothing() { QVERIFY(!Launcher::Open(QUrl())); }

    // Before any log was written: the folder is created, readable by the user only, and opened.
    void logsFolderIsCreatedAndOpened()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const QString folder = data.filePath(QStringLiteral("Vintrell/logs"));
        QCOMPARE(LogsFolder::Path(), folder);
        QFile::remove(m_record);
        TaskStarter::StartUi(LogsFolder::OpenAsync(nullptr));
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(folder));
        QWindow owner;
        TaskStarter::StartUi(LogsFolder::OpenAsync(&owner));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 10000);
        QFile file(m_record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), QUrl::fromLocalFile(folder).toString());
    }

private:
    QString m_record;
};

int main(int argc, char **argv)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened.txt"));
    const QString script = bin.filePath(QStringLiteral("xdg-open"));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$LAUNCHER_RECORD.part\" && mv \"$LAUNCHER_RECORD.part\" "
                   "\"$LAUNCHER_RECORD\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("LAUNCHER_RECORD", record.toUtf8());
    qputenv("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XDG_CURRENT_DESKTOP");
    QGuiApplication app(argc, argv);
    LauncherTest test(record);
    return QTest::qExec(&test, argc, argv);
}

#include "launcher_qtest.moc"
