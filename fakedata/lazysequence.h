#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>

namespace vintrell::fakedata {

/// count values made by a function only as the sequence is walked: each walk calls the function
/// again, so two walks of one sequence give two different sets of draws. The function gets the
/// position 1..count. The sequence keeps a copy of the function; anything it captures by
/// reference must outlive every walk.
template <typename T>
class LazySequence
{
public:
    using Maker = std::function<T(int position)>;

    LazySequence(int count, Maker make) : m_count(count < 0 ? 0 : count), m_make(std::move(make)) {}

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
            if (!m_made) {
                m_value = (*m_make)(m_position);
                m_made = true;
            }
            return m_value;
        }
        const T *operator->() const { return &**this; }
        iterator &operator++()
        {
            // A value that was never looked at is still made, so a walk draws the same whether
            // or not its caller reads every element.
            if (!m_made)
                **this;
            ++m_position;
            m_made = false;
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_position == b.m_position; }

    private:
        friend class LazySequence;
        iterator(const Maker *make, int position) : m_make(make), m_position(position) {}
        const Maker *m_make = nullptr;
        int m_position = 1;
        mutable T m_value{};
        mutable bool m_made = false;
    };

    /// Starts a new walk; nothing is made until the first element is read or passed.
    iterator begin() const { return iterator(&m_make, 1); }
    iterator end() const { return iterator(&m_make, m_count + 1); }
    int size() const { return m_count; }

private:
    int m_count;
    Maker m_make;
};

} // namespace vintrell::fakedata
