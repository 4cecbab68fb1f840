#pragma once

// The set-up the window tests share: the application the tests of the whole program run in, the
// engine their windows are made with and the main window their dialogs and pickers open over.

#include <QtCore/QSize>

#include <functional>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace vintrell::testing {

/// Runs `exec` (which makes the test object and runs it) in a desktop application prepared as the
/// program prepares its own: SIGPIPE ignored, the program's names (which place its data and
/// settings) and its look.
int ExecAsTheProgram(int argc, char **argv, const std::function<int()> &exec);

/// A new engine, a child of `owner`, prepared as the program prepares its own.
QQmlEngine *NewWindowEngine(QObject *owner);

/// An empty window of `size`, shown and registered as the main window, so that it owns the
/// dialogs and pickers the test opens; the caller deletes it. Null when it was not exposed
/// within five seconds (the window is then deleted, which also takes it out of the registry).
QQuickWindow *ShowMainWindow(QSize size);

} // namespace vintrell::testing
