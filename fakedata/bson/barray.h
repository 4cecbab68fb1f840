#pragma once

#include "fakedata/bson/bvalue.h"

#include <QtCore/QList>

namespace vintrell::fakedata {

/// A document list: elements in order; membership and search by identity.
class BArray : public BValue
{
public:
    BArray();

    /// The element at index; an index outside 0..Count-1 fails with an argument error.
    BValuePtr operator[](qsizetype index) const override;
    using BValue::operator[];
    /// Replaces the element at index; an index out of range fails.
    void Set(qsizetype index, BValuePtr value) override;
    using BValue::Set;
    void Clear() override;
    /// Appends the value.
    void Add(BValuePtr value) override;
    using BValue::Add;
    /// True when some element is that very object.
    bool Contains(const BValuePtr &value) const override;

    qsizetype Count() const { return m_items.size(); }
    bool HasValues() const { return !m_items.isEmpty(); }
    /// The position of that very object, or -1.
    qsizetype IndexOf(const BValuePtr &value) const;
    /// Inserts before index (0..Count); an index out of range fails.
    void Insert(qsizetype index, BValuePtr value);
    /// Removes the first occurrence of that very object; false when it is not there.
    bool Remove(const BValuePtr &value);
    /// Removes the element at index; an index out of range fails.
    void RemoveAt(qsizetype index);

    QList<BValuePtr>::const_iterator begin() const { return m_items.cbegin(); }
    QList<BValuePtr>::const_iterator end() const { return m_items.cend(); }

private:
    void checkIndex(qsizetype index, qsizetype limit) const;

    QList<BValuePtr> m_items;
};

} // namespace vintrell::fakedata
