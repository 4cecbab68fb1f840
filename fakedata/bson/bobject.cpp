/*
 * Stores members twice over: a list holds the names and values in order, and a hash maps each name
 * to its position in that list. Lookups by name go through the hash, while enumeration and search
 * by value walk the list. Any change to one must be matched in the other, or a name would lead to
 * the wrong member.
 */
#include "fakedata/bson/bobject.h"

namespace vintrell::fakedata {

namespace {

BValuePtr required(BValuePtr value)
{
    // A member always holds a value; a missing one is the None value, never a null pointer.
    if (!value)
        throw core::ArgumentError(QStringLiteral("value"),
                                  QStringLiteral("A document member cannot be null."));
    return value;
}

} // namespace

BObject::BObject() : BValue(BValueType::Object) {}

BValuePtr BObject::operator[](const QString &name) const
{
    const auto it = m_positions.constFind(name);
    // Null can only mean that the name is absent, because null values are refused on the way in.
    return it == m_positions.cend() ? nullptr : m_map.at(*it).second;
}

void BObject::Set(const QString &name, BValuePtr value)
{
    // Checked before either container is touched, so a refused value changes nothing.
    value = required(std::move(value));
    const auto it = m_positions.constFind(name);
    if (it != m_positions.cend()) {
        // The member keeps its place in the order, so the hash needs no update.
        m_map[*it].second = std::move(value);
        return;
    }
    // The size before the append is the new member's position; appending first would record one
    // too many.
    m_positions.insert(name, m_map.size());
    m_map.append({name, std::move(value)});
}

void BObject::Clear()
{
    m_map.clear();
    m_positions.clear();
}

void BObject::Add(const QString &name, BValuePtr value)
{
    if (m_positions.contains(name))
        throw core::ArgumentError(QStringLiteral("name"),
                                  QStringLiteral("An item with the same key has already been "
                                                 "added. Key: %1").arg(name));
    value = required(std::move(value));
    m_positions.insert(name, m_map.size());
    m_map.append({name, std::move(value)});
}

bool BObject::Contains(const BValuePtr &value) const
{
    for (const Member &member : m_map)
        if (member.second == value)
            return true;
    return false;
}

bool BObject::ContainsKey(const QString &name) const
{
    return m_positions.contains(name);
}

QStringList BObject::Keys() const
{
    QStringList keys;
    keys.reserve(m_map.size());
    for (const Member &member : m_map)
        keys.append(member.first);
    return keys;
}

QList<BValuePtr> BObject::Values() const
{
    QList<BValuePtr> values;
    values.reserve(m_map.size());
    for (const Member &member : m_map)
        values.append(member.second);
    return values;
}

bool BObject::Remove(const QString &name)
{
    const auto it = m_positions.constFind(name);
    if (it == m_positions.cend())
        return false;
    // Copied out because erasing the hash entry invalidates the iterator.
    const qsizetype position = *it;
    m_map.removeAt(position);
    m_positions.erase(it);
    // Members behind the gap moved down by one: removing the first of a, b, c leaves b at 0 and c
    // at 1. The cost grows with the number of members that follow.
    for (qsizetype i = position; i < m_map.size(); ++i)
        m_positions[m_map.at(i).first] = i;
    return true;
}

bool BObject::TryGetValue(const QString &name, BValuePtr &value) const
{
    const auto it = m_positions.constFind(name);
    if (it == m_positions.cend())
        return false;
    value = m_map.at(*it).second;
    return true;
}

} // namespace vintrell::fakedata
