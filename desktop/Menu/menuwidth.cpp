/*
 * Finds the widest item of a menu through the menu's properties and invokable methods, without
 * knowing its class. Each pass drops the connections to the items and makes them anew, so later
 * width changes start another pass.
 */
#include "desktop/Menu/menuwidth.h"

#include <QtQuick/QQuickItem>

#include <algorithm>

namespace vintrell::desktop {

MenuWidth::MenuWidth(QObject *parent) : QObject(parent) {}

void MenuWidth::setMenu(QObject *menu)
{
    if (m_menu == menu)
        return;
    // Otherwise count changes of the former menu would still start a pass.
    disconnect(m_count);
    m_menu = menu;
    // A menu tells of items added or removed through its `count`.
    if (menu && menu->metaObject()->indexOfSignal("countChanged()") >= 0)
        m_count = connect(menu, SIGNAL(countChanged()), this, SLOT(measure()));
    emit menuChanged();
    measure();
}

void MenuWidth::measure()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_items))
        disconnect(connection);
    m_items.clear();
    qreal widest = 0;
    const int count = m_menu ? m_menu->property("count").toInt() : 0;
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        // An index that yields no item is skipped and does not end the pass.
        if (!QMetaObject::invokeMethod(m_menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i)) || !item)
            continue;
        widest = std::max(widest, item->implicitWidth());
        m_items.append(connect(item, &QQuickItem::implicitWidthChanged, this, &MenuWidth::measure));
    }
    // Item widths of 80, 120 and 95 give 120; without a menu the value falls back to 0.
    if (widest != m_widest) {
        m_widest = widest;
        emit widestChanged();
    }
}

} // namespace vintrell::desktop
