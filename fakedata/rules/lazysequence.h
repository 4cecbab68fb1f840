#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

namespace vintrell::fakedata {

/// Values made by a function only as the sequence is walked: each walk calls the function again,
/// so two walks of one sequence give two different sets of draws. The function gets the position
/// 1..count (endless when made without a count). The sequence keeps a copy of the function;
/// anything it captures by reference must outlive every walk.
template <typename T>
class LazySequence
{
public:
    using Maker = std::function<T(int position)>;

    LazySequence(int count, Maker make) : m_count(count < 0 ? 0 : count), m_make(std::move(make)) {}
    /// Endless.
    explicit LazySequence(Maker make) : m_count(-1), m_make(std::move(make)) {}

    class iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        iterator() = default;
        const T &operator*() const
        {
            if (!m_value)
                m_value.emplace((*m_make)(int(m_position)));
            return *m_value;
        }
        const T *operator->() const { return &**this; }
        iterator &operator++()
        {
            // A value that was never looked at is still made, so a walk draws the same whether
            // or not its caller reads every element.
            if (!m_value)
                **this;
            ++m_position;
            m_value.reset();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_position == b.m_position; }

    private:
        friend class LazySequence;
        iterator(const Maker *make, long long position) : m_make(make), m_position(position) {}
        const Maker *m_make = nullptr;
        long long m_position = 1;
        mutable std::optional<T> m_value;
    };
    using Iterator = iterator;

    /// Starts a new walk; nothing is made until the first element is read or passed.
    iterator begin() const { return iterator(&m_make, 1); }
    /// An endless sequence's end is never reached (positions start at 1).
    iterator end() const { return iterator(&m_make, m_count < 0 ? 0 : m_count + 1); }
    /// The number of values a walk makes; -1 when endless.
    int size() const { return m_count; }

private:
    int m_count;
    Maker m_make;
};

} // namespace vintrell::fakedata
