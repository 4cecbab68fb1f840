#pragma once

#include "core/datetimeoffset.h"

#include <QtCore/QString>

#include <exception>
#include <optional>

namespace vintrell::desktop {

/// The text of a crash report, scrubbed of secrets as a whole.
class CrashReport
{
public:
    /// Where the failure happened, as the report's "Where:" line tells it.
    enum class Where {
        /// On the screen's thread; the app kept going.
        KeptGoing,
        /// On a background thread; the app had to close.
        HadToClose,
        /// While the app was starting; it could not open.
        StartUp,
    };

    /// Line 1 the name and version (or "unknown"), "When:" with the offset, "System:" (system,
    /// architecture, Qt version), "Where:" (the screen's thread and the app kept going, or a
    /// background thread and the app had to close), "Diagnostics log:" (its path or "off"),
    /// "Support:", an empty line, then the failure's description.
    static QString Build(const QString &appName, const std::exception &error, const core::DateTimeOffset &when,
                         bool keptGoing, std::optional<QString> version);
    /// The same for any caught failure; one that is not a `std::exception` is described as such.
    static QString Build(const QString &appName, std::exception_ptr error, const core::DateTimeOffset &when,
                         bool keptGoing, std::optional<QString> version);
    /// The same with the place named.
    static QString Build(const QString &appName, std::exception_ptr error, const core::DateTimeOffset &when,
                         Where where, std::optional<QString> version);
    /// The operating system's architecture as reports name it: "X64", "Arm64", "X86", "Arm",
    /// else Qt's own name.
    static QString ArchitectureName(const QString &qtArchitecture);
};

} // namespace vintrell::desktop
