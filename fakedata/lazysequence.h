#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>

namespace vintrell::fakedata {

/// A sequence whose elements are made only as it is walked: each element is one call of the
/// function, and every walk calls it again. Endless when made without a count. The function's
/// owner must outlive every walk.
template <typename T>
class LazySequence
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        Iterator() = default;
        Iterator(const LazySequence *sequence, long long index) : m_sequence(sequence), m_index(index) {}

        const T &operator*() const
        {
            if (!m_current)
                m_current.emplace(m_sequence->m_next());
            return *m_current;
        }
        const T *operator->() const { return &**this; }
        Iterator &operator++()
        {
            // An element that was never looked at is still made, so a walk calls the function
            // once per step.
            if (!m_current)
                m_sequence->m_next();
            m_current.reset();
            ++m_index;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const Iterator &other) const { return m_index == other.m_index; }

    private:
        const LazySequence *m_sequence = nullptr;
        long long m_index = 0;
        mutable std::optional<T> m_current;
    };

    /// count elements, each made by next.
    LazySequence(long long count, std::function<T()> next) : m_count(count < 0 ? 0 : count), m_next(std::move(next)) {}
    /// Endless.
    explicit LazySequence(std::function<T()> next) : m_count(-1), m_next(std::move(next)) {}

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_count); }

private:
    long long m_count;
    std::function<T()> m_next;
};

} // namespace vintrell::fakedata
