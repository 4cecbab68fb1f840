/*
 * Turns the diagnostics log on or off from the settings, once at the start and again at each
 * `Changed` of the store.
 */
#include "desktop/diagnosticsswitch.h"

#include "core/diagnosticlog.h"
#include "desktop/settingsstore.h"

namespace vintrell::desktop {

void DiagnosticsSwitch::Follow(SettingsStore *store, std::optional<QString> folder)
{
    Apply(store->Current().Diagnostics, folder);
    // The store is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(store, &SettingsStore::Changed, store,
                     [store, folder] { Apply(store->Current().Diagnostics, folder); });
}

void DiagnosticsSwitch::Apply(bool on, std::optional<QString> folder)
{
    if (on) {
        core::DiagnosticLog::TurnOn(folder);
        return;
    }
    const std::optional<QString> asked = qEnvironmentVariableIsSet("VINTRELL_DIAGNOSTICS")
        ? std::optional<QString>(qEnvironmentVariable("VINTRELL_DIAGNOSTICS"))
        : std::nullopt;
    if (core::DiagnosticLog::IsOn() && !core::DiagnosticLog::IsAskedFor(asked))
        core::DiagnosticLog::TurnOff();
}

} // namespace vintrell::desktop
