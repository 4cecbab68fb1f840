#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vintrell::core {

/// The read-only list held by a value record. Copies share the one list object; two lists are
/// equal only when they are that same object, never element by element, so two schemas read at
/// different times never compare equal while a copy of a record equals its original.
template<class T>
class RecordList
{
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    /// A new, empty list of its own.
    RecordList() : m_items(std::make_shared<const std::vector<T>>()) { }
    /// A new list holding `items`.
    explicit RecordList(std::vector<T> items)
        : m_items(std::make_shared<const std::vector<T>>(std::move(items)))
    {
    }

    std::size_t size() const { return m_items->size(); }
    bool empty() const { return m_items->empty(); }
    const_iterator begin() const { return m_items->begin(); }
    const_iterator end() const { return m_items->end(); }
    const T &operator[](std::size_t index) const { return (*m_items)[index]; }
    const T &at(std::size_t index) const { return m_items->at(index); }
    const std::vector<T> &items() const { return *m_items; }

    /// The identity of the list object, for hashing.
    const void *identity() const { return m_items.get(); }

    friend bool operator==(const RecordList &a, const RecordList &b) { return a.m_items == b.m_items; }

private:
    std::shared_ptr<const std::vector<T>> m_items;
};

} // namespace vintrell::core
