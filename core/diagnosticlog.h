#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>
#include <optional>

namespace vintrell::core {

/// The process-wide, opt-in diagnostics log and the writer of crash files. Off until the
/// environment variable VINTRELL_DIAGNOSTICS asks for it (read once, on first use of any
/// operation) or `TurnOn` is called. Every text passes `SecretScrubber::Scrub` before it is
/// written. No operation throws for a failure of the file system, and none changes the
/// caller's outcome: callers log freely on hot and failure paths. Files and new folders are
/// readable by the user only.
class DiagnosticLog
{
public:
    /// Whether a log file is open.
    static bool IsOn();
    /// Starts a new log file in the folder (default: `DefaultFolder()`) and returns its path;
    /// when the log is already on, returns the current path and ignores the folder. Nothing
    /// when the file cannot be opened; the log then stays off.
    static std::optional<QString> TurnOn(std::optional<QString> folder = {});
    /// Writes "Diagnostics turned off." in area "Log" and closes the log; harmless when off.
    static void TurnOff();
    /// Appends one entry (UTC time, area, scrubbed text) when the log is on.
    static void Write(const QString &area, const QString &text);
    /// Appends message + " failed: " + `Describe`(error) when the log is on; builds nothing
    /// when it is off.
    static void Error(const QString &area, const QString &message, const std::exception &error);
    /// The scrubbed type name and message of the failure and of each inner failure.
    static QString Describe(const std::exception &error);
    /// Writes the scrubbed report as a crash file (also as one "Crash" entry when the log is
    /// on) and returns its path; nothing when it cannot be written.
    static std::optional<QString> SaveCrash(const QString &report, std::optional<QString> folder = {});
    /// Whether a value of VINTRELL_DIAGNOSTICS asks for the log: "1", "true", "yes" or "on",
    /// trimmed, ignoring case.
    static bool IsAskedFor(std::optional<QString> value);
    /// The application's name as file names carry it: every character that is not a letter,
    /// a decimal digit or "." becomes "_"; "vintrell" when no name is recorded.
    static QString AppName();
    /// The default logs folder: the app-data folder joined with "logs".
    static QString DefaultFolder();
    /// The four header lines a new log file starts with.
    static QStringList Header();
};

} // namespace vintrell::core
