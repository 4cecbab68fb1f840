#pragma once

// The small pattern language of the "pattern" generator, borrowed from regular expressions:
// literal characters, ".", \d \w \s \n \t escapes, sets with ranges and negation, groups with
// alternatives, and the repeats * + ? {n} {n,} {n,m}. A pattern is read once into a tree of
// nodes: the planner reads it to tell the user what is wrong with it, and the value maker
// (`PatternText`) draws its texts from the tree.

#include <QtCore/QString>

#include <vector>

namespace vintrell::engine {

/// An inclusive range of UTF-16 units.
struct PatternSpan
{
    char16_t Low;
    char16_t High;
};

/// One node of a read pattern.
struct PatternNode
{
    enum class Kind {
        Set,      ///< one character of `Spans`
        Sequence, ///< each of `Parts` in turn
        Choice,   ///< one of `Parts`
        Repeat,   ///< the one part in `Parts`, `Least` to `Greatest` times
    };

    Kind Is = Kind::Sequence;
    /// A set's characters in ascending code order, held as disjoint ranges so that a wide range
    /// costs no more than a narrow one; the i-th character of the set is the i-th of that order.
    std::vector<PatternSpan> Spans;
    /// The running count of characters at the end of each of `Spans`.
    std::vector<int> Ends;
    std::vector<PatternNode> Parts;
    int Least = 0;
    int Greatest = 0;

    /// The characters of a set.
    int Count() const noexcept { return Ends.empty() ? 0 : Ends.back(); }
};

/// Reads patterns. Static: it keeps no state between calls.
class PatternSyntax
{
public:
    /// The longest text a pattern makes, in UTF-16 units: no repeat counts beyond it.
    static constexpr int MaxLength = 4000;
    /// The deepest nesting of groups a pattern may have.
    static constexpr int MaxDepth = 200;

    /// The tree of `pattern`; fails with `PlentorException` naming the pattern and its problem,
    /// or "The pattern is empty.". Takes time linear in the pattern's length.
    static PatternNode Read(const QString &pattern);
};

} // namespace vintrell::engine
