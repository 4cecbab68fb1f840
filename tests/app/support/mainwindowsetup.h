#pragma once

// The set-up the window tests share: the engine their windows are made with and the main window
// their dialogs and pickers open over.

#include <QtCore/QSize>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace vintrell::testing {

/// A new engine, a child of `owner`, prepared as the program prepares its own.
QQmlEngine *NewWindowEngine(QObject *owner);

/// An empty window of `size`, shown and registered as the main window, so that it owns the
/// dialogs and pickers the test opens; the caller deletes it. Null when it was not exposed
/// within five seconds (the window is then deleted, which also takes it out of the registry).
QQuickWindow *ShowMainWindow(QSize size);

} // namespace vintrell::testing
