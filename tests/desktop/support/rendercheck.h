#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtCore/QSize>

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
/// them), sizes asked for outside the window's size limits and controls outside the window
/// (`SizeLimitWatch`, `ItemsOutside`), and the QML warnings and errors from the making of the
/// window to its end.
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

/// Watches the size limits of a window from now on. A window manager refuses a size outside the
/// limits it was last given, so every size the window asks for must lie within the limits in
/// force when it asks: `problems()` lists the sizes that did not (each checked when the limits
/// next change, and the present size against the present limits).
class SizeLimitWatch
{
public:
    explicit SizeLimitWatch(QWindow *window);
    ~SizeLimitWatch();
    QStringList problems();

private:
    void check();

    QWindow *m_window;
    QObject *m_context;
    QSize m_minimum;
    QSize m_maximum;
    QStringList m_problems;
};

/// The visible items of `window` that have an object name and lie partly outside the window's
/// client area, each as "name (x,y width×height)": a control drawn there cannot be seen or
/// clicked. Of an item inside a Flickable only the part the Flickable shows counts.
QStringList ItemsOutside(QQuickWindow *window);

/// What is wrong with an open menu of ShortcutMenuItem entries: an item narrower than it asks
/// for, an item text that runs into its gesture or a gesture past the item's edge, and a count
/// of drawn separators (a line with room above and below it) other than `separators`.
QStringList MenuFaults(QObject *menu, int separators);

/// Waits until the window registry's last open window is no longer `before`, then until that
/// window is exposed and active. Returns it, or null when any step takes over five seconds.
QQuickWindow *WaitForNewDialog(QWindow *before);

} // namespace vintrell::testing
