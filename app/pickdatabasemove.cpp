/*
 * Each height change after opening runs through NewTop in device pixels and comes back as a new y
 * for the window. The event filter opens the gate: until the window is first exposed, heights are
 * recorded and nothing moves. Shift and NewTop keep no state, so they can be called without a
 * window.
 */
#include "app/pickdatabasemove.h"

#include <QtCore/QEvent>
#include <QtGui/QScreen>

#include <cmath>

namespace vintrell::app {

PickDatabaseMove::PickDatabaseMove(QWindow *window) : QObject(window), m_window(window), m_height(window->height())
{
    window->installEventFilter(this);
    connect(window, &QWindow::heightChanged, this, &PickDatabaseMove::onHeightChanged);
}

PickDatabaseMove *PickDatabaseMove::Attach(QWindow *window)
{
    return new PickDatabaseMove(window);
}

int PickDatabaseMove::Shift(double oldHeight, double newHeight, double scaling)
{
    // A growth from 400 to 501 at scaling 1.5 gives 75.75, so 76; a growth of 5 at scaling 1 gives
    // 2.5, so 2.
    return int(std::nearbyint(scaling * (newHeight - oldHeight) * 0.5));
}

std::optional<int> PickDatabaseMove::NewTop(double oldHeight, double newHeight, double scaling, int top,
                                            std::optional<int> workingAreaTop)
{
    const int shift = Shift(oldHeight, newHeight, scaling);
    // With no shift the working area is not looked at, so a window already above it stays there.
    if (shift == 0)
        return std::nullopt;
    int newTop = top - shift;
    if (workingAreaTop && newTop < *workingAreaTop)
        newTop = *workingAreaTop;
    return newTop;
}

bool PickDatabaseMove::eventFilter(QObject *watched, QEvent *event)
{
    // Opened once it is first shown on screen; the first layout happens before that.
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed() && !m_opened) {
        m_opened = true;
        m_height = m_window->height();
    }
    return QObject::eventFilter(watched, event);
}

void PickDatabaseMove::onHeightChanged(int height)
{
    // Recorded before the check, so each difference is measured from the last height, even one
    // that moved nothing.
    const int old = std::exchange(m_height, height);
    if (!m_opened || !m_window)
        return;
    // Qt places windows in device-independent units; the rule counts device pixels.
    const double scaling = m_window->devicePixelRatio();
    std::optional<int> area;
    if (QScreen *screen = m_window->screen())
        area = int(std::nearbyint(screen->availableGeometry().top() * scaling));
    const std::optional<int> top = NewTop(old, height, scaling, int(std::nearbyint(m_window->y() * scaling)), area);
    if (top)
        m_window->setY(int(std::nearbyint(*top / scaling)));
}

} // namespace vintrell::app
