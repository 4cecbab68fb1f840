#include "desktop/windowplace.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <algorithm>
#include <utility>

namespace vintrell::desktop {

namespace {

// One axis: the client's start and length for a frame of `before` + `after` around it.
std::pair<int, int> onAxis(int wanted, int minimum, int start, int length, int before, int after)
{
    const int size = std::max(minimum, std::min(wanted, length - before - after));
    const int outer = before + size + after;
    const int frameStart = outer <= length ? start + (length - outer) / 2 : start;
    return {frameStart + before, size};
}

} // namespace

WindowPlace::WindowPlace(QWindow *window) : QObject(window), m_window(window), m_wanted(window->size())
{
    window->installEventFilter(this);
}

WindowPlace *WindowPlace::Attach(QWindow *window)
{
    auto *place = new WindowPlace(window);
    place->place();
    return place;
}

QRect WindowPlace::Opening(const QSize &wanted, const QSize &minimum, const QRect &area, const QMargins &frame)
{
    const auto [x, width] = onAxis(wanted.width(), minimum.width(), area.x(), area.width(), frame.left(), frame.right());
    const auto [y, height] = onAxis(wanted.height(), minimum.height(), area.y(), area.height(), frame.top(),
                                    frame.bottom());
    return {x, y, width, height};
}

void WindowPlace::place()
{
    const QScreen *screen = m_window ? m_window->screen() : nullptr;
    if (!screen)
        return;
    m_window->setGeometry(Opening(m_wanted, m_window->minimumSize(), screen->availableGeometry(),
                                  m_window->frameMargins()));
}

bool WindowPlace::eventFilter(QObject *watched, QEvent *event)
{
    // Shown: the frame is known now. Placed once more, after the showing has been handled; from
    // then on the window is the user's to move.
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
        m_window->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            place();
            deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vintrell::desktop
