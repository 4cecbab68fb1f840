#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace vintrell::core::detail {

// Texts and file chores of the diagnostics log. Dates and numbers use invariant rules
// (ASCII digits, ":" between time parts) whatever the user's locale.

/// The operating system's line ending.
QString lineEnding();
/// "yyyyMMdd-HHmmss-fff" of the time as given (file names carry local time).
QString fileTime(const QDateTime &time);
/// "yyyy-MM-dd HH:mm:ss.fff" of the time as given (entries carry UTC).
QString entryTime(const QDateTime &time);
/// "yyyy-MM-dd HH:mm:ss +hh:mm": the local time with its offset from UTC.
QString startedTime(const QDateTime &localTime);
/// "major.minor.build" of a recorded version (missing parts are 0); "unknown" when none.
QString threePartVersion(const QString &version);
/// The pretty name from os-release on Linux, else the kernel's name, release and version.
QString systemDescription();
/// The processor architecture by its common name: X64, Arm64, X86, Arm and so on.
QString architectureName();
/// The runtime the program runs on, a constant of the build.
QString runtimeDescription();
/// Ordinal comparison after upper-casing each UTF-16 unit with the invariant simple mapping.
bool equalsIgnoringCase(const QString &a, const QString &b);

/// Deletes every file directly in the folder named prefix + "*.log" except the `keep` newest
/// (last-write time, then name, both descending; names compared ordinally). A file that
/// cannot be deleted stays. False when the folder cannot be listed.
bool prune(const QString &folder, const QString &prefix, int keep);

} // namespace vintrell::core::detail
