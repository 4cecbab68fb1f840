#pragma once

// Text-keyed maps of the rule-based faker: rule sets by name, members by name.

#include "core/error.h"
#include "core/textutil.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace vintrell::fakedata {

/// A map from text to V that keeps its entries in the order of first insertion; replacing a
/// value keeps its place. Keys compare ordinally, or ignoring case (invariant upper case).
template <typename V>
class TextKeyedMap
{
public:
    explicit TextKeyedMap(bool ignoreCase = false) : m_ignoreCase(ignoreCase) {}

    V *Find(const QString &key)
    {
        const auto it = m_index.constFind(fold(key));
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    const V *Find(const QString &key) const { return const_cast<TextKeyedMap *>(this)->Find(key); }
    bool Contains(const QString &key) const { return m_index.contains(fold(key)); }

    /// Sets key to value, replacing an earlier value in its place.
    void Set(const QString &key, V value)
    {
        if (V *existing = Find(key))
            *existing = std::move(value);
        else
            append(key, std::move(value));
    }
    /// The value of key, made with V's default on first use.
    V &operator[](const QString &key)
    {
        if (V *existing = Find(key))
            return *existing;
        return append(key, V());
    }

    bool IgnoresCase() const { return m_ignoreCase; }
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    /// The keys as first inserted.
    QStringList Keys() const
    {
        QStringList keys;
        for (const auto &entry : m_entries)
            keys << entry.first;
        return keys;
    }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    QString fold(const QString &key) const { return m_ignoreCase ? core::ToUpperInvariant(key) : key; }
    V &append(const QString &key, V value)
    {
        m_index.insert(fold(key), m_entries.size());
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }

    bool m_ignoreCase;
    std::vector<std::pair<QString, V>> m_entries;
    QHash<QString, std::size_t> m_index;
};

/// A map from a text key to a map from a second text key to V. The outer keys compare as the
/// constructor says; the inner maps compare their keys with case.
template <typename V>
class MultiDictionary : public TextKeyedMap<TextKeyedMap<V>>
{
public:
    explicit MultiDictionary(bool ignoreCaseOfFirstKey = false) : TextKeyedMap<TextKeyedMap<V>>(ignoreCaseOfFirstKey) {}

    /// Makes the inner map of key on first use, then sets inner[key2] = value (replacing).
    void Add(const QString &key, const QString &key2, V value) { (*this)[key].Set(key2, std::move(value)); }
};

/// A map from a text key to a set of V.
template <typename V>
class MultiSetDictionary : public TextKeyedMap<std::vector<V>>
{
public:
    explicit MultiSetDictionary(bool ignoreCase = false) : TextKeyedMap<std::vector<V>>(ignoreCase) {}

    /// Makes the set of key on first use and adds value; a value the set holds already fails.
    void Add(const QString &key, V value)
    {
        std::vector<V> &set = (*this)[key];
        if (std::find(set.begin(), set.end(), value) != set.end())
            throw core::ArgumentError(QStringLiteral("value"), QStringLiteral("An item with the same key has already been added."));
        set.push_back(std::move(value));
    }
};

} // namespace vintrell::fakedata
