#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace vintrell::desktop {

class MenuEntry;

/// Runs one menu item from its key gesture. It asks at every key press whether the item is
/// enabled and its command can run now, so it never needs to follow their changes.
class MenuItemCommand : public QObject
{
    Q_OBJECT

public:
    explicit MenuItemCommand(MenuEntry *item, QObject *parent = nullptr);

    /// The item is still there, enabled, has a command, and the command can run.
    bool CanExecute() const;
    /// Runs the item's command when `CanExecute`; otherwise does nothing.
    void Execute();

private:
    QPointer<MenuEntry> m_item;
};

} // namespace vintrell::desktop
