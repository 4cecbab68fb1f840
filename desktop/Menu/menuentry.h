#pragma once

#include "desktop/Menu/menumodel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QKeySequence>
#include <QtQml/qqmlregistration.h>

namespace vintrell::desktop {

/// One entry of a window menu: an item with a text, a command (any object with a `canRun`
/// property and an `execute()` method, as `Command` and `AsyncCommand` have), a key gesture and a
/// sub-menu, or a separator.
class MenuEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString shortcutText READ shortcutText CONSTANT)
    Q_PROPERTY(bool separator READ separator CONSTANT)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QObject *command READ command CONSTANT)
    Q_PROPERTY(vintrell::desktop::MenuModel *subMenu READ subMenu CONSTANT)

public:
    /// An item; `subMenu`, when given, becomes a child of the entry.
    MenuEntry(QString text, QObject *command, QKeySequence shortcut = {}, MenuModel *subMenu = nullptr,
              QObject *parent = nullptr);
    /// A separator.
    static MenuEntry *Separator(QObject *parent = nullptr);

    QString text() const { return m_text; }
    QKeySequence shortcut() const { return m_shortcut; }
    /// The gesture as the menu shows it ("Ctrl+N"), empty without one.
    QString shortcutText() const { return m_shortcut.toString(QKeySequence::NativeText); }
    bool separator() const { return m_separator; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QObject *command() const { return m_command; }
    /// Runs the command, as choosing the item does; nothing without one.
    Q_INVOKABLE void trigger();
    MenuModel *subMenu() const { return m_subMenu; }

signals:
    void enabledChanged();

private:
    MenuEntry() = default;

    QString m_text;
    QKeySequence m_shortcut;
    bool m_separator = false;
    bool m_enabled = true;
    QPointer<QObject> m_command;
    MenuModel *m_subMenu = nullptr;
};

} // namespace vintrell::desktop
