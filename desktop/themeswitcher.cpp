/*
 * Decides whether the dark variant is in force and pushes the answer into Theme. Three inputs meet
 * in update: the chosen variant, the portal's last scheme and the palette. Apply, the portal's
 * reply and its change signal each store their part and then call update, which works the result
 * out anew. The portal is asked asynchronously, so until it answers the system variant rests on
 * the palette.
 */
#include "desktop/themeswitcher.h"

#include "desktop/settingsstore.h"
#include "desktop/theme.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace vintrell::desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// `Read` wraps the value in two variants, `SettingChanged` in one: unwrap until a number.
std::optional<uint> schemeOf(QVariant value)
{
    // A `Read` answer of 1 takes two rounds to reach the number. The limit of 3 bounds the loop; a
    // value still wrapped after that fails toUInt and gives nothing.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

} // namespace

ThemeSwitcher::Variant ThemeSwitcher::ToVariant(ThemeChoice theme)
{
    switch (theme) {
    case ThemeChoice::Light: return Variant::Light;
    case ThemeChoice::Dark: return Variant::Dark;
    default: return Variant::Default;
    }
}

ThemeSwitcher::ThemeSwitcher(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (m_bus.isConnected()) {
        // Any sender: the portal may not own its name yet when we subscribe.
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QDBusMessage)));
        // Asked only after subscribing, so a change in between is not missed.
        readPortal();
    }
    update();
}

void ThemeSwitcher::Follow(SettingsStore *store)
{
    // Dropping the old connection keeps a repeated Follow on the same store from applying each
    // save twice.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    Apply(store->Current().Theme);
    connect(store, &SettingsStore::Changed, this, [this] {
        if (m_store)
            Apply(m_store->Current().Theme);
    });
}

void ThemeSwitcher::Apply(ThemeChoice theme)
{
    m_variant = ToVariant(theme);
    update();
}

void ThemeSwitcher::readPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // No portal, or one without the setting: no scheme, and the palette decides.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_scheme = schemeOf(reply.arguments().constFirst());
        emit systemSchemeChanged();
        update();
    });
}

void ThemeSwitcher::onSettingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The portal sends this signal for other settings too; those must leave the scheme alone.
    if (arguments.size() != 3 || arguments[0].toString() != kGroup || arguments[1].toString() != kKey)
        return;
    m_scheme = schemeOf(arguments[2]);
    emit systemSchemeChanged();
    update();
}

bool ThemeSwitcher::systemIsDark() const
{
    if (m_scheme == 1u)
        return true;
    if (m_scheme == 2u)
        return false;
    // Reached for 0, any other number or no scheme. Lightness runs from 0 to 255: a #202020 window
    // has 32 and counts as dark, #F0F0F0 has 240 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void ThemeSwitcher::update()
{
    const bool dark = m_variant == Variant::Dark || (m_variant == Variant::Default && systemIsDark());
    // Comes before the early return: m_dark starts false, so a first light result raises no
    // darkChanged here, yet Theme still receives it.
    Theme::instance()->setDark(dark);
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

} // namespace vintrell::desktop
