/*
 * Folds numbers and names into seeds one unit at a time: both mixers start from the same basis,
 * take their inputs in order and clear the top bit last.
 */
#include "engine/values/fillseeds.h"

#include "core/textutil.h"

namespace vintrell::engine {

namespace {

// Without the top bit the result stays non-negative as a signed number: 0x80000001 becomes 1.
constexpr std::uint32_t TopBitClear = 0x7FFFFFFFu;

std::uint32_t step(std::uint32_t hash, std::uint32_t unit)
{
    return (hash ^ unit) * FillSeeds::Prime;
}

} // namespace

std::uint32_t FillSeeds::Add(std::uint32_t hash, std::int32_t value)
{
    // As unsigned bits a negative value shifts in zeros: -1 folds as four bytes of 0xFF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        hash = step(hash, (bits >> shift) & 0xFFu);
    return hash;
}

std::int32_t FillSeeds::Mix(std::int32_t seed, QStringView text)
{
    std::uint32_t hash = Add(Basis, seed);
    // The whole 16-bit unit goes in at once, not its two bytes.
    for (QChar c : text)
        hash = step(hash, core::ToLowerInvariant(c.unicode()));
    return static_cast<std::int32_t>(hash & TopBitClear);
}

std::int32_t FillSeeds::Mix(std::int32_t a, std::int32_t b, std::int32_t c)
{
    return static_cast<std::int32_t>(Add(Add(Add(Basis, a), b), c) & TopBitClear);
}

std::int32_t FillSeeds::Nulls(std::int32_t tableSeed, QStringView column)
{
    return Mix(tableSeed, column.toString() + QStringLiteral("|nulls"));
}

} // namespace vintrell::engine
