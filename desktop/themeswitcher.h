#pragma once

#include "desktop/desktopsettings.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <optional>

namespace vintrell::desktop {

class SettingsStore;

/// Applies the theme of the settings to every window (through `Theme::dark`, which each
/// window's Universal theme follows) at start-up and after each save. "System" follows the
/// desktop portal's "org.freedesktop.appearance" "color-scheme" (1 dark, 2 light) and its
/// changes; with no bus, no portal, no preference or an error, the palette's window colour
/// decides.
class ThemeSwitcher : public QObject
{
    Q_OBJECT

public:
    /// The variant a choice asks for: `Default` follows the system.
    enum class Variant { Default, Light, Dark };
    static Variant ToVariant(ThemeChoice theme);

    /// Listens to the portal on `bus` (a disconnected bus means no portal).
    explicit ThemeSwitcher(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    /// Applies `store.Current().Theme` now and after every `Changed`.
    void Follow(SettingsStore *store);
    /// Applies one choice (until the next `Follow` event).
    void Apply(ThemeChoice theme);

    /// Whether the dark variant is in force.
    bool dark() const { return m_dark; }
    /// The portal's last answer (0 no preference, 1 dark, 2 light), or nothing.
    std::optional<uint> systemScheme() const { return m_scheme; }

signals:
    void darkChanged();
    /// The portal's first read ended (answered or failed), or the portal signalled a change.
    void systemSchemeChanged();

private slots:
    /// `SettingChanged` (namespace, key, value wrapped in one variant).
    void onSettingChanged(const QDBusMessage &message);

private:
    void readPortal();
    void update();
    bool systemIsDark() const;

    QDBusConnection m_bus;
    QPointer<SettingsStore> m_store;
    Variant m_variant = Variant::Default;
    std::optional<uint> m_scheme;
    bool m_dark = false;
};

} // namespace vintrell::desktop
