#pragma once

// The seeds of a fill's random sources. Every table, column, NULL share, key draw and row person
// has a source of its own, seeded from the fill seed and names, so the draws of one source never
// depend on how many draws another made: adding a column leaves the other columns' values alone.

#include <QtCore/QStringView>

#include <cstdint>

namespace vintrell::engine {

/// Seeds derived from the fill seed with 32-bit FNV-1a. Pure functions; the results of both
/// `Mix` overloads lie in 0..2147483647. Saved fills depend on these numbers: they never change.
class FillSeeds
{
public:
    /// The FNV-1a offset basis, the hash of nothing.
    static constexpr std::uint32_t Basis = 2166136261u;
    static constexpr std::uint32_t Prime = 16777619u;

    /// A seed for a named thing below another seed: the seed's four bytes, then each UTF-16 unit
    /// of the name lower-cased with invariant rules, so names differing only in case agree.
    static std::int32_t Mix(std::int32_t seed, QStringView text);
    /// A seed from three numbers (the row's shared person: table seed, row number, attempt).
    static std::int32_t Mix(std::int32_t a, std::int32_t b, std::int32_t c);
    /// Folds the four bytes of `value` (two's complement, least significant first) into `hash`.
    static std::uint32_t Add(std::uint32_t hash, std::int32_t value);

    /// Table seed: the base of every source of one table.
    static std::int32_t Table(std::int32_t fillSeed, QStringView tableFullName) { return Mix(fillSeed, tableFullName); }
    /// The source of a table's key draws (NULL shares of keys, parent picks, one-per-parent queues).
    static std::int32_t Keys(std::int32_t tableSeed) { return Mix(tableSeed, u"|keys"); }
    /// The source of a column's values.
    static std::int32_t Values(std::int32_t tableSeed, QStringView column) { return Mix(tableSeed, column); }
    /// The source of a column's NULL share: the column's name followed by "|nulls".
    static std::int32_t Nulls(std::int32_t tableSeed, QStringView column);
    /// The seed of the person that a row's person columns share.
    static std::int32_t Person(std::int32_t tableSeed, std::int32_t row, std::int32_t attempt)
    {
        return Mix(tableSeed, row, attempt);
    }
};

} // namespace vintrell::engine
