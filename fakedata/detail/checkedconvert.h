#pragma once

#include "fakedata/errors.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vintrell::fakedata::detail {

/// The failure of a range-tested conversion to the named integer type.
inline OverflowError overflowFor(const char *typeName)
{
    return OverflowError(
        QStringLiteral("Value was either too large or too small for the type %1.").arg(QLatin1String(typeName)));
}

/// x rounded to an integer (ties to even) as a 32-bit integer; NaN or out of range fails.
inline int toInt32Checked(double x)
{
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw overflowFor("Int32");
    return static_cast<int>(r);
}

/// x rounded to an integer (ties to even) as an unsigned 32-bit integer; NaN or out of range
/// fails.
inline std::uint32_t toUInt32Checked(double x)
{
    const double r = std::nearbyint(x);
    if (!(r >= 0.0 && r <= 4294967295.0))
        throw overflowFor("UInt32");
    return static_cast<std::uint32_t>(r);
}

/// x rounded to an integer (ties to even) as an unsigned 64-bit integer; NaN or out of range
/// fails.
inline std::uint64_t toUInt64Checked(double x)
{
    const double r = std::nearbyint(x);
    if (!(r >= 0.0 && r < 18446744073709551616.0))
        throw overflowFor("UInt64");
    return static_cast<std::uint64_t>(r);
}

/// x rounded to an integer (ties to even) as a signed 64-bit integer; NaN or out of range fails.
inline std::int64_t toInt64Checked(double x)
{
    const double r = std::nearbyint(x);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw overflowFor("Int64");
    return static_cast<std::int64_t>(r);
}

/// value as the narrower integer type T; a value outside T fails.
template <typename T>
T narrowChecked(std::int64_t value, const char *typeName)
{
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min())
        || value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        throw overflowFor(typeName);
    return static_cast<T>(value);
}

/// x narrowed to single precision as IEEE rounding does it, with finite values past the float
/// range becoming the largest float or infinity instead of undefined behaviour.
inline float narrowToFloat(double x)
{
    if (std::isfinite(x) && std::fabs(x) > static_cast<double>(FLT_MAX)) {
        // Half a unit in the last place above FLT_MAX is where rounding reaches infinity.
        const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
        const float magnitude = std::fabs(x) >= limit ? std::numeric_limits<float>::infinity() : FLT_MAX;
        return x < 0 ? -magnitude : magnitude;
    }
    return static_cast<float>(x);
}

} // namespace vintrell::fakedata::detail
