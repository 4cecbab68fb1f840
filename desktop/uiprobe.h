#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>

class QLocalServer;

namespace vintrell::desktop {

/// A read-only view of the visible windows for the desktop end-to-end tests, which drive the
/// real program with real input and need to know where its controls are. Off unless the
/// environment variable `VINTRELL_UI_PROBE` names a socket path: then a local socket that only
/// this user can open answers each connection with one JSON document (every visible window and
/// its visible controls: class, object name, text, accessible name, checked, enabled and focus state,
/// and the rectangle on screen) and closes it. It reads nothing from the connection, so a peer
/// can neither change the program nor learn more than is on screen.
class UiProbe : public QObject
{
    Q_OBJECT

public:
    /// The variable that turns the probe on.
    static const char *Variable();
    /// Starts the probe when the variable is set; returns it, or null.
    static UiProbe *StartFromEnvironment(QObject *parent);

    /// The document the probe answers with.
    static QByteArray Snapshot();

private:
    explicit UiProbe(QObject *parent);
    QLocalServer *m_server;
};

} // namespace vintrell::desktop
