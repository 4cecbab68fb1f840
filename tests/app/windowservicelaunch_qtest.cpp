// The window service's file launcher on the Xvfb display with the xcb platform, where the system
// launcher is `xdg-open`: a fake one first on PATH records what it was asked to open.

#include "app/plentorwindows.h"
#include "desktop/taskstarter.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

using vintrell::app::PlentorWindows;
using vintrell::desktop::TaskStarter;

class WindowServiceLaunchTest : public QObject
{
    Q_OBJECT

public:
    explicit WindowServiceLaunchTest(QString record) : m_record(std::move(record)) {}

private slots:
    void opensTheFileWithTheSystem()
    {
        QFile::remove(m_record);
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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 10000);
        QFile file(m_record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), QStringLiteral("file:///tmp/Sales%20fill/Sales-fill.sql"));
    }

    void noOwnerLaunchesNothing()
    {
        QFile::remove(m_record);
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
        QVERIFY(!QFile::exists(m_record));
    }

private:
    QString m_record;
};

int main(int argc, char **argv)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened.txt"));
    {
        QFile file(bin.filePath(QStringLiteral("xdg-open")));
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
    WindowServiceLaunchTest test(record);
    return QTest::qExec(&test, argc, argv);
}

#include "windowservicelaunch_qtest.moc"
