#pragma once

// Decimal steps done in 128-bit integers where the decimal type would be exact anyway: no
// mantissa reaches 96 bits and no scale passes 28, so no step rounds. Each gives exactly the
// decimal (mantissa, scale and sign) that the decimal operators give, or nothing where it cannot
// promise that; the caller then takes the decimal road. A fill draws millions of these.

#include "core/decimal.h"

#include <cstdint>
#include <optional>

namespace vintrell::fakedata::detail {

/// A decimal as a signed 128-bit mantissa and a scale.
struct ExactDecimal
{
    __int128 mantissa = 0;
    int scale = 0;

    static ExactDecimal Of(const core::Decimal &value);
    /// The decimal, when the mantissa is below 2^96 and the scale at most 28.
    std::optional<core::Decimal> ToDecimal() const;
};

/// a + b, as `core::Decimal`'s operator+ gives it when the result is exact.
std::optional<ExactDecimal> ExactAdd(const ExactDecimal &a, const ExactDecimal &b);
/// a × b, as operator* gives it when the result is exact.
std::optional<ExactDecimal> ExactMultiply(const ExactDecimal &a, const ExactDecimal &b);
/// `core::Decimal::Round(value, decimals, ToEven)`.
ExactDecimal RoundToEven(const ExactDecimal &value, int decimals);

/// n / d and n % d when the quotient fits 64 bits (one hardware division where there is one);
/// false, with nothing set, when it does not or d is 0.
bool DivideWide(unsigned __int128 n, std::uint64_t d, std::uint64_t &quotient, std::uint64_t &remainder);

/// `value` divided by `unit` (a power of ten), the quotient rounded half to even: what the
/// decimal road's rounding to fewer decimals gives. The unit is positive.
__int128 DivideToEven(__int128 value, __int128 unit);

} // namespace vintrell::fakedata::detail
