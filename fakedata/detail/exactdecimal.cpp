/*
 * Carries decimals as signed 128-bit integers with a scale, and adds, multiplies and rounds them
 * there. A value enters through Of and leaves through ToDecimal, which checks the range again.
 * Addition and multiplication test their operands before computing, so the intermediate result
 * cannot overflow, and then test the result against 2^96. Rounding goes through DivideToEven,
 * which tries the cheaper DivideWide first and falls back to full 128-bit division.
 */
#include "fakedata/detail/exactdecimal.h"

#include <array>

namespace vintrell::fakedata::detail {

namespace {

using Wide = __int128;
constexpr Wide DecimalLimit = Wide(1) << 96;

Wide magnitude(Wide v)
{
    return v < 0 ? -v : v;
}

// 10^0 .. 10^28, and 2^125 / 10^n beside them: the room an operand has before it is aligned.
constexpr Wide Room = Wide(1) << 125;
constexpr auto Powers = [] {
    std::array<Wide, core::Decimal::MaxScale + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();
// The division rounds down, so a magnitude below RoomAt[n] times 10^n stays below 2^125.
constexpr auto RoomAt = [] {
    std::array<Wide, core::Decimal::MaxScale + 1> r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = Room / Powers[i];
    return r;
}();

// Powers beyond the table are multiplied out; 10^38 is the last that fits a signed 128-bit
// integer. A negative n gives 1.
Wide pow10(int n)
{
    if (n >= 0 && n < int(Powers.size()))
        return Powers[std::size_t(n)];
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

ExactDecimal ExactDecimal::Of(const core::Decimal &value)
{
    const Wide m = (Wide(value.Hi()) << 64) | Wide(value.Low64());
    return ExactDecimal{value.IsNegative() ? -m : m, value.Scale()};
}

std::optional<core::Decimal> ExactDecimal::ToDecimal() const
{
    const Wide m = magnitude(mantissa);
    if (m >= DecimalLimit || scale < 0 || scale > core::Decimal::MaxScale)
        return std::nullopt;
    // The magnitude goes out as three 32-bit words, lowest first, with the sign apart.
    return core::Decimal::FromParts(quint32(quint64(m)), quint32(quint64(m) >> 32), quint32(quint64(m >> 64)),
                                    mantissa < 0, scale);
}

std::optional<ExactDecimal> ExactAdd(const ExactDecimal &a, const ExactDecimal &b)
{
    const int scale = a.scale > b.scale ? a.scale : b.scale;
    // This must come before the table look-ups below: it keeps both scale differences within 0 to
    // 28, the indexes RoomAt has.
    if (scale > core::Decimal::MaxScale || a.scale < 0 || b.scale < 0)
        return std::nullopt;
    // Aligning multiplies by at most 10^28 (below 2^94); each aligned operand must stay below
    // 2^125 so that their sum cannot overflow.
    const Wide alignA = pow10(scale - a.scale);
    const Wide alignB = pow10(scale - b.scale);
    if (magnitude(a.mantissa) >= RoomAt[std::size_t(scale - a.scale)]
        || magnitude(b.mantissa) >= RoomAt[std::size_t(scale - b.scale)])
        return std::nullopt;
    // For 1.5 + 0.25 the scale is 2, and 15 * 10 + 25 * 1 gives 175, that is 1.75.
    const ExactDecimal sum{a.mantissa * alignA + b.mantissa * alignB, scale};
    if (magnitude(sum.mantissa) >= DecimalLimit || scale > core::Decimal::MaxScale)
        return std::nullopt;
    return sum;
}

std::optional<ExactDecimal> ExactMultiply(const ExactDecimal &a, const ExactDecimal &b)
{
    // Both below 2^62 keeps the product below 2^124.
    constexpr Wide Half = Wide(1) << 62;
    if (magnitude(a.mantissa) >= Half || magnitude(b.mantissa) >= Half)
        return std::nullopt;
    // Trailing zeros stay: 1.20 * 0.5 is 120 * 5 = 600 at scale 3, or 0.600.
    const ExactDecimal product{a.mantissa * b.mantissa, a.scale + b.scale};
    if (magnitude(product.mantissa) >= DecimalLimit || product.scale > core::Decimal::MaxScale)
        return std::nullopt;
    return product;
}

bool DivideWide(unsigned __int128 n, std::uint64_t d, std::uint64_t &quotient, std::uint64_t &remainder)
{
    const auto high = std::uint64_t(n >> 64);
    // With high < d, n is below d * 2^64, so the quotient fits. The divq below depends on this, as
    // it faults on a zero divisor or a larger quotient.
    if (d == 0 || high >= d)
        return false; // the quotient needs more than 64 bits
    if (high == 0) {
        quotient = std::uint64_t(n) / d;
        remainder = std::uint64_t(n) % d;
        return true;
    }
#if defined(__x86_64__)
    std::uint64_t q = 0, r = 0;
    asm("divq %4" : "=a"(q), "=d"(r) : "a"(std::uint64_t(n)), "d"(high), "rm"(d));
    quotient = q;
    remainder = r;
#else
    quotient = std::uint64_t(n / d);
    remainder = std::uint64_t(n % d);
#endif
    return true;
}

__int128 DivideToEven(__int128 value, __int128 unit)
{
    // Truncated toward zero with the remainder's sign, as the division of signed numbers gives.
    Wide whole = 0;
    Wide rest = 0;
    std::uint64_t q = 0, r = 0;
    if (unit < (Wide(1) << 64) && DivideWide(static_cast<unsigned __int128>(magnitude(value)), std::uint64_t(unit), q, r)) {
        whole = value < 0 ? -Wide(q) : Wide(q);
        rest = Wide(r);
    } else {
        whole = value / unit;
        rest = magnitude(value % unit);
    }
    const Wide twice = rest * 2;
    // Doubling the remainder compares it with half a unit without a fraction. With unit 10, 25
    // leaves 2 and a tie, and stays 2 as it is even; 35 goes from 3 to 4, and -35 from -3 to -4.
    if (twice > unit || (twice == unit && whole % 2 != 0))
        whole += value < 0 ? -1 : 1;
    return whole;
}

ExactDecimal RoundToEven(const ExactDecimal &value, int decimals)
{
    // Zeros are never added: 1.5 rounded to 2 decimals keeps scale 1.
    if (value.scale <= decimals)
        return value;
    return ExactDecimal{DivideToEven(value.mantissa, pow10(value.scale - decimals)), decimals};
}

} // namespace vintrell::fakedata::detail
