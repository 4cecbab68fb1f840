#pragma once

#include "core/textutil.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vintrell::engine {

/// A read-only map from names (table full names, column names) to settings, in insertion order,
/// with keys compared ordinally ignoring case. Copies share one map object, and two maps are
/// equal only when they are that same object, as every collection field of a value record is.
///
/// Putting a value under a key already present (ignoring case) replaces the value in place and
/// keeps the first key's spelling and position: a project file that names a column twice keeps
/// the column where it first stood.
template<class V>
class NameMap
{
public:
    using Entry = std::pair<QString, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    /// A new, empty map of its own.
    NameMap() : m_data(std::make_shared<const Data>()) { }
    /// A new map holding `entries`, put one after the other.
    explicit NameMap(std::vector<Entry> entries) : m_data(build(Data(), std::move(entries))) { }
    NameMap(std::initializer_list<Entry> entries) : NameMap(std::vector<Entry>(entries)) { }

    std::size_t size() const { return m_data->entries.size(); }
    bool empty() const { return m_data->entries.empty(); }
    const_iterator begin() const { return m_data->entries.begin(); }
    const_iterator end() const { return m_data->entries.end(); }
    const std::vector<Entry> &entries() const { return m_data->entries; }

    /// The value under `key` ignoring case, or null; points into this map's shared object.
    const V *find(QStringView key) const
    {
        auto found = m_data->index.find(key);
        return found == m_data->index.end() ? nullptr : &m_data->entries[found->second].second;
    }
    bool contains(QStringView key) const { return find(key) != nullptr; }

    /// A new map with `value` put under `key` (replaced in place when the key is present).
    NameMap with(QString key, V value) const
    {
        std::vector<Entry> more;
        more.emplace_back(std::move(key), std::move(value));
        return NameMap(build(*m_data, std::move(more)));
    }
    /// A new map without `key` (ignoring case); the others keep their order.
    NameMap without(QStringView key) const
    {
        std::vector<Entry> kept;
        for (const Entry &entry : m_data->entries) {
            if (!core::EqualsOrdinalIgnoreCase(entry.first, key))
                kept.push_back(entry);
        }
        return NameMap(std::move(kept));
    }

    /// The identity of the map object, for hashing.
    const void *identity() const { return m_data.get(); }

    friend bool operator==(const NameMap &a, const NameMap &b) { return a.m_data == b.m_data; }

private:
    struct Data
    {
        std::vector<Entry> entries;
        std::unordered_map<QString, std::size_t, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual> index;
    };

    explicit NameMap(std::shared_ptr<const Data> data) : m_data(std::move(data)) { }

    static std::shared_ptr<const Data> build(Data data, std::vector<Entry> entries)
    {
        for (Entry &entry : entries) {
            auto found = data.index.find(QStringView(entry.first));
            if (found != data.index.end()) {
                data.entries[found->second].second = std::move(entry.second);
            } else {
                data.index.emplace(entry.first, data.entries.size());
                data.entries.push_back(std::move(entry));
            }
        }
        return std::make_shared<const Data>(std::move(data));
    }

    std::shared_ptr<const Data> m_data;
};

} // namespace vintrell::engine
