/*
 * Holds one menu entry and runs its command by method name, so the command needs no common base
 * class beyond QObject.
 */
#include "desktop/Menu/menuentry.h"

#include "desktop/Menu/menumodel.h"

namespace vintrell::desktop {

MenuEntry::MenuEntry(QString text, QObject *command, QKeySequence shortcut, MenuModel *subMenu, QObject *parent)
    : QObject(parent), m_text(std::move(text)), m_shortcut(std::move(shortcut)), m_command(command),
      m_subMenu(subMenu)
{
    // The entry owns its sub-menu but only watches the command, which reads as null once deleted.
    if (m_subMenu)
        m_subMenu->setParent(this);
}

MenuEntry *MenuEntry::Separator(QObject *parent)
{
    auto *entry = new MenuEntry();
    entry->setParent(parent);
    entry->m_separator = true;
    return entry;
}

// Asks neither enabled nor canRun; MenuItemCommand checks both for key gestures.
void MenuEntry::trigger()
{
    if (m_command)
        QMetaObject::invokeMethod(m_command, "execute");
}

void MenuEntry::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

} // namespace vintrell::desktop
