/*
 * Mirrors the StatusHub of the window the bar is in. A scene change detaches the bar from the old
 * hub and attaches it to the new window's hub, whose Changed signal then runs refresh. That copies
 * the busy state, text and message, and tells of all three with one signal.
 */
#include "desktop/Status/statusbar.h"

#include "desktop/Status/statushub.h"

#include <QtQuick/QQuickWindow>

namespace vintrell::desktop {

StatusBar::StatusBar(QQuickItem *parent) : QQuickItem(parent) {}

StatusBar::~StatusBar()
{
    detach();
}

void StatusBar::setTools(QQuickItem *tools)
{
    if (tools == m_tools)
        return;
    m_tools = tools;
    emit toolsChanged();
}

void StatusBar::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    detach();
    if (!value.window)
        return;
    m_hub = StatusHub::Of(value.window);
    // Connected before the two calls below, so a change they announce also fills this bar.
    m_hubConnection = connect(m_hub, &StatusHub::Changed, this, &StatusBar::refresh);
    m_hub->SetHasBar();
    // Notes already on the page collapse or hide at once.
    m_hub->Raise();
}

void StatusBar::detach()
{
    QObject::disconnect(m_hubConnection);
    m_hub = nullptr;
}

void StatusBar::refresh()
{
    if (!m_hub)
        return;
    const bool busy = m_hub->IsBusy();
    QString doing;
    if (busy) {
        doing = m_hub->Doing();
        // Only a null text gets the general wording; an empty one is kept.
        if (doing.isNull())
            doing = QStringLiteral("Working...");
    }
    const QString message = m_hub->Message();
    if (busy == m_busy && doing == m_doing && message == m_message)
        return;
    // All three are set before the signal, so a listener never reads a mix of old and new.
    m_busy = busy;
    m_doing = doing;
    m_message = message;
    emit statusChanged();
}

} // namespace vintrell::desktop
