#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace vintrell::app {

/// Where the application's views lie in the resources: under "qrc:/Views/", each at its own
/// path. The views import "Vintrell.App" for the types of their view models; asking here for a
/// view's address also keeps those types' registration in the program.
class AppViews
{
public:
    /// The view at `path` below Views/, e.g. "Main.qml" or "assistant/AssistantDock.qml".
    static QUrl Url(const QString &path);
};

} // namespace vintrell::app
