/*
 * Keeps a window's list of running busy notes and its latest message, and raises Changed so that
 * listeners read both again. The lists hold weak pointers, so a destroyed note stops counting
 * without a call. Start appends, which makes the end of the list the newest note, and Doing relies
 * on that order.
 */
#include "desktop/Status/statushub.h"

#include "desktop/Status/busynote.h"

#include <QtQuick/QQuickWindow>

namespace vintrell::desktop {

bool IsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

StatusHub::StatusHub(QQuickWindow *window) : QObject(window), m_window(window) {}

StatusHub *StatusHub::Of(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    // Only the window's own child counts: a hub of a nested window is that window's.
    if (auto *hub = window->findChild<StatusHub *>(QString(), Qt::FindDirectChildrenOnly))
        return hub;
    return new StatusHub(window);
}

void StatusHub::Start(BusyNote *note)
{
    // Taking the note out first keeps it from being listed twice and moves a restarted one to the
    // newest place.
    m_busy.removeAll(QPointer<BusyNote>(note));
    m_busy.append(note);
    emit Changed();
}

bool StatusHub::Remove(BusyNote *note)
{
    // A destroyed note leaves a null entry; drop those too.
    const auto removed = m_busy.removeIf([note](const QPointer<BusyNote> &p) { return p.isNull() || p == note; });
    if (removed == 0)
        return false;
    emit Changed();
    return true;
}

void StatusHub::Say(QObject *owner, const QString &text)
{
    if (!IsBlank(text)) {
        m_message = text;
        m_owner = owner;
    } else if (owner && m_owner == owner) {
        m_message.clear();
        m_owner = nullptr;
    }
    emit Changed();
}

void StatusHub::Raise()
{
    emit Changed();
}

void StatusHub::SetHasBar()
{
    // Raises no signal by itself: a status note reads HasBar again only on the next Changed, which
    // Raise can send.
    m_hasBar = true;
}

QString StatusHub::Doing() const
{
    for (auto it = m_busy.crbegin(); it != m_busy.crend(); ++it) {
        if (*it && !IsBlank((*it)->text()))
            return (*it)->text();
    }
    return {};
}

bool StatusHub::IsBusy() const
{
    return std::any_of(m_busy.cbegin(), m_busy.cend(), [](const QPointer<BusyNote> &p) { return !p.isNull(); });
}

void StatusHub::ChangeShowing(int change)
{
    const int n = m_showing + change;
    // Clamped so that an extra -1 leaves no debt: at 0 it gives n = -1 and stores 0, and the next
    // +1 shows the busy pointer at once.
    m_showing = n > 0 ? n : 0;
    if (n <= 0)
        m_window->unsetCursor();
    else
        m_window->setCursor(Qt::BusyCursor);
}

} // namespace vintrell::desktop
