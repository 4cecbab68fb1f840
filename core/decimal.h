#pragma once

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace vintrell::core {

/// How a value halfway between (or anywhere between) two results is rounded.
enum class MidpointRounding {
    ToEven,            ///< half to the even neighbour ("banker's" rounding)
    AwayFromZero,      ///< half away from zero
    ToZero,            ///< truncate
    ToNegativeInfinity,///< floor
    ToPositiveInfinity ///< ceiling
};

/// An exact base-ten number: a sign, a 96-bit unsigned integer and a scale 0..28, the value being
/// integer / 10^scale. The scale is part of the value's text: 1.50 keeps two decimals, though it
/// compares equal to 1.5. A zero never carries a sign.
///
/// Arithmetic is exact whenever the exact result fits in 96 bits at a scale of at most 28; an
/// inexact result keeps as many decimals as fit (up to 28) and rounds half to even. A result
/// that does not fit even as a whole number throws OverflowError; never undefined behaviour.
class Decimal
{
public:
    static constexpr int MaxScale = 28;

    /// Zero.
    constexpr Decimal() = default;
    Decimal(int value) : Decimal(static_cast<long long>(value)) {}
    Decimal(unsigned value) : Decimal(static_cast<unsigned long long>(value)) {}
    Decimal(long value) : Decimal(static_cast<long long>(value)) {}
    Decimal(unsigned long value) : Decimal(static_cast<unsigned long long>(value)) {}
    Decimal(long long value);
    Decimal(unsigned long long value);
    /// Same as FromDouble.
    explicit Decimal(double value);
    /// Same as FromFloat (7 digits, so 1.1f gives 1.1).
    explicit Decimal(float value);

    /// The double rounded to 15 significant digits (half to even, from its exact binary value),
    /// then to at most 28 decimals, without trailing zeros: 0.1 gives 0.1, 1e-28 gives
    /// 0.0000000000000000000000000001, -0.0 gives 0. Throws OverflowError for NaN, infinities and
    /// magnitudes beyond the 96-bit range.
    static Decimal FromDouble(double value);
    /// The same with 7 significant digits.
    static Decimal FromFloat(float value);

    /// From the raw parts: value = (hi·2^64 + mid·2^32 + lo) / 10^scale, negated when negative.
    /// Throws ArgumentError when the scale is outside 0..28.
    static Decimal FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool negative, int scale);

    /// Reads invariant text: optional white space, an optional sign, digits with an optional
    /// point, an optional exponent (e or E, optional sign, digits), optional white space. The
    /// scale is the text's: "1.50" has scale 2, "1.5e3" is 1500. More digits than fit are
    /// rounded half to even. Throws FormatError on a malformed text, OverflowError when the
    /// number is beyond the range.
    static Decimal Parse(QStringView text);
    /// As Parse, or nothing on any failure.
    static std::optional<Decimal> TryParse(QStringView text);

    static Decimal MaxValue();  ///< 79228162514264337593543950335
    static Decimal MinValue();  ///< -79228162514264337593543950335

    /// Raw parts, as FromParts takes them.
    std::uint32_t Lo() const noexcept { return std::uint32_t(m_low); }
    std::uint32_t Mid() const noexcept { return std::uint32_t(m_low >> 32); }
    std::uint32_t Hi() const noexcept { return m_hi; }
    /// The low 64 bits of the 96-bit integer.
    std::uint64_t Low64() const noexcept { return m_low; }
    int Scale() const noexcept { return m_scale; }
    bool IsNegative() const noexcept { return m_negative; }
    bool IsZero() const noexcept { return m_low == 0 && m_hi == 0; }
    /// -1, 0 or 1.
    int Sign() const noexcept { return IsZero() ? 0 : (m_negative ? -1 : 1); }

    /// Invariant text: "-" when negative, digits, and exactly Scale() decimals after a point
    /// ("1.50", "-0.125", "0.00", "3"); never an exponent or grouping.
    QString ToString() const;
    /// The same digits with the locale's decimal point and minus sign, no grouping (a general
    /// number format for texts a person reads).
    QString ToString(const QLocale &locale) const;

    /// Rounded to the given number of decimals (0..28); a value with no more decimals than that
    /// is returned unchanged (its scale stays). ArgumentError on decimals outside 0..28.
    static Decimal Round(const Decimal &value, int decimals = 0,
                         MidpointRounding mode = MidpointRounding::ToEven);
    static Decimal Round(const Decimal &value, MidpointRounding mode) { return Round(value, 0, mode); }
    static Decimal Truncate(const Decimal &value) { return Round(value, 0, MidpointRounding::ToZero); }
    static Decimal Floor(const Decimal &value) { return Round(value, 0, MidpointRounding::ToNegativeInfinity); }
    static Decimal Ceiling(const Decimal &value) { return Round(value, 0, MidpointRounding::ToPositiveInfinity); }

    /// The same value with exactly `scale` decimals (0..28): more decimals are added as zeros
    /// (OverflowError when the integer no longer fits in 96 bits), fewer are rounded with the
    /// mode. The default, half away from zero, is how SQL Server rounds a decimal into a column
    /// of smaller scale.
    Decimal Rescale(int scale, MidpointRounding mode = MidpointRounding::AwayFromZero) const;

    /// Toward zero to a whole number, then range-checked: OverflowError when it does not fit.
    std::int64_t ToInt64() const;
    std::int32_t ToInt32() const;
    /// The nearest double (correctly rounded); never fails.
    double ToDouble() const;

    Decimal operator-() const;
    Decimal operator+() const { return *this; }
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    /// DivideByZeroError when b is zero.
    friend Decimal operator/(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &other) { return *this = *this + other; }
    Decimal &operator-=(const Decimal &other) { return *this = *this - other; }
    Decimal &operator*=(const Decimal &other) { return *this = *this * other; }
    Decimal &operator/=(const Decimal &other) { return *this = *this / other; }

    /// Compares values, whatever the scales: 1.5 == 1.50.
    friend bool operator==(const Decimal &a, const Decimal &b) noexcept { return Compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) noexcept
    {
        return Compare(a, b) <=> 0;
    }
    static int Compare(const Decimal &a, const Decimal &b) noexcept;

    /// A hash equal for equal values (1.5 and 1.50 hash alike).
    std::size_t hash() const noexcept;

private:
    std::uint64_t m_low = 0;
    std::uint32_t m_hi = 0;
    std::uint8_t m_scale = 0;
    bool m_negative = false;

    friend struct DecimalAccess;
};

inline std::size_t qHash(const Decimal &value, std::size_t seed = 0) noexcept
{
    return value.hash() ^ seed;
}

} // namespace vintrell::core

template <>
struct std::hash<vintrell::core::Decimal>
{
    std::size_t operator()(const vintrell::core::Decimal &value) const noexcept { return value.hash(); }
};
