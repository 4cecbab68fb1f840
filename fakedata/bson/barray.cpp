/*
 * Keeps an ordered list of shared values that never contains a null. The methods that store a
 * value pass it through `required` first, and those that take an index pass it through
 * `checkIndex`, so a refused call leaves the list as it was. Searches compare pointers, so two
 * separate values holding the same number do not match.
 */
#include "fakedata/bson/barray.h"

namespace vintrell::fakedata {

namespace {

BValuePtr required(BValuePtr value)
{
    if (!value)
        throw core::ArgumentError(QStringLiteral("value"),
                                  QStringLiteral("A list element cannot be null."));
    return value;
}

} // namespace

BArray::BArray() : BValue(BValueType::Array) {}

// `limit` is exclusive and differs by caller: with 3 elements, `Set` accepts 0 to 2, while
// `Insert` passes 4 and so accepts 3, which appends.
void BArray::checkIndex(qsizetype index, qsizetype limit) const
{
    if (index < 0 || index >= limit)
        throw core::ArgumentError(
            QStringLiteral("index"),
            QStringLiteral("Index was out of range. Must be non-negative and less than the size "
                           "of the collection. (Parameter 'index'; actual value %1, count %2.)")
                .arg(index)
                .arg(m_items.size()));
}

BValuePtr BArray::operator[](qsizetype index) const
{
    checkIndex(index, m_items.size());
    return m_items.at(index);
}

void BArray::Set(qsizetype index, BValuePtr value)
{
    checkIndex(index, m_items.size());
    m_items[index] = required(std::move(value));
}

void BArray::Clear()
{
    m_items.clear();
}

void BArray::Add(BValuePtr value)
{
    m_items.append(required(std::move(value)));
}

bool BArray::Contains(const BValuePtr &value) const
{
    return IndexOf(value) >= 0;
}

// A null argument gives -1, since no null is ever stored.
qsizetype BArray::IndexOf(const BValuePtr &value) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i) == value)
            return i;
    return -1;
}

void BArray::Insert(qsizetype index, BValuePtr value)
{
    checkIndex(index, m_items.size() + 1);
    m_items.insert(index, required(std::move(value)));
}

bool BArray::Remove(const BValuePtr &value)
{
    const qsizetype index = IndexOf(value);
    if (index < 0)
        return false;
    m_items.removeAt(index);
    return true;
}

void BArray::RemoveAt(qsizetype index)
{
    checkIndex(index, m_items.size());
    m_items.removeAt(index);
}

} // namespace vintrell::fakedata
