// Runs one operation of the core services in a process of its own and prints the outcome on
// standard output, one line per fact, for the tests that need a fresh process.
#include "core/diagnosticlog.h"

#include <QtCore/QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/resource.h>

using vintrell::core::DiagnosticLog;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Whether the first use of the log turned it on, and where.
int firstUse()
{
    if (!DiagnosticLog::IsOn()) {
        say(QStringLiteral("off"));
        return 0;
    }
    say(QStringLiteral("on"));
    say(DiagnosticLog::TurnOn().value_or(QStringLiteral("(none)")));
    return 0;
}

// Opens a log, then lets the file grow by only a few more bytes so that the next entry fails.
int writeLimit(const char *folder)
{
    const auto path = DiagnosticLog::TurnOn(QString::fromLocal8Bit(folder));
    if (!path) {
        say(QStringLiteral("no log"));
        return 1;
    }
    DiagnosticLog::Write(QStringLiteral("Probe"), QStringLiteral("before the limit"));
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(QFileInfo(*path).size() + 8), RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        say(QStringLiteral("no limit"));
        return 1;
    }
    DiagnosticLog::Write(QStringLiteral("Probe"), QStringLiteral("this entry does not fit in eight bytes"));
    say(DiagnosticLog::IsOn() ? QStringLiteral("still on") : QStringLiteral("off after failure"));
    DiagnosticLog::Write(QStringLiteral("Probe"), QStringLiteral("x"));
    say(QStringLiteral("went on"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "log-first-use")
        return firstUse();
    if (command == "log-write-limit" && argc > 2)
        return writeLimit(argv[2]);
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
