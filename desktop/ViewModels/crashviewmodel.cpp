/*
 * Words the crash window for one of three moments and offers three ways to pass the report on. The
 * moment is fixed at construction and selects the heading and note. Only the status line changes
 * later, after a successful copy. The mail link carries just a subject, so the user pastes the
 * report, as the tool tip says.
 */
#include "desktop/ViewModels/crashviewmodel.h"

#include "core/vintrelllinks.h"
#include "desktop/appinfo.h"
#include "desktop/launcher.h"
#include "desktop/logsfolder.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace vintrell::desktop {

// Covers callers that only tell this run from the last one; a failed start needs the constructor
// that takes a Moment.
CrashViewModel::CrashViewModel(QString appName, QString report, bool lastTime, QObject *parent)
    : CrashViewModel(std::move(appName), std::move(report), lastTime ? Moment::LastTime : Moment::Now, parent)
{
}

CrashViewModel::CrashViewModel(QString appName, QString report, Moment moment, QObject *parent)
    : QObject(parent), m_appName(std::move(appName)), m_report(std::move(report)), m_moment(moment)
{
    m_copy = new Command([this] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Without a clipboard the command ends early, so the status does not claim a copy that was
        // not made.
        if (!clipboard)
            return;
        clipboard->setText(m_report);
        m_status = QStringLiteral("Copied.");
        emit statusChanged();
    }, {}, this);
    m_email = new Command([this] { Launcher::Open(QUrl(supportMailLink())); }, {}, this);
    // Captures nothing from the view model, so the opening may go on after the crash window has
    // closed. The owner window is looked up when the command runs.
    m_openLogs = new Command([] { TaskStarter::StartUi(LogsFolder::OpenAsync(WindowRegistry::instance()->owner())); },
                             {}, this);
}

QString CrashViewModel::heading() const
{
    switch (m_moment) {
    case Moment::LastTime:
        return m_appName + QStringLiteral(" closed unexpectedly last time");
    case Moment::StartUp:
        return m_appName + QStringLiteral(" could not start");
    case Moment::Now:
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enum.
        break;
    }
    return m_appName + QStringLiteral(" hit a problem it did not expect");
}

QString CrashViewModel::note() const
{
    // The closing request is the same for all three moments; only the sentence before it differs.
    const QString send = QStringLiteral("To help us fix it, copy the details and send them to ")
        + core::VintrellLinks::SupportAddress() + QLatin1Char('.');
    switch (m_moment) {
    case Moment::LastTime:
        return QStringLiteral("Here is what happened. ") + send;
    case Moment::StartUp:
        return QStringLiteral("It closes when this window does. ") + send;
    case Moment::Now:
        break;
    }
    return QStringLiteral("You can keep working, but if something looks wrong, close the app and open it again. ")
        + send;
}

QString CrashViewModel::emailToolTip() const
{
    return QStringLiteral("Write to ") + core::VintrellLinks::SupportAddress()
        + QStringLiteral(", then paste the details");
}

QString CrashViewModel::supportMailLink() const
{
    return core::VintrellLinks::SupportMail(m_appName + QLatin1Char(' ') + AppInfo::VersionText() + QStringLiteral(" crash"));
}

} // namespace vintrell::desktop
