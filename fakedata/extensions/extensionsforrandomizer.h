#pragma once

#include "core/decimal.h"
#include "fakedata/randomizer.h"

#include <array>

namespace vintrell::fakedata {

/// Draws built on `Randomizer`: a decimal with the full 96-bit precision and draws from a normal
/// distribution. Each names the primitive draws it makes, so seeded results repeat.
class ExtensionsForRandomizer
{
public:
    /// A decimal spread over [min, max] with all 96 coefficient bits random: three
    /// `Number(int32 min, int32 max)` draws (lo, mid, hi). min > max gives values in [max, min].
    static core::Decimal Decimal2(Randomizer &randomizer, const core::Decimal &min = core::Decimal(0),
                                  const core::Decimal &max = core::Decimal(1));

    /// `InverseNCD(Double(0, 1)) * standardDeviation + mean`; NaN when the uniform draw is 0.
    static double GaussianDouble(Randomizer &randomizer, double mean, double standardDeviation);
    /// `GaussianDouble` rounded half to even; a value past the 32-bit range (or NaN) fails
    /// with an overflow error.
    static int GaussianInt(Randomizer &randomizer, double mean, double standardDeviation);
    /// `GaussianDouble` narrowed to single precision.
    static float GaussianFloat(Randomizer &randomizer, double mean, double standardDeviation);
    /// `GaussianDouble` as a decimal of 15 significant digits (NaN fails with an overflow error).
    static core::Decimal GaussianDecimal(Randomizer &randomizer, double mean, double standardDeviation);

    /// The inverse of the standard normal distribution function by Acklam's rational
    /// approximation with the coefficients below, without a refinement step.
    static double InverseNCD(double p);

    static constexpr std::array<double, 6> AcklamsCoefficientA{-39.69683, 220.946098, -275.92851,
                                                               138.357751, -30.664798, 2.506628};
    static constexpr std::array<double, 5> AcklamsCoefficientB{-54.476098, 161.585836, -155.698979,
                                                               66.801311, -13.280681};
    static constexpr std::array<double, 6> AcklamsCoefficientC{-0.007784894002, -0.32239645, -2.400758,
                                                               -2.549732, 4.374664, 2.938163};
    static constexpr std::array<double, 4> AcklamsCoefficientD{0.007784695709, 0.32246712, 2.445134, 3.754408};
    static constexpr double AcklamsLowBreakPoint = 0.02425;
    static constexpr double AcklamsHighBreakPoint = 0.97575;
};

} // namespace vintrell::fakedata
