#pragma once

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

// Starts the core probe (a fresh process) with the given arguments and environment and
// collects its output lines. The wait is bounded: a probe that hangs is killed and reported.
struct ProbeResult
{
    bool finished = false;
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

inline ProbeResult runProbe(const QStringList &arguments, const QProcessEnvironment &environment,
                            int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORE_PROBE), arguments);
    ProbeResult result;
    if (!process.waitForStarted(10000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}
