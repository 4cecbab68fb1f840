#include "desktop/settingsstore.h"

#include "core/jsonreader.h"

namespace vintrell::desktop {

SettingsStore::SettingsStore(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    m_current = Load();
}

DesktopSettings SettingsStore::Load()
{
    const std::optional<QByteArray> text = core::StoreFile::Read(m_path);
    if (!text)
        return DesktopSettings();
    try {
        return DesktopSettings::FromJson(*text);
    } catch (const core::JsonReadError &) {
        m_damaged.LoadedDamaged(m_path);
        return DesktopSettings();
    }
}

void SettingsStore::Save(const DesktopSettings &settings)
{
    // A damaged file whose copy failed at load is copied aside first, or not replaced at all.
    m_damaged.BeforeReplace(m_path);
    core::StoreFile::Write(m_path, settings.ToJson());
    m_current = settings;
    emit Changed();
}

} // namespace vintrell::desktop
