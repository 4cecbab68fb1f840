#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QImage>

class QObject;
class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace vintrell::testing {

/// Collects every QML warning and error of an engine while it lives: the engine's `warnings`
/// (its own output to stderr is turned off) and messages of the "qml", "js" and "qt.qml"
/// categories (binding loops, failed loads, type errors).
class QmlMessages
{
public:
    explicit QmlMessages(QQmlEngine &engine);
    ~QmlMessages();
    QStringList messages() const;
};

/// Shows `window`, renders it in the light and then the dark variant (through the shared
/// `Theme`), and checks each picture: `width` wide, not blank, its background light or dark.
/// With SCREENSHOT_DIR set, saves `<name>-light.png` and `<name>-dark.png` there. Returns the
/// problems found (empty when the window passed); leaves the theme light.
QStringList RenderLightAndDark(QQuickWindow *window, const QString &name, int width);

/// What `RenderDialog` found: the problems of the two pictures (as `RenderLightAndDark` reports
/// them) and the QML warnings and errors from the making of the window to its end.
struct DialogRender
{
    QStringList problems;
    QStringList messages;
};

/// Makes the window at `url` on a new engine prepared as the application prepares its own (through
/// the dialog host over `model`, or as a plain component when there is none), renders it as
/// `RenderLightAndDark` does, and deletes it.
DialogRender RenderDialog(const QUrl &url, QObject *model, const QString &name, int width);

/// Prepares the look and an engine for the module, as the application does.
void PrepareEngine(QQmlEngine &engine);

/// Waits until the window registry's last open window is no longer `before`, then until that
/// window is exposed and active. Returns it, or null when any step takes over five seconds.
QQuickWindow *WaitForNewDialog(QWindow *before);

} // namespace vintrell::testing
