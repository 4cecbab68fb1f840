// Start-up benchmark: starts the built application 20 times offscreen (software rendering), each
// in a fresh temporary app-data folder, and times process start to the main window's first
// presented frame; then reads its memory at idle, 2 s after the first frame, with an empty list
// and with 200 saved fills. The reference is a bare Qt Quick window with the same style and font
// (bench/startup_bare.cpp), measured the same way in the same run. Run it from a Release build:
//   build/release/tests/app/startup_bench [runs] [application...]
// Naming other builds of the application (say, one of an earlier commit) times each of them in the
// same run, taking turns with the reference, for a comparison under the same load.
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

Timing summarise(std::vector<double> times, int failed)
{
    Timing timing;
    timing.failed = failed;
    if (times.empty())
        return timing;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    timing.median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    timing.worst = times.back();
    return timing;
}

// Times every program `runs` times, taking turns: on a shared machine whose load drifts, a
// program's whole series run apart from the others' would meet another load. One unmeasured
// start of each first fills the file cache for all of them alike.
std::vector<Timing> timeRuns(const QStringList &programs, int runs)
{
    for (const QString &program : programs)
        timeOnce(program);
    std::vector<std::vector<double>> times(programs.size());
    std::vector<int> failed(programs.size(), 0);
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < programs.size(); ++p) {
            if (const std::optional<double> ms = timeOnce(programs[p]))
                times[p].push_back(*ms);
            else
                ++failed[p];
        }
    }
    std::vector<Timing> timings;
    for (int p = 0; p < programs.size(); ++p)
        timings.push_back(summarise(std::move(times[p]), failed[p]));
    return timings;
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
    const QString bareProgram = QStringLiteral(BARE_PROGRAM);
    QStringList appPrograms;
    for (int i = 2; i < argc; ++i)
        appPrograms << QString::fromLocal8Bit(argv[i]);
    if (appPrograms.isEmpty())
        appPrograms << QStringLiteral(APP_PROGRAM);
    const auto label = [&](int i) {
        return appPrograms.size() == 1 ? QStringLiteral("application") : QStringLiteral("application %1").arg(i + 1);
    };

    std::printf("load before: %s (%d cores)\n", qPrintable(loadAverage()), QThread::idealThreadCount());
    for (int i = 0; i < appPrograms.size() && appPrograms.size() > 1; ++i)
        std::printf("%s: %s\n", qPrintable(label(i)), qPrintable(appPrograms[i]));
    std::vector<Timing> apps = timeRuns(QStringList{bareProgram} + appPrograms, runs);
    const Timing bare = apps.front();
    apps.erase(apps.begin());
    bool failed = bare.failed > 0;
    std::printf("first frame, %d runs         median ms   worst ms   failed   ratio (median)\n", runs);
    std::printf("  %-22s %9.1f  %9.1f   %d\n", "bare Qt Quick window", bare.median, bare.worst, bare.failed);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        std::printf("  %-22s %9.1f  %9.1f   %d        %5.2f\n", qPrintable(label(int(i))), apps[i].median,
                    apps[i].worst, apps[i].failed, bare.median > 0 ? apps[i].median / bare.median : 0.0);
        failed = failed || apps[i].failed > 0;
    }

    std::printf("memory at idle (2 s after the first frame)   RSS MiB   PSS MiB\n");
    const Memory bareMemory = idleMemory(bareProgram, 0);
    std::printf("  %-42s %7.1f   %7.1f\n", "bare Qt Quick window", bareMemory.rssKb / 1024.0, bareMemory.pssKb / 1024.0);
    for (int i = 0; i < appPrograms.size(); ++i) {
        for (const int fills : {0, 200}) {
            const Memory memory = idleMemory(appPrograms[i], fills);
            const QString what =
                label(i) + (fills ? QStringLiteral(", %1 saved fills").arg(fills) : QStringLiteral(", empty list"));
            std::printf("  %-42s %7.1f   %7.1f\n", qPrintable(what), memory.rssKb / 1024.0, memory.pssKb / 1024.0);
        }
    }
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    return failed ? 1 : 0;
}
