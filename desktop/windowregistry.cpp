/*
 * Tracks the open windows in the order they were added and announces when the main window is first
 * exposed. An event filter on each added window sees its close and expose events, while guarded
 * pointers turn null when a window is destroyed. The lookups go from newest to oldest and skip
 * null entries, so they hold even before a dead entry is removed.
 */
#include "desktop/windowregistry.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>

namespace vintrell::desktop {

WindowRegistry::WindowRegistry(QObject *parent) : QObject(parent) {}

WindowRegistry *WindowRegistry::instance()
{
    static WindowRegistry *registry = new WindowRegistry();
    return registry;
}

void WindowRegistry::add(QWindow *window)
{
    if (!window)
        return;
    for (const QPointer<QWindow> &known : std::as_const(m_windows)) {
        if (known == window)
            return;
    }
    m_windows.append(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this, window] { remove(window); });
}

void WindowRegistry::setMainWindow(QWindow *window)
{
    m_main = window;
    // A window that is already exposed is announced below; otherwise eventFilter() does it at the
    // first exposure, and this flag keeps later exposures from repeating the signal.
    m_mainShown = window && window->isExposed();
    add(window);
    if (m_mainShown)
        emit mainWindowShown();
}

QWindow *WindowRegistry::lastOpen() const
{
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

QWindow *WindowRegistry::lastVisible() const
{
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
        if (*it && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

QWindow *WindowRegistry::owner() const
{
    QWindow *window = lastOpen();
    return window ? window : m_main.data();
}

QWindow *WindowRegistry::crashOwner() const
{
    QWindow *window = lastVisible();
    return window ? window : m_main.data();
}

QList<QWindow *> WindowRegistry::windows() const
{
    QList<QWindow *> open;
    for (const QPointer<QWindow> &window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

bool WindowRegistry::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWindow *>(watched);
    if (window && event->type() == QEvent::Close) {
        // The close may still be refused by the window; look once it has been handled.
        QPointer<QWindow> closing(window);
        QTimer::singleShot(0, this, [this, closing] {
            // The guarded pointer is null if the window was deleted in the meantime; the destroyed
            // connection deals with that case.
            if (closing && !closing->isVisible())
                remove(closing);
        });
    } else if (window && event->type() == QEvent::Expose && window == m_main && !m_mainShown && window->isExposed()) {
        m_mainShown = true;
        emit mainWindowShown();
    }
    return QObject::eventFilter(watched, event);
}

void WindowRegistry::remove(QWindow *window)
{
    // When destroyed is emitted the guarded pointer already reads null, so that entry goes by the
    // first test. The raw pointer is only compared and not dereferenced.
    m_windows.removeIf([window](const QPointer<QWindow> &known) { return !known || known == window; });
}

} // namespace vintrell::desktop
