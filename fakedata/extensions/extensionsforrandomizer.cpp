/*
 * Draws decimals and normally distributed numbers from a Randomizer. The normal draws share one
 * path: a uniform double goes through the inverse distribution function, then is scaled and
 * shifted. The integer, float and decimal forms convert that result, so from the same randomizer
 * state they start from the same value.
 */
#include "fakedata/extensions/extensionsforrandomizer.h"

#include "fakedata/detail/checkedconvert.h"

#include <climits>
#include <cmath>

namespace vintrell::fakedata {

core::Decimal ExtensionsForRandomizer::Decimal2(Randomizer &randomizer, const core::Decimal &min,
                                                const core::Decimal &max)
{
    // The cast maps the signed range one to one onto 32 unsigned bits, for example -1 to
    // 0xFFFFFFFF, so each draw fills one word of the coefficient.
    const auto lo = static_cast<std::uint32_t>(randomizer.Number(INT_MIN, INT_MAX));
    const auto mid = static_cast<std::uint32_t>(randomizer.Number(INT_MIN, INT_MAX));
    const auto hi = static_cast<std::uint32_t>(randomizer.Number(INT_MIN, INT_MAX));
    const core::Decimal r = core::Decimal::FromParts(lo, mid, hi, false, 28);
    // This is the largest coefficient at the same scale as r, so r / d runs from 0 to 1.
    const core::Decimal d = core::Decimal::FromParts(UINT32_MAX, UINT32_MAX, UINT32_MAX, false, 28);
    // Multiplying comes first, and r can reach about 7.9, so the product needs that much room
    // above max - min before the division brings it back.
    return ((max - min) * r) / d + min;
}

double ExtensionsForRandomizer::InverseNCD(double p)
{
    const auto &a = AcklamsCoefficientA;
    const auto &b = AcklamsCoefficientB;
    const auto &c = AcklamsCoefficientC;
    const auto &d = AcklamsCoefficientD;
    if (p < AcklamsLowBreakPoint) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
               / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // The upper tail mirrors the lower one: 1 - p goes through the same coefficients and the sign
    // is turned.
    if (p > AcklamsHighBreakPoint) {
        const double q = std::sqrt(-2 * std::log(1 - p));
        return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
               / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // The middle part is odd around 0.5. There q is 0 and so is the result, which makes a Gaussian
    // draw equal the mean.
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
           / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

double ExtensionsForRandomizer::GaussianDouble(Randomizer &randomizer, double mean, double standardDeviation)
{
    return InverseNCD(randomizer.Double(0.0, 1.0)) * standardDeviation + mean;
}

int ExtensionsForRandomizer::GaussianInt(Randomizer &randomizer, double mean, double standardDeviation)
{
    return detail::toInt32Checked(GaussianDouble(randomizer, mean, standardDeviation));
}

float ExtensionsForRandomizer::GaussianFloat(Randomizer &randomizer, double mean, double standardDeviation)
{
    return detail::narrowToFloat(GaussianDouble(randomizer, mean, standardDeviation));
}

core::Decimal ExtensionsForRandomizer::GaussianDecimal(Randomizer &randomizer, double mean, double standardDeviation)
{
    return core::Decimal::FromDouble(GaussianDouble(randomizer, mean, standardDeviation));
}

} // namespace vintrell::fakedata
