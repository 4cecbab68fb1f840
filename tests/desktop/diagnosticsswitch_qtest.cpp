/*
 * Checks that saving settings switches the diagnostic log on and off, and that the variable
 * VINTRELL_DIAGNOSTICS changes the outcome. One executable plays two parts: run normally it is a
 * Qt Test, which starts itself again with --child and a log folder, and in that second run it
 * saves settings and prints what it observes. The parent matches each printed line, in order,
 * against the start of an expected one. The child's printf texts and the data rows therefore have
 * to change together.
 */
#include "core/diagnosticlog.h"
#include "desktop/diagnosticsswitch.h"
#include "desktop/settingsstore.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cstdio>
#include <cstring>

using namespace vintrell::desktop;
using vintrell::core::DiagnosticLog;

namespace {

QStringList logFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

// The child: follows a store and saves on, on again, then off, printing one fact a line. The log
// reads VINTRELL_DIAGNOSTICS once per process, so each value of it needs a process of its own.
int child(const QString &folder)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
    DiagnosticsSwitch::Follow(&store, folder);
    std::printf("start on=%d files=%lld\n", DiagnosticLog::IsOn(), qlonglong(logFiles(folder).size()));
    DesktopSettings settings;
    settings.Diagnostics = true;
    store.Save(settings);
    // TurnOn answers the file being written when the log is on.
    const QString file = DiagnosticLog::TurnOn().value_or(QString());
    const qint64 size = QFileInfo(file).size();
    std::printf("on on=%d files=%lld\n", DiagnosticLog::IsOn(), qlonglong(logFiles(folder).size()));
    DiagnosticLog::Write(QStringLiteral("Log"), QStringLiteral("a line between the saves"));
    store.Save(settings);
    // The path must be the same as before and the file longer. A new QFileInfo is built for the
    // second size because one object keeps the size it has already read.
    std::printf("again same=%d grew=%d\n", DiagnosticLog::TurnOn().value_or(QString()) == file,
                QFileInfo(file).size() > size);
    settings.Diagnostics = false;
    store.Save(settings);
    QFile last(file);
    // Trimming drops the final newline so that the closing words can be matched at the very end. A
    // file that cannot be opened counts as closing=0.
    const bool closing = last.open(QIODevice::ReadOnly)
        && QString::fromUtf8(last.readAll()).trimmed().endsWith(QStringLiteral("[Log] Diagnostics turned off."));
    std::printf("off on=%d closing=%d\n", DiagnosticLog::IsOn(), closing);
    std::fflush(stdout);
    return 0;
}

} // namespace

class DiagnosticsSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void followsTheSettings_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("variable unset") << QString()
                                        << QStringList{"start on=0 files=0", "on on=1 files=1", "again same=1 grew=1",
                                                       "off on=0 closing=1"};
        // With Yes the log is on from the start and stays on after the save that asks for off, so
        // no closing line is written. The file counts are left out: "start on=1" also matches
        // "start on=1 files=" with any number.
        QTest::newRow("variable Yes") << QStringLiteral("Yes")
                                      << QStringList{"start on=1", "on on=1", "again same=1 grew=1",
                                                     "off on=1 closing=0"};
    }

    void followsTheSettings()
    {
        QFETCH(QString, variable);
        QFETCH(QStringList, expected);
        QTemporaryDir data;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        // A null string stands for "unset". The removal matters because the environment is a copy
        // of the parent's, which may carry the variable.
        if (variable.isNull())
            environment.remove(QStringLiteral("VINTRELL_DIAGNOSTICS"));
        else
            environment.insert(QStringLiteral("VINTRELL_DIAGNOSTICS"), variable);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), data.filePath(QStringLiteral("logs"))});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        // A failed comparison leaves the function, so the loop below can index both lists with one
        // counter.
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i] + QStringLiteral(" / ") + expected[i]));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Handled before qExec, which would take --child for an option of its own and refuse it. The
    // application object comes first in both roles, since the parent asks it for the executable's
    // path.
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]));
    DiagnosticsSwitchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "diagnosticsswitch_qtest.moc"
