#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace vintrell::desktop {

/// The width a Qt Quick `Menu` needs for its widest item: the stock menu keeps the width of its
/// background whatever its items ask for, so an item with a gesture beside its text ran into
/// it. Follows the items as they come and go and as their widths change.
class MenuWidth : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *menu READ menu WRITE setMenu NOTIFY menuChanged)
    Q_PROPERTY(qreal widest READ widest NOTIFY widestChanged)

public:
    explicit MenuWidth(QObject *parent = nullptr);

    QObject *menu() const { return m_menu; }
    void setMenu(QObject *menu);
    /// The largest implicit width among the menu's items; 0 without items.
    qreal widest() const { return m_widest; }

signals:
    void menuChanged();
    void widestChanged();

private Q_SLOTS:
    void measure();

private:

    QPointer<QObject> m_menu;
    QMetaObject::Connection m_count;
    QList<QMetaObject::Connection> m_items;
    qreal m_widest = 0;
};

} // namespace vintrell::desktop
