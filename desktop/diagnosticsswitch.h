#pragma once

#include <QtCore/QString>

#include <optional>

namespace vintrell::desktop {

class SettingsStore;

/// Keeps the diagnostics log in step with the settings' "Write a diagnostics log" for the life
/// of the process, never overruling VINTRELL_DIAGNOSTICS: while the variable asks for the log,
/// the settings cannot turn it off. The log itself is the state.
class DiagnosticsSwitch
{
public:
    /// Applies the current settings now and after every save of `store`; `folder` is the logs
    /// folder (nothing: the app-data folder's "logs").
    static void Follow(SettingsStore *store, std::optional<QString> folder = std::nullopt);
    /// On: starts a log unless one is being written. Off: closes the log unless the environment
    /// variable asks for it.
    static void Apply(bool on, std::optional<QString> folder = std::nullopt);
};

} // namespace vintrell::desktop
