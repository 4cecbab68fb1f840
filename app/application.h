#pragma once

#include <QtCore/QUrl>

class QQmlApplicationEngine;

namespace vintrell::app {

/// The address of the main window's view inside the executable's resources.
QUrl mainWindowUrl();

/// Loads the main window into an engine; false when the view failed to load.
bool loadMainWindow(QQmlApplicationEngine &engine);

} // namespace vintrell::app
