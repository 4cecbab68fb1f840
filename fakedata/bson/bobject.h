#pragma once

#include "fakedata/bson/bvalue.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <utility>

namespace vintrell::fakedata {

/// A document object: members by name (ordinal, case-sensitive) in the order they were added.
class BObject : public BValue
{
public:
    using Member = std::pair<QString, BValuePtr>;

    BObject();

    /// The member of that name, or null.
    BValuePtr operator[](const QString &name) const override;
    using BValue::operator[];
    /// Adds the member, or replaces its value in place when the name exists.
    void Set(const QString &name, BValuePtr value) override;
    using BValue::Set;
    void Clear() override;
    /// Adds the member; fails when the name exists.
    void Add(const QString &name, BValuePtr value) override;
    using BValue::Add;
    /// True when some member holds that very object.
    bool Contains(const BValuePtr &value) const override;
    bool ContainsKey(const QString &name) const override;

    QStringList Keys() const;
    QList<BValuePtr> Values() const;
    qsizetype Count() const { return m_map.size(); }
    /// Removes the member; false when there was none.
    bool Remove(const QString &name);
    /// The member of that name in value; false (and value untouched) when there is none.
    bool TryGetValue(const QString &name, BValuePtr &value) const;

    /// The members as (name, value) pairs in order.
    QList<Member>::const_iterator begin() const { return m_map.cbegin(); }
    QList<Member>::const_iterator end() const { return m_map.cend(); }

private:
    QList<Member> m_map;
    QHash<QString, qsizetype> m_positions;
};

} // namespace vintrell::fakedata
