/*
 * Builds the about dialog's texts from the given name, note and version, and takes the addresses
 * from the shared links. The version is settled once in the constructor, while the links are put
 * together when asked for. Both commands are children of the view model, so their captured pointer
 * stays valid as long as they exist.
 */
#include "desktop/ViewModels/aboutviewmodel.h"

#include "core/vintrelllinks.h"
#include "desktop/appinfo.h"
#include "desktop/launcher.h"

namespace vintrell::desktop {

AboutViewModel::AboutViewModel(QString name, QString note, std::optional<QString> version, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_note(std::move(note))
    , m_version(version ? std::move(version) : AppInfo::Version())
{
    m_openWebsite = new Command([this] { Launcher::Open(QUrl(websiteAddress())); }, {}, this);
    m_openSupport = new Command([this] { Launcher::Open(QUrl(supportMailLink())); }, {}, this);
}

QString AboutViewModel::title() const
{
    return QStringLiteral("About ") + m_name;
}

QString AboutViewModel::versionText() const
{
    // The fallback applies when neither the caller nor AppInfo supplied a version.
    return QStringLiteral("Version ") + m_version.value_or(QStringLiteral("unknown"));
}

QString AboutViewModel::websiteAddress() const
{
    return core::VintrellLinks::WebsiteAddress();
}

QString AboutViewModel::supportAddress() const
{
    return core::VintrellLinks::SupportAddress();
}

QString AboutViewModel::supportMailLink() const
{
    // The link trims the subject, so without a version it is the name alone.
    return core::VintrellLinks::SupportMail(m_name + QLatin1Char(' ') + m_version.value_or(QString()));
}

} // namespace vintrell::desktop
