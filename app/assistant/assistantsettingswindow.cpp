/*
 * Shows the settings form through a dialog host and turns the way it closed into an optional bool,
 * where an invalid result becomes an empty optional.
 */
#include "app/assistant/assistantsettingswindow.h"

#include "app/appviews.h"
#include "app/assistant/assistantsettingsviewmodel.h"
#include "desktop/dialoghost.h"

namespace vintrell::app {

QUrl AssistantSettingsWindow::Url()
{
    return AppViews::Url(QStringLiteral("AssistantSettingsWindow.qml"));
}

QCoro::Task<std::optional<bool>> AssistantSettingsWindow::ShowAsync(QQmlEngine *engine,
                                                                    AssistantSettingsViewModel *model, QWindow *owner)
{
    const QVariant result =
        co_await desktop::DialogHost::ShowAsync(engine, Url(), model, owner, QVariant(), [model](desktop::DialogHost *host) {
            // The host is the connection's context, so the connection ends with it and a later
            // `Saved` of the same model cannot reach a host that is gone.
            QObject::connect(model, &AssistantSettingsViewModel::Saved, host, [host] { host->finish(true); });
        });
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace vintrell::app
