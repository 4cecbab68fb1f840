// Runs one operation of the core services in a process of its own and prints the outcome on
// standard output, one line per fact, for the tests that need a fresh process.
#include "core/datetime.h"
#include "core/diagnosticlog.h"
#include "core/secretstore.h"

#include <QtCore/QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

using vintrell::core::DiagnosticLog;
using vintrell::core::OsSecretStore;
using vintrell::core::SecretRemoval;
using vintrell::core::SecureStoreUnavailableException;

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

// One operation of the secret store: "store <folder> get|set|remove|tryremove|fill|drain <name> [value|count]".
// A folder of "-" means the app-data folder. Prints "value <secret>", "null", "true", "false",
// "removed", "absent", "unreachable", "ok", or "failed", the failure's type and message, then the inner failure's.
int store(int argc, char **argv)
{
    const QString folderArg = QString::fromLocal8Bit(argv[2]);
    OsSecretStore secrets(folderArg == QStringLiteral("-") ? std::nullopt : std::optional<QString>(folderArg));
    const std::string operation = argv[3];
    const QString name = QString::fromLocal8Bit(argv[4]);
    try {
        if (operation == "get") {
            const auto value = secrets.Get(name);
            say(value ? QStringLiteral("value ") + *value : QStringLiteral("null"));
        } else if (operation == "set" && argc > 5) {
            secrets.Set(name, QString::fromLocal8Bit(argv[5]));
            say(QStringLiteral("ok"));
        } else if (operation == "remove") {
            say(secrets.Remove(name) ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (operation == "tryremove") {
            const SecretRemoval removal = secrets.TryRemove(name);
            say(removal == SecretRemoval::Removed  ? QStringLiteral("removed")
                : removal == SecretRemoval::Absent ? QStringLiteral("absent")
                                                   : QStringLiteral("unreachable"));
        } else if (operation == "set-wait-set" && argc > 5) {
            // The same instance before and after the test changes the world (a line on the
            // standard input), then a new instance.
            for (int round = 0; round < 2; ++round) {
                try {
                    secrets.Set(name, QString::fromLocal8Bit(argv[5]));
                    say(QStringLiteral("ok"));
                } catch (const SecureStoreUnavailableException &) {
                    say(QStringLiteral("failed"));
                }
                if (round == 0) {
                    char line[16];
                    if (!std::fgets(line, sizeof line, stdin))
                        return 1;
                }
            }
            OsSecretStore fresh(folderArg == QStringLiteral("-") ? std::nullopt : std::optional<QString>(folderArg));
            fresh.Set(name, QString::fromLocal8Bit(argv[5]));
            say(QStringLiteral("fresh ok"));
        } else if (operation == "fill" && argc > 5) {
            // Many read-modify-writes in a row, to race another copy doing the same.
            const int count = std::atoi(argv[5]);
            for (int i = 0; i < count; ++i)
                secrets.Set(name + QString::number(i), QStringLiteral("v%1").arg(i));
            say(QStringLiteral("ok"));
        } else if (operation == "drain" && argc > 5) {
            // Removes what "fill" stored, one read-modify-write each; names the first it did not
            // find or could not remove.
            const int count = std::atoi(argv[5]);
            for (int i = 0; i < count; ++i) {
                if (secrets.TryRemove(name + QString::number(i)) != SecretRemoval::Removed) {
                    say(QStringLiteral("not removed ") + name + QString::number(i));
                    return 0;
                }
            }
            say(QStringLiteral("ok"));
        } else {
            return 2;
        }
    } catch (const SecureStoreUnavailableException &e) {
        say(QStringLiteral("failed"));
        say(e.typeName());
        say(e.message());
        try {
            if (e.inner())
                std::rethrow_exception(e.inner());
            say(QStringLiteral("(no inner failure)"));
        } catch (const std::exception &inner) {
            say(vintrell::core::typeNameOf(inner));
            say(vintrell::core::messageOf(inner));
        }
    }
    return 0;
}

// Reads each clock text as local time and prints its "O" text and its UTC "O" text, one line
// each, in order: later lines show whether earlier conversions changed the answer.
int localTimes(int argc, char **argv)
{
    using vintrell::core::DateTime;
    using vintrell::core::DateTimeKind;
    for (int i = 2; i < argc; ++i) {
        const auto clock = DateTime::TryParse(QString::fromLocal8Bit(argv[i]));
        if (!clock)
            return 2;
        const DateTime local = DateTime::SpecifyKind(*clock, DateTimeKind::Local);
        say(local.ToString(u"O") + u' ' + local.ToUniversalTime().ToString(u"O"));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "log-first-use")
        return firstUse();
    if (command == "store" && argc > 4)
        return store(argc, argv);
    if (command == "local-times" && argc > 2)
        return localTimes(argc, argv);
    if (command == "log-write-limit" && argc > 2)
        return writeLimit(argv[2]);
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
