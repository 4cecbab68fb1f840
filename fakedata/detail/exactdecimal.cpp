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
constexpr auto RoomAt = [] {
    std::array<Wide, core::Decimal::MaxScale + 1> r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = Room / Powers[i];
    return r;
}();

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
    return core::Decimal::FromParts(quint32(quint64(m)), quint32(quint64(m) >> 32), quint32(quint64(m >> 64)),
                                    mantissa < 0, scale);
}

std::optional<ExactDecimal> ExactAdd(const ExactDecimal &a, const ExactDecimal &b)
{
    const int scale = a.scale > b.scale ? a.scale : b.scale;
    if (scale > core::Decimal::MaxScale || a.scale < 0 || b.scale < 0)
        return std::nullopt;
    // Aligning multiplies by at most 10^28 (below 2^94); each aligned operand must stay below
    // 2^125 so that their sum cannot overflow.
    const Wide alignA = pow10(scale - a.scale);
    const Wide alignB = pow10(scale - b.scale);
    if (magnitude(a.mantissa) >= RoomAt[std::size_t(scale - a.scale)]
        || magnitude(b.mantissa) >= RoomAt[std::size_t(scale - b.scale)])
        return std::nullopt;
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
    const ExactDecimal product{a.mantissa * b.mantissa, a.scale + b.scale};
    if (magnitude(product.mantissa) >= DecimalLimit || product.scale > core::Decimal::MaxScale)
        return std::nullopt;
    return product;
}

ExactDecimal RoundToEven(const ExactDecimal &value, int decimals)
{
    if (value.scale <= decimals)
        return value;
    const Wide unit = pow10(value.scale - decimals);
    Wide whole = value.mantissa / unit;
    const Wide twice = magnitude(value.mantissa % unit) * 2;
    if (twice > unit || (twice == unit && whole % 2 != 0))
        whole += value.mantissa < 0 ? -1 : 1;
    return ExactDecimal{whole, decimals};
}

} // namespace vintrell::fakedata::detail
