/*
 * Keeps a menu's entries in order and ties a menu to its window through a dynamic property on the
 * window.
 */
#include "desktop/Menu/menumodel.h"

#include "desktop/Menu/menuentry.h"

#include <QtCore/QVariant>
#include <QtGui/QWindow>

namespace vintrell::desktop {

namespace {
constexpr const char *MenuProperty = "vintrellMenu";
}

MenuModel::MenuModel(QObject *parent) : QObject(parent) {}

MenuEntry *MenuModel::Add(MenuEntry *entry)
{
    entry->setParent(this);
    m_entries.append(entry);
    return entry;
}

QQmlListProperty<MenuEntry> MenuModel::entryList()
{
    // QML works on m_entries itself, not on a copy.
    return {this, &m_entries};
}

void MenuModel::SetFor(QWindow *window, MenuModel *menu)
{
    // Stored as a plain QObject pointer because Of and the handler below read it back as that
    // type.
    window->setProperty(MenuProperty, QVariant::fromValue(static_cast<QObject *>(menu)));
    if (!menu)
        return;
    // A menu deleted before its window reads as none from then on.
    QObject::connect(menu, &QObject::destroyed, window, [window, menu] {
        // The window may have been given another menu since, and that one must stay.
        if (window->property(MenuProperty).value<QObject *>() == menu)
            window->setProperty(MenuProperty, QVariant());
    });
}

MenuModel *MenuModel::Of(QWindow *window)
{
    if (!window)
        return nullptr;
    return qobject_cast<MenuModel *>(window->property(MenuProperty).value<QObject *>());
}

} // namespace vintrell::desktop
