/*
 * Runs the settings dialog through DialogHost and reduces its result to a bool.
 */
#include "desktop/settingswindow.h"

#include "desktop/ViewModels/settingsviewmodel.h"
#include "desktop/dialoghost.h"

namespace vintrell::desktop {

QUrl SettingsWindow::Url()
{
    return QUrl(QStringLiteral("qrc:/Vintrell/Desktop/Views/SettingsWindow.qml"));
}

QCoro::Task<bool> SettingsWindow::ShowAsync(QQmlEngine *engine, SettingsViewModel *model, QWindow *owner)
{
    const QVariant result = co_await DialogHost::ShowAsync(engine, Url(), model, owner, false, [model](DialogHost *host) {
        // With host as the context object, the connection ends with it, so a later Saved cannot
        // reach a destroyed host.
        QObject::connect(model, &SettingsViewModel::Saved, host, [host] { host->finish(true); });
    });
    co_return result.toBool();
}

} // namespace vintrell::desktop
