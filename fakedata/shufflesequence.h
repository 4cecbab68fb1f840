#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vintrell::fakedata {

/// A lazy random permutation (`Randomizer::Shuffle`). Nothing is drawn until an element is
/// asked for; each element taken costs one index draw, so taking the first n draws n times.
/// Every `begin()` starts afresh from a new copy of the source. The sequence draws from the
/// randomizer that made it and must not outlive it.
template <typename T>
class ShuffleSequence
{
public:
    /// Draws an index in [lo, hiExclusive) under the library's lock.
    using IndexDraw = std::function<int(int lo, int hiExclusive)>;

    ShuffleSequence(std::vector<T> source, IndexDraw draw)
        : m_source(std::move(source)), m_draw(std::move(draw))
    {
    }

    class iterator
    {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T &;
        using iterator_category = std::input_iterator_tag;

        iterator() = default;
        reference operator*() const { return m_state->list[m_state->j]; }
        const T *operator->() const { return &m_state->list[m_state->j]; }
        iterator &operator++()
        {
            // The slot of the element just given takes the element at i, then i moves on.
            State &s = *m_state;
            s.list[s.j] = s.list[s.i];
            ++s.i;
            s.drawNext();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !m_state || m_state->done; }

    private:
        friend class ShuffleSequence;
        struct State
        {
            std::vector<T> list;
            IndexDraw draw;
            std::size_t i = 0;
            std::size_t j = 0;
            bool done = false;
            void drawNext()
            {
                if (i >= list.size()) {
                    done = true;
                    return;
                }
                j = static_cast<std::size_t>(draw(static_cast<int>(i), static_cast<int>(list.size())));
            }
        };
        std::shared_ptr<State> m_state;
    };

    /// Copies the source and draws the first element (none when the source is empty).
    iterator begin() const
    {
        iterator it;
        it.m_state = std::make_shared<typename iterator::State>();
        it.m_state->list = m_source;
        it.m_state->draw = m_draw;
        it.m_state->drawNext();
        return it;
    }
    std::default_sentinel_t end() const { return {}; }

    /// The first n elements (fewer when the source is shorter), drawing once per element.
    std::vector<T> Take(std::size_t n) const
    {
        std::vector<T> out;
        if (n == 0)
            return out;
        for (auto it = begin(); it != end(); ++it) {
            out.push_back(*it);
            if (out.size() == n)
                break;
        }
        return out;
    }

    /// Every element, in the drawn order.
    std::vector<T> ToVector() const { return Take(m_source.size()); }

private:
    std::vector<T> m_source;
    IndexDraw m_draw;
};

} // namespace vintrell::fakedata
