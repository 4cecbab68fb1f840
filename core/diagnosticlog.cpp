/*
 * Keeps one append-only text log for the whole process and writes crash files beside it.
 * Operations that touch the log first pass through `started`, which settles the environment
 * setting once, and then work on the shared state under its lock. An entry is built and scrubbed
 * first and written second; the first line that cannot be written whole closes the log, which
 * stays off until it is turned on again. Crash files are written whether the log is on or off.
 * Code reached from `turnOnLocked` must not call back into these operations, because the lock is
 * already held and is not recursive.
 */
#include "core/diagnosticlog.h"

#include "core/detail/diagnosticformat.h"
#include "core/privatefiles.h"
#include "core/error.h"
#include "core/secretscrubber.h"
#include "core/vintrellpaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <atomic>
#include <memory>
#include <mutex>

namespace vintrell::core {

namespace {

// The one log of the process. `lock` guards `file` and `path`; `on` mirrors "a file is open"
// so that Write and Error can return at once, without the lock, while the log is off.
struct LogState
{
    std::mutex lock;
    std::atomic<bool> on{false};
    std::unique_ptr<QFile> file;
    QString path;
    std::atomic<int> crashCounter{0};
    std::once_flag started;
};

LogState &state()
{
    // Built on the first call, so code that logs while other static objects are still being
    // constructed finds a ready state.
    static LogState instance;
    return instance;
}

// Called with the lock held.
void closeLocked(LogState &s)
{
    // The file leaves the state before it is closed, so `file`, `on` and `path` change together
    // and a second call finds nothing to do.
    std::unique_ptr<QFile> file = std::move(s.file);
    s.on.store(false, std::memory_order_release);
    s.path.clear();
    if (file)
        file->close(); // unbuffered: nothing is left to flush, and a failure here is ignored
}

// Called with the lock held. False when the line could not be written whole.
bool writeLineLocked(LogState &s, const QString &line)
{
    if (!s.file)
        return false;
    // The line and its ending go out in one write. The comparison is in UTF-8 bytes, not
    // characters, so a short write counts as a failure just as an error result of -1 does.
    const QByteArray bytes = (line + detail::lineEnding()).toUtf8();
    return s.file->write(bytes) == bytes.size();
}

// Called with the lock held. Each failure returns nothing and leaves the state closed, so a later
// call can try again from the start.
std::optional<QString> turnOnLocked(LogState &s, const std::optional<QString> &folder)
{
    if (s.file)
        return s.path;
    const QString logs = folder.value_or(DiagnosticLog::DefaultFolder());
    if (!MakePrivateFolders(logs))
        return std::nullopt;
    const QString appName = DiagnosticLog::AppName();
    // Pruning comes before the new file is created, so the new file cannot be among those
    // considered for removal.
    detail::prune(logs, appName + u'-', 9);

    // The process id keeps two processes that start logging at the same moment from sharing a
    // file, for example vintrell-<time>-4242.log.
    const QString name = appName + u'-' + detail::fileTime(QDateTime::currentDateTime()) + u'-'
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".log");
    const QString path = QDir(logs).filePath(name);
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: each line reaches the operating system the moment it is written, so an
    // abrupt exit loses no accepted entry.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    // The state is filled in before the header is written because `writeLineLocked` needs `file`.
    // A thread that already sees `on` as true still waits for the lock, so its entry lands below
    // the header.
    s.file = std::move(file);
    s.path = path;
    s.on.store(true, std::memory_order_release);
    for (const QString &line : DiagnosticLog::Header()) {
        if (!writeLineLocked(s, line)) {
            closeLocked(s);
            return std::nullopt;
        }
    }
    return path;
}

// The first use of any operation reads VINTRELL_DIAGNOSTICS once.
LogState &started()
{
    LogState &s = state();
    // Threads that arrive during the first call wait here until the setting has been dealt with.
    // If the file cannot be opened, the result is dropped and the environment is not tried again;
    // only `TurnOn` can start the log after that.
    std::call_once(s.started, [&s] {
        std::optional<QString> value;
        if (qEnvironmentVariableIsSet("VINTRELL_DIAGNOSTICS"))
            value = qEnvironmentVariable("VINTRELL_DIAGNOSTICS");
        if (DiagnosticLog::IsAskedFor(value)) {
            std::lock_guard guard(s.lock);
            turnOnLocked(s, std::nullopt);
        }
    });
    return s;
}

} // namespace

bool DiagnosticLog::IsOn()
{
    LogState &s = started();
    std::lock_guard guard(s.lock);
    // Asks the file itself under the lock, so the answer waits for an opening or closing in
    // progress. It may be out of date by the time the caller acts on it.
    return s.file != nullptr;
}

std::optional<QString> DiagnosticLog::TurnOn(std::optional<QString> folder)
{
    LogState &s = started();
    std::lock_guard guard(s.lock);
    return turnOnLocked(s, folder);
}

void DiagnosticLog::TurnOff()
{
    // The farewell goes out before the lock is taken, because `Write` takes the same lock. An
    // entry from another thread can therefore still land between this line and the closing.
    Write(QStringLiteral("Log"), QStringLiteral("Diagnostics turned off."));
    LogState &s = started();
    std::lock_guard guard(s.lock);
    closeLocked(s);
}

