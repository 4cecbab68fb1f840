#include "desktop/Menu/menuitemcommand.h"

#include "desktop/Menu/menuentry.h"

#include <QtCore/QVariant>

namespace vintrell::desktop {

MenuItemCommand::MenuItemCommand(MenuEntry *item, QObject *parent) : QObject(parent), m_item(item) {}

bool MenuItemCommand::CanExecute() const
{
    if (!m_item || !m_item->enabled())
        return false;
    QObject *command = m_item->command();
    if (!command)
        return false;
    // `Command` and `AsyncCommand` keep their answer current; a command without `canRun` can run.
    const QVariant canRun = command->property("canRun");
    return !canRun.isValid() || canRun.toBool();
}

void MenuItemCommand::Execute()
{
    if (!CanExecute())
        return;
    QMetaObject::invokeMethod(m_item->command(), "execute");
}

} // namespace vintrell::desktop
