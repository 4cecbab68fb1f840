/*
 * Counts a visible note against its window's StatusHub. Scene and visibility changes lead to
 * recount, which compares the window the note should count against with m_counted and moves the
 * count only when they differ. Thus repeated changes do not count twice, and release takes back
 * what recount added.
 */
#include "desktop/Status/busynote.h"

#include "desktop/Status/statushub.h"

#include <QtQuick/QQuickWindow>

namespace vintrell::desktop {

BusyNote::BusyNote(QQuickItem *parent) : QQuickItem(parent) {}

BusyNote::~BusyNote()
{
    // A note destroyed while it counts gives its count back, or the window stays busy.
    release();
}

void BusyNote::setText(const QString &text)
{
    // QString compares null and empty as equal, so the null state is checked separately.
    if (text == m_text && text.isNull() == m_text.isNull())
        return;
    m_text = text;
    emit textChanged();
    if (m_hub)
        m_hub->Raise();
}

QQuickWindow *BusyNote::countedWindow() const
{
    return m_counted;
}

bool BusyNote::hasText() const
{
    return !IsBlank(m_text);
}

void BusyNote::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        recount();
}

void BusyNote::recount()
{
    QQuickWindow *target = (window() && isVisible()) ? window() : nullptr;
    if (target == m_counted)
        return;
    release();
    if (!target)
        return;
    m_counted = target;
    m_hub = StatusHub::Of(target);
    m_hub->ChangeShowing(+1);
    // Connected before Start, so a change it announces reaches this note too.
    m_hubConnection = connect(m_hub, &StatusHub::Changed, this, &BusyNote::onHubChanged);
    m_hub->Start(this);
}

void BusyNote::release()
{
    if (!m_counted)
        return;
    // Cleared and disconnected before the hub is told, so its signal cannot come back into this
    // note halfway.
    m_counted = nullptr;
    QObject::disconnect(m_hubConnection);
    if (StatusHub *hub = m_hub) {
        m_hub = nullptr;
        hub->ChangeShowing(-1);
        hub->Remove(this);
    }
}

void BusyNote::onHubChanged()
{
    if (m_collapsed || !m_hub || !m_hub->HasBar())
        return;
    m_collapsed = true;
    emit collapsedChanged();
}

} // namespace vintrell::desktop
