/*
 * Turns the gestures of a window's menu into shortcuts. Attach waits until the window is visible
 * and then calls Add, which flattens the menu through Items and ties each gesture to a
 * MenuItemCommand. The menu must be complete and set on the window by then, because Add reads it
 * once and later entries get no shortcut.
 */
#include "desktop/Menu/menukeys.h"

#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menuitemcommand.h"
#include "desktop/Menu/menumodel.h"

#include <QtGui/QShortcut>
#include <QtGui/QWindow>

#include <memory>

namespace vintrell::desktop::MenuKeys {

namespace {

void collect(const MenuModel *menu, QList<MenuEntry *> &items)
{
    for (MenuEntry *entry : menu->entries()) {
        if (entry->separator())
            continue;
        // An entry with a sub-menu is listed too, ahead of the entries inside it.
        items.append(entry);
        if (entry->subMenu())
            collect(entry->subMenu(), items);
    }
}

} // namespace

void Attach(QWindow *window)
{
    if (window->isVisible()) {
        Add(window);
        return;
    }
    // Once only: a window shown again keeps the shortcuts it has, and a second set would run
    // each command twice.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QWindow::visibleChanged, window, [window, connection](bool visible) {
        if (!visible)
            return;
        // The handler needs its own connection, which exists only after connect returns, hence the
        // shared holder.
        QObject::disconnect(*connection);
        Add(window);
    });
}

void Add(QWindow *window)
{
    MenuModel *menu = MenuModel::Of(window);
    if (!menu || menu->exportedToSystem())
        return;
    for (MenuEntry *item : Items(menu)) {
        if (item->shortcut().isEmpty())
            continue;
        auto *shortcut = new QShortcut(item->shortcut(), window);
        shortcut->setContext(Qt::WindowShortcut);
        // The command belongs to the shortcut and the shortcut to the window, so both go with the
        // window.
        auto *command = new MenuItemCommand(item, shortcut);
        QObject::connect(shortcut, &QShortcut::activated, command, &MenuItemCommand::Execute);
    }
}

QList<MenuEntry *> Items(const MenuModel *menu)
{
    QList<MenuEntry *> items;
    if (menu)
        collect(menu, items);
    return items;
}

} // namespace vintrell::desktop::MenuKeys
