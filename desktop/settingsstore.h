#pragma once

#include "core/storefile.h"
#include "desktop/desktopsettings.h"

#include <QtCore/QObject>

namespace vintrell::desktop {

/// The desktop settings file and the settings in force. One per process, owned by the
/// application object; used on the UI thread only.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    /// Creates the store and loads the file at once. Throws `core::StoreFileError` when the file
    /// exists but cannot be read.
    explicit SettingsStore(QString path, QObject *parent = nullptr);

    /// Full path of the settings file.
    const QString &Path() const { return m_path; }
    /// The settings in force.
    const DesktopSettings &Current() const { return m_current; }

    /// Reads the file: defaults when it is missing; a file that is not valid settings JSON is
    /// copied aside (see `core::StoreFile::KeepDamaged`) and gives the defaults. Throws
    /// `core::StoreFileError` when the file cannot be read.
    DesktopSettings Load();
    /// Writes the settings whole, makes them current and raises `Changed`, also for settings
    /// equal to the current ones. Throws `core::StoreFileError`; then nothing has changed.
    void Save(const DesktopSettings &settings);

signals:
    /// Raised after every successful save, after `Current` was set.
    void Changed();

private:
    QString m_path;
    DesktopSettings m_current;
    core::DamagedFileGuard m_damaged;
};

} // namespace vintrell::desktop
