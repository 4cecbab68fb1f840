#include "desktop/dialogfit.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaProperty>
#include <QtCore/QTimer>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vintrell::desktop {

namespace {
constexpr char kFitHeight[] = "fitHeight";
}

DialogFit::DialogFit(QWindow *window)
    : QObject(window), m_window(window), m_width(window->width()), m_madeHeight(window->height())
{
    window->installEventFilter(this);
    const QMetaObject *meta = window->metaObject();
    if (const int index = meta->indexOfProperty(kFitHeight); index >= 0 && meta->property(index).hasNotifySignal())
        connect(window, meta->property(index).notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("fit()")));
    connect(window, &QWindow::screenChanged, this, &DialogFit::fit);
    // Queued, so that whatever else moves the window on a change of height (the database
    // picker keeps its centre) has moved it first.
    connect(window, &QWindow::heightChanged, this, [this] { QTimer::singleShot(0, this, &DialogFit::keepOnArea); });
}

DialogFit *DialogFit::Attach(QWindow *window)
{
    auto *fit = new DialogFit(window);
    fit->fit();
    return fit;
}

int DialogFit::FittedHeight(double wanted, const QRect &area, const QMargins &frame)
{
    int height = std::isfinite(wanted) ? int(std::ceil(std::max(wanted, 1.0))) : 1;
    if (area.isValid())
        height = std::min(height, area.height() - frame.top() - frame.bottom());
    return std::max(height, 1);
}

QPoint DialogFit::OnArea(const QRect &client, const QRect &area, const QMargins &frame)
{
    int x = std::min(client.x(), area.x() + area.width() - frame.right() - client.width());
    int y = std::min(client.y(), area.y() + area.height() - frame.bottom() - client.height());
    x = std::max(x, area.x() + frame.left());
    y = std::max(y, area.y() + frame.top());
    return {x, y};
}

double DialogFit::wanted() const
{
    const double asked = m_window->property(kFitHeight).toDouble();
    return asked > 0 ? asked : m_madeHeight;
}

void DialogFit::fit()
{
    if (!m_window)
        return;
    const QScreen *screen = m_window->screen();
    const QSize size(m_width, FittedHeight(wanted(), screen ? screen->availableGeometry() : QRect(),
                                           m_window->frameMargins()));
    if (m_window->minimumSize() != size || m_window->maximumSize() != size) {
        // Limits first, widened towards the new size before they close on it: a window manager
        // that still had the old limits would keep the old size.
        if (size.height() >= m_window->maximumHeight()) {
            m_window->setMaximumSize(size);
            m_window->setMinimumSize(size);
        } else {
            m_window->setMinimumSize(size);
            m_window->setMaximumSize(size);
        }
    }
    if (m_window->size() != size)
        m_window->resize(size);
}

void DialogFit::keepOnArea()
{
    if (!m_window || !m_window->isVisible())
        return;
    const QScreen *screen = m_window->screen();
    if (!screen)
        return;
    const QRect client = m_window->geometry();
    const QPoint place = OnArea(client, screen->availableGeometry(), m_window->frameMargins());
    if (place != client.topLeft())
        m_window->setPosition(place);
}

bool DialogFit::eventFilter(QObject *watched, QEvent *event)
{
    // Once shown, the frame that the window manager added is known: fit again within it.
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
        fit();
        // Only at its first showing: later the user may have put it where it is.
        if (!std::exchange(m_shown, true))
            QTimer::singleShot(0, this, &DialogFit::keepOnArea);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vintrell::desktop
