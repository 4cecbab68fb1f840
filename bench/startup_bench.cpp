// Start-up benchmark: starts the built application 20 times offscreen (software rendering), each
// in a fresh temporary app-data folder, and times process start to the main window's first
// presented frame; then reads its memory at idle, 2 s after the first frame, with an empty list
// and with 200 saved fills. The reference is a bare Qt Quick window with the same style and font
// (bench/startup_bare.cpp), measured the same way in the same run. Run it from a Release build:
//   build/release/tests/app/startup_bench [runs]
#include "app/fillstore.h"
#include "app/savedfill.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

using namespace vintrell;

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

QProcessEnvironment environmentIn(const QTemporaryDir &dir, const char *firstFrame)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("VINTRELL_FIRST_FRAME"), QString::fromLatin1(firstFrame));
    environment.remove(QStringLiteral("VINTRELL_DIAGNOSTICS"));
    return environment;
}

void saveFills(const QTemporaryDir &dir, int count)
{
    const QString folder = dir.filePath(QStringLiteral("data/Vintrell"));
    QDir().mkpath(folder);
    QList<app::SavedFill> fills;
    for (int i = 0; i < count; ++i)
        fills << app::SavedFill(sql::SqlTarget(QStringLiteral("sql%1.example.test").arg(i % 7),
                                               QStringLiteral("Database%1").arg(i), sql::SqlSignIn::Windows, false));
    app::FillStore(QDir(folder).filePath(QStringLiteral("plentor-desktop.json"))).Write(fills);
}

// The first-frame time printed by the program, or nothing when it did not print one.
std::optional<qint64> waitFirstFrame(QProcess &process)
{
    while (process.waitForReadyRead(60000) || process.canReadLine()) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("first frame "))
                return line.mid(12).toLongLong();
        }
    }
    return std::nullopt;
}

// Milliseconds from just before the start to the first presented frame.
std::optional<double> timeOnce(const QString &program)
{
    QTemporaryDir dir;
    QProcess process;
    process.setProcessEnvironment(environmentIn(dir, "quit"));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicNs();
    process.start(program, {});
    const std::optional<qint64> frame = waitFirstFrame(process);
    if (!process.waitForFinished(30000))
        process.kill();
    process.waitForFinished(10000);
    if (!frame)
        return std::nullopt;
    return double(*frame - started) / 1e6;
}

qint64 kbOf(const QString &path, const QByteArray &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct Memory
{
    qint64 rssKb = -1, pssKb = -1;
};

Memory idleMemory(const QString &program, int fills)
{
    QTemporaryDir dir;
    if (fills > 0)
        saveFills(dir, fills);
    QProcess process;
    process.setProcessEnvironment(environmentIn(dir, "stay"));
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {});
    Memory memory;
    if (waitFirstFrame(process)) {
        QThread::msleep(2000);
        const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
        memory.rssKb = kbOf(proc + QStringLiteral("status"), "VmRSS:");
        memory.pssKb = kbOf(proc + QStringLiteral("smaps_rollup"), "Pss:");
    }
    process.kill();
    process.waitForFinished(10000);
    return memory;
}

struct Timing
{
    double median = 0, worst = 0;
    int failed = 0;
};

Timing timeRuns(const QString &program, int runs)
{
    std::vector<double> times;
    Timing timing;
    for (int i = 0; i < runs; ++i) {
        if (const std::optional<double> ms = timeOnce(program))
            times.push_back(*ms);
        else
            ++timing.failed;
    }
    if (times.empty())
        return timing;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    timing.median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    timing.worst = times.back();
    return timing;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const QString appProgram = QStringLiteral(APP_PROGRAM);
    const QString bareProgram = QStringLiteral(BARE_PROGRAM);

    std::printf("load before: %s (%d cores)\n", qPrintable(loadAverage()), QThread::idealThreadCount());
    // Alternating would mix their caches; each runs its series whole, the reference first.
    const Timing bare = timeRuns(bareProgram, runs);
    const Timing app = timeRuns(appProgram, runs);
    std::printf("first frame, %d runs     median ms   worst ms   failed\n", runs);
    std::printf("  bare Qt Quick window   %9.1f  %9.1f   %d\n", bare.median, bare.worst, bare.failed);
    std::printf("  application            %9.1f  %9.1f   %d\n", app.median, app.worst, app.failed);
    if (bare.median > 0)
        std::printf("  ratio (median)         %9.2f\n", app.median / bare.median);

    const Memory bareMemory = idleMemory(bareProgram, 0);
    const Memory empty = idleMemory(appProgram, 0);
    const Memory full = idleMemory(appProgram, 200);
    std::printf("memory at idle (2 s after the first frame)   RSS MiB   PSS MiB\n");
    std::printf("  bare Qt Quick window                       %7.1f   %7.1f\n", bareMemory.rssKb / 1024.0,
                bareMemory.pssKb / 1024.0);
    std::printf("  application, empty list                    %7.1f   %7.1f\n", empty.rssKb / 1024.0,
                empty.pssKb / 1024.0);
    std::printf("  application, 200 saved fills               %7.1f   %7.1f\n", full.rssKb / 1024.0,
                full.pssKb / 1024.0);
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    return app.failed == 0 && bare.failed == 0 ? 0 : 1;
}
