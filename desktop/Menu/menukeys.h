#pragma once

#include <QtCore/QList>

class QWindow;

namespace vintrell::desktop {

class MenuEntry;
class MenuModel;

/// Makes the gestures of a window's menu work as the window's shortcuts, also where the window
/// draws the menu itself and the gestures would otherwise only be shown.
namespace MenuKeys {

/// Adds the bindings the first time the window is shown.
void Attach(QWindow *window);
/// Adds one shortcut per gesture of the window's menu now: none without a menu, and none when
/// the system shows the menu and handles the gestures itself.
void Add(QWindow *window);
/// All items of `menu` and of its sub-menus, depth first; separators are skipped.
QList<MenuEntry *> Items(const MenuModel *menu);

} // namespace MenuKeys

} // namespace vintrell::desktop
