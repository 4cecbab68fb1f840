#pragma once

#include <QtCore/QUrl>

namespace vintrell::app {

/// The assistant's panel, dock and pop-out window: the QML types their views use and where the
/// views live.
class AssistantViews
{
public:
    /// Registers `AssistantDockState`, `AssistantPanelHelper` and `InlineCode` in the QML module
    /// "Vintrell.Assistant" 1.0 too, for QML that imports them by that name; the views take them
    /// from "Vintrell.App", whose types register themselves. Later calls do nothing.
    static void Register();

    static QUrl DockUrl();
    static QUrl PanelUrl();
    static QUrl WindowUrl();
};

} // namespace vintrell::app
