#pragma once

#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>

class QWindow;

namespace vintrell::desktop {

/// Opens a main window centred on its screen's working area, frame included. The window keeps the
/// size it was made with where that fits; on a smaller working area it takes the area's size,
/// frame included, but never less than its minimum size; where even the minimum does not fit,
/// its frame starts at the area's top-left corner, so that the title bar and the menus can be
/// reached.
///
/// The frame a window manager adds is known only once the window is shown: the window is placed
/// before it is shown as if it had none, and placed again at its first showing.
class WindowPlace : public QObject
{
    Q_OBJECT

public:
    /// Places `window` now and again when it is first shown (the watcher is its child).
    static WindowPlace *Attach(QWindow *window);

    /// The client geometry of a window that wants `wanted` and needs at least `minimum`, on the
    /// working area `area`, with a frame of `frame` around it. Each axis is sized and centred on
    /// its own.
    static QRect Opening(const QSize &wanted, const QSize &minimum, const QRect &area, const QMargins &frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowPlace(QWindow *window);
    void place();

    QPointer<QWindow> m_window;
    QSize m_wanted;
};

} // namespace vintrell::desktop
