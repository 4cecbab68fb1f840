#pragma once

#include <QtCore/QString>

#include <optional>

namespace vintrell::desktop {

/// Facts about the running program that windows and reports show.
class AppInfo
{
public:
    /// The program's version as three numbers (major.minor.build), from the application's
    /// version (the start-up sets it from the build's project version); nothing when the
    /// program has none or it is not made of numbers.
    static std::optional<QString> Version();
    /// `Version()`, or "unknown".
    static QString VersionText();
};

} // namespace vintrell::desktop
