/*
 * Makes the assistant's C++ types known to QML and gives the URLs of its dock, panel and window
 * files.
 */
#include "app/assistant/assistantviews.h"

#include "app/appviews.h"
#include "app/assistant/assistantdockstate.h"
#include "app/assistant/assistantpanelhelper.h"
#include "app/assistant/inlinecode.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickTextDocument>

namespace vintrell::app {

void AssistantViews::Register()
{
    // A local static is initialised once, on the first call, even when threads race for it, so
    // calling this again registers nothing twice. It must run before QML that imports this module
    // is loaded.
    static const bool registered = [] {
        const char *uri = "Vintrell.Assistant";
        qmlRegisterType<AssistantDockState>(uri, 1, 0, "AssistantDockState");
        qmlRegisterType<AssistantPanelHelper>(uri, 1, 0, "AssistantPanelHelper");
        qmlRegisterType<InlineCode>(uri, 1, 0, "InlineCode");
        return true;
    }();
    Q_UNUSED(registered);
}

QUrl AssistantViews::DockUrl()
{
    return AppViews::Url(QStringLiteral("assistant/AssistantDock.qml"));
}

QUrl AssistantViews::PanelUrl()
{
    return AppViews::Url(QStringLiteral("assistant/AssistantPanel.qml"));
}

QUrl AssistantViews::WindowUrl()
{
    return AppViews::Url(QStringLiteral("assistant/AssistantWindow.qml"));
}

} // namespace vintrell::app
