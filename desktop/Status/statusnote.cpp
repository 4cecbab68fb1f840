/*
 * Passes a page's message to the hub of the window the item is in, and decides whether the item
 * itself is visible. Moving to another scene detaches from the old hub before attaching to the new
 * one. Visibility is worked out again on each hub signal, so a status bar that appears later can
 * hide the note.
 */
#include "desktop/Status/statusnote.h"

#include "desktop/Status/statushub.h"

#include <QtQuick/QQuickWindow>

namespace vintrell::desktop {

StatusNote::StatusNote(QQuickItem *parent) : QQuickItem(parent)
{
    // Hidden until it has something to say.
    setVisible(false);
}

StatusNote::~StatusNote()
{
    detach();
}

StatusHub *StatusNote::hub() const
{
    return m_hub;
}

void StatusNote::setText(const QString &text)
{
    if (text == m_text && text.isNull() == m_text.isNull())
        return;
    m_text = text;
    emit textChanged();
    if (m_hub)
        m_hub->Say(this, m_text);
    place();
}

void StatusNote::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    detach();
    if (value.window)
        attach(value.window);
    place();
}

void StatusNote::attach(QQuickWindow *window)
{
    m_hub = StatusHub::Of(window);
    m_hubConnection = connect(m_hub, &StatusHub::Changed, this, &StatusNote::place);
    m_hub->Say(this, m_text);
}

void StatusNote::detach()
{
    // Disconnecting comes first because Say raises Changed synchronously, which would otherwise
    // call place on a note that may be in its destructor.
    QObject::disconnect(m_hubConnection);
    if (StatusHub *hub = m_hub) {
        m_hub = nullptr;
        // Clears the message only while this note still owns it.
        hub->Say(this, QString());
    }
}

void StatusNote::place()
{
    setVisible(!IsBlank(m_text) && (!m_hub || !m_hub->HasBar()));
}

} // namespace vintrell::desktop
