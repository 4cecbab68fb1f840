#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtQml/QQmlListProperty>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace vintrell::desktop {

class MenuEntry;

/// A window's menu, declared once: the menu bar draws it and `MenuKeys` turns its gestures into
/// the window's shortcuts. The top level holds the menus ("File", "Help"), each with a sub-menu.
class MenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QQmlListProperty<vintrell::desktop::MenuEntry> entries READ entryList CONSTANT)
    Q_MOC_INCLUDE("desktop/Menu/menuentry.h")

public:
    explicit MenuModel(QObject *parent = nullptr);

    /// Adds an entry at the end and takes it as a child; returns it.
    MenuEntry *Add(MenuEntry *entry);
    const QList<MenuEntry *> &entries() const { return m_entries; }
    QQmlListProperty<MenuEntry> entryList();

    /// The system shows this menu in its own menu bar and handles its gestures. Never so on
    /// Linux, where the window draws the menu itself.
    bool exportedToSystem() const { return m_exported; }
    void setExportedToSystem(bool exported) { m_exported = exported; }

    /// Makes `menu` the menu of `window` (null removes it); the window does not own it.
    static void SetFor(QWindow *window, MenuModel *menu);
    /// The menu of `window`, or null.
    static MenuModel *Of(QWindow *window);

private:
    QList<MenuEntry *> m_entries;
    bool m_exported = false;
};

} // namespace vintrell::desktop
