#pragma once

#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QWindow>

namespace vintrell::desktop {

/// Sizes a dialog to its content for as long as the dialog lives: its width stays the one it was
/// made with, its height follows the dialog's `fitHeight` (the height its content asks for; the
/// height it was made with when it has none), and neither can be changed by the user. The window
/// never grows past its screen's working area (the content scrolls then), and after each change
/// of size it is moved back onto that area.
///
/// The size limits change before the window does: a window manager refuses a size outside the
/// limits it last saw, and Qt would then draw for a size the window does not have.
class DialogFit : public QObject
{
    Q_OBJECT

public:
    /// Fits `window` now and after each change of its content, its screen or its frame (the
    /// watcher is its child).
    static DialogFit *Attach(QWindow *window);

    /// The client height for a content that asks for `wanted`: at least 1, at most what the
    /// working area leaves after the frame's top and bottom.
    static int FittedHeight(double wanted, const QRect &area, const QMargins &frame);
    /// Where the client area's top-left goes so that the whole frame lies on the working area
    /// (or starts at its top-left when it is larger): `client` moved as little as it can be.
    static QPoint OnArea(const QRect &client, const QRect &area, const QMargins &frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void fit();

private:
    explicit DialogFit(QWindow *window);
    double wanted() const;
    void keepOnArea();

    QPointer<QWindow> m_window;
    int m_width = 0;
    double m_madeHeight = 0;
    bool m_shown = false;
};

} // namespace vintrell::desktop
