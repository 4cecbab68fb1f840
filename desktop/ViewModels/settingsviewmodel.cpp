/*
 * Edits a copy of the settings: the constructor reads the store into fields, the setters change
 * only those fields, and Save checks them and writes them back. Until then the store is untouched,
 * so dropping the view model drops the edits. Saved is raised only after the store accepted the
 * write; a problem goes to the error text instead.
 */
#include "desktop/ViewModels/settingsviewmodel.h"

#include "core/storefile.h"
#include "desktop/logsfolder.h"
#include "desktop/settingsstore.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"

#include <QtCore/QFileInfo>

namespace vintrell::desktop {

namespace {

// The order of the theme list: Light, Dark, System.
constexpr ThemeChoice kOrder[] = {ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System};

// Gives the list position, so Dark is 1. A theme missing from the list gives -1, which selects no
// entry and which Save turns into System.
int indexOf(ThemeChoice theme)
{
    for (int i = 0; i < 3; ++i) {
        if (kOrder[i] == theme)
            return i;
    }
    return -1;
}

} // namespace

SettingsViewModel::SettingsViewModel(SettingsStore *store, Picker picker, QObject *parent)
    : QObject(parent), m_store(store), m_picker(std::move(picker))
{
    const DesktopSettings &current = store->Current();
    m_tenantId = current.TenantId.value_or(QString());
    m_rulesFile = current.RulesFile.value_or(QString());
    m_useAzureCli = current.UseAzureCli;
    m_diagnostics = current.Diagnostics;
    m_themeIndex = indexOf(current.Theme);
    m_save = new Command([this] { Save(); }, {}, this);
    m_browse = new AsyncCommand([this](core::CancellationToken) -> QCoro::Task<> {
        if (!m_picker)
            co_return;
        // The dialog may outlast the view model, so the result is used only if this is still
        // alive.
        QPointer<SettingsViewModel> self(this);
        FilePickerOptions options;
        options.title = QStringLiteral("Choose a vintrell.json rules file");
        options.nameFilters = QStringList{QStringLiteral("Rules file (*.json)")};
        options.kind = QStringLiteral("rules");
        // A local copy keeps the callable alive while its task runs, even if the view model and
        // its member go away.
        const Picker picker = m_picker;
        const std::optional<QString> picked = co_await picker(std::move(options));
        // No value means nothing was picked, and the present path stays.
        if (self && picked)
            setRulesFile(*picked);
    }, {}, this);
    m_openLogs = new Command([] { TaskStarter::StartUi(LogsFolder::OpenAsync(WindowRegistry::instance()->owner())); },
                             {}, this);
}

QStringList SettingsViewModel::themeNames() const
{
    // Must keep the order of kOrder, since the chosen row's index is looked up there.
    return {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
}

QString SettingsViewModel::logsFolder() const
{
    return LogsFolder::Path();
}

void SettingsViewModel::setTenantId(const QString &value)
{
    // Without this check, a two-way binding in the view would be notified again for a value it has
    // just set.
    if (value == m_tenantId)
        return;
    m_tenantId = value;
    emit tenantIdChanged();
}

void SettingsViewModel::setRulesFile(const QString &value)
{
    if (value == m_rulesFile)
        return;
    m_rulesFile = value;
    emit rulesFileChanged();
}

void SettingsViewModel::setThemeIndex(int value)
{
    if (value == m_themeIndex)
        return;
    m_themeIndex = value;
    emit themeIndexChanged();
}

void SettingsViewModel::setUseAzureCli(bool value)
{
    if (value == m_useAzureCli)
        return;
    m_useAzureCli = value;
    emit useAzureCliChanged();
}

void SettingsViewModel::setDiagnostics(bool value)
{
    if (value == m_diagnostics)
        return;
    m_diagnostics = value;
    emit diagnosticsChanged();
}

void SettingsViewModel::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void SettingsViewModel::Save()
{
    const QString rules = m_rulesFile.trimmed();
    // A blank path is fine and means no rules file. Otherwise it must name an existing file, so a
    // folder is refused too, before anything is written.
    if (!rules.isEmpty() && !QFileInfo(rules).isFile()) {
        setError(QStringLiteral("Rules file not found: ") + rules);
        return;
    }
    // Filled from scratch, not from the store's current settings: a field added to DesktopSettings
    // must also be set here, or saving resets it to its default.
    DesktopSettings settings;
    const QString tenant = m_tenantId.trimmed();
    // Blank is saved as no value, not as an empty text, because AccountViewModel falls back to the
    // account's tenant only when the setting has none.
    settings.TenantId = tenant.isEmpty() ? std::nullopt : std::optional<QString>(tenant);
    settings.RulesFile = rules.isEmpty() ? std::nullopt : std::optional<QString>(rules);
    settings.UseAzureCli = m_useAzureCli;
    settings.Theme = m_themeIndex >= 0 && m_themeIndex < 3 ? kOrder[m_themeIndex] : ThemeChoice::System;
    settings.Diagnostics = m_diagnostics;
    try {
        m_store->Save(settings);
    } catch (const core::StoreFileError &failure) {
        setError(QStringLiteral("Could not save the settings: ") + failure.message());
        return;
    }
    emit Saved();
}

} // namespace vintrell::desktop