void DiagnosticLog::Write(const QString &area, const QString &text)
{
    LogState &s = started();
    if (!s.on.load(std::memory_order_acquire))
        return;
    // Formatting and scrubbing happen outside the lock; threads queue only for the write.
    const QString entry = detail::entryTime(QDateTime::currentDateTimeUtc()) + QStringLiteral("Z [")
        + area + QStringLiteral("] ") + SecretScrubber::Scrub(text);
    std::lock_guard guard(s.lock);
    // The log may have been closed between the check of `on` and taking the lock. The time was
    // also taken before the lock, so entries from several threads can stand slightly out of time
    // order.
    if (!s.file)
        return;
    if (!writeLineLocked(s, entry))
        closeLocked(s); // the entry is lost and the log is off; the caller goes on
}

void DiagnosticLog::Error(const QString &area, const QString &message, const std::exception &error)
{
    LogState &s = started();
    if (!s.on.load(std::memory_order_acquire))
        return;
    // `Write` checks `on` again, since the log can close while the description is being built.
    Write(area, message + QStringLiteral(" failed: ") + Describe(error));
}

QString DiagnosticLog::Describe(const std::exception &error)
{
    QString text = typeNameOf(error) + QStringLiteral(": ") + messageOf(error);
    std::exception_ptr inner = innerOf(error);
    // A chain is finite in practice; the bound only keeps a malformed one from looping.
    for (int depth = 0; inner && depth < 64; ++depth) {
        // Rethrowing is the way to look inside an exception pointer. `next` stays valid until its
        // handler ends, so the following failure is fetched from it before then.
        try {
            std::rethrow_exception(inner);
        } catch (const std::exception &next) {
            text += QStringLiteral("\n  Inner: ") + typeNameOf(next) + QStringLiteral(": ") + messageOf(next);
            inner = innerOf(next);
        } catch (...) {
            // Something that is not a standard exception offers no message and no inner failure,
            // so the chain ends here.
            text += QStringLiteral("\n  Inner: (not a standard exception)");
            inner = nullptr;
        }
    }
    return SecretScrubber::Scrub(text);
}

std::optional<QString> DiagnosticLog::SaveCrash(const QString &report, std::optional<QString> folder)
{
    started();
    // Scrubbed once up front, so that the file and the log entry both start from the cleaned text.
    const QString scrubbed = SecretScrubber::Scrub(report);
    Write(QStringLiteral("Crash"), scrubbed);
    const QString logs = folder.value_or(DefaultFolder());
    if (!MakePrivateFolders(logs))
        return std::nullopt;
    const QString appName = AppName();
    detail::prune(logs, QStringLiteral("crash-") + appName + u'-', 9);
    // The counter gives each report of this process its own number, starting at 1, so two crashes
    // with the same time in their names do not collide. A number is used up even when the write
    // then fails.
    const int number = state().crashCounter.fetch_add(1) + 1;
    const QString name = QStringLiteral("crash-") + appName + u'-'
        + detail::fileTime(QDateTime::currentDateTime()) + u'-'
        + QString::number(QCoreApplication::applicationPid()) + u'-' + QString::number(number)
        + QStringLiteral(".log");
    const QString path = QDir(logs).filePath(name);
    if (!WritePrivateFile(path, scrubbed.toUtf8()))
        return std::nullopt;
    return path;
}

// An unset variable and an empty one both mean no. " Yes " is trimmed to "Yes" and matches; "2" or
// "enabled" does not.
bool DiagnosticLog::IsAskedFor(std::optional<QString> value)
{
    if (!value)
        return false;
    const QString trimmed = value->trimmed();
    for (const char *yes : {"1", "true", "yes", "on"}) {
        if (detail::equalsIgnoringCase(trimmed, QString::fromLatin1(yes)))
            return true;
    }
    return false;
}

QString DiagnosticLog::AppName()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        return QStringLiteral("vintrell");
    // Works on UTF-16 units: "My App+1.2" becomes "My_App_1.2", and a letter outside the basic
    // plane becomes two underscores. Slashes are replaced too, so the name cannot add a folder
    // level to a path.
    for (QChar &c : name) {
        switch (c.category()) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
            break;
        default:
            if (c != u'.')
                c = u'_';
        }
    }
    return name;
}

QString DiagnosticLog::DefaultFolder()
{
    return QDir(VintrellPaths::AppDataFolder()).filePath(QStringLiteral("logs"));
}

QStringList DiagnosticLog::Header()
{
    // The header shows the name as recorded, not in the file-name form that `AppName` gives.
    const QString recorded = QCoreApplication::applicationName();
    return {
        QStringLiteral("Vintrell diagnostics log for ")
            + (recorded.isEmpty() ? QStringLiteral("vintrell") : recorded) + u' '
            + detail::threePartVersion(QCoreApplication::applicationVersion()),
        QStringLiteral("Started ") + detail::startedTime(QDateTime::currentDateTime())
            + QStringLiteral(", process ") + QString::number(QCoreApplication::applicationPid()),
        QStringLiteral("System: ") + detail::systemDescription() + QStringLiteral(" (")
            + detail::architectureName() + QStringLiteral("), ") + detail::runtimeDescription(),
        QStringLiteral("Passwords, connection strings, tokens and row values are never written here. "
                       "Times are UTC."),
    };
}

} // namespace vintrell::core
