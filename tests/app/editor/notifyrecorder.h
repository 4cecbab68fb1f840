#pragma once

// Records every change notification of the watched objects into one list, in the order they
// were raised, by the notify signal's name without its "Changed" ending (and the object's
// prefix). Signals reach it as calls of slot numbers past QObject's own, as QSignalSpy does it.

#include <QtCore/QHash>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace vintrell::testing {

class NotifyRecorder : public QObject
{
public:
    NotifyRecorder() = default;
    explicit NotifyRecorder(QObject *watched, const QString &prefix = QString()) { Watch(watched, prefix); }

    void Watch(QObject *watched, const QString &prefix = QString())
    {
        const QMetaObject *meta = watched->metaObject();
        QSet<int> seen;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal() || seen.contains(property.notifySignalIndex()))
                continue;
            seen.insert(property.notifySignalIndex());
            QString name = QString::fromLatin1(property.notifySignal().name());
            name.chop(7); // "Changed"
            const int slot = int(m_slots.size());
            m_slots.append(prefix + name);
            QMetaObject::connect(watched, property.notifySignalIndex(), this,
                                 QObject::staticMetaObject.methodCount() + slot, Qt::DirectConnection, nullptr);
        }
    }

    QStringList names;

    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override
    {
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id < m_slots.size())
            names.append(m_slots[id]);
        return -1;
    }

private:
    QStringList m_slots;
};

} // namespace vintrell::testing
