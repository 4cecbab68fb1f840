#pragma once

#include <QtCore/QUrl>

namespace vintrell::app {

/// The assistant's panel, dock and pop-out window: the QML types their views use and where the
/// views live.
class AssistantViews
{
public:
    /// Registers `AssistantDockState`, `AssistantPanelHelper` and `InlineCode` in the QML module
    /// "Vintrell.Assistant" 1.0; call once before loading a view that holds the dock or the panel.
    /// Later calls do nothing.
    static void Register();

    static QUrl DockUrl();
    static QUrl PanelUrl();
    static QUrl WindowUrl();
};

} // namespace vintrell::app
