#pragma once

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>
#include <cstdint>

namespace vintrell::core {

// Culture-independent text helpers. Every comparison here works on UTF-16 units, never on the
// user's locale, so that sort orders and keys are the same on every machine.

/// Compares by UTF-16 unit values: negative, zero or positive.
int CompareOrdinal(QStringView a, QStringView b) noexcept;

/// Upper-cases each UTF-16 unit with the invariant simple mapping, then compares by unit values.
/// So "a_b" sorts after "ab" ('_' is above 'B'), unlike Qt::CaseInsensitive, which folds to lower.
int CompareOrdinalIgnoreCase(QStringView a, QStringView b) noexcept;
bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b) noexcept;
inline bool LessOrdinalIgnoreCase(QStringView a, QStringView b) noexcept
{
    return CompareOrdinalIgnoreCase(a, b) < 0;
}
/// A hash that agrees with EqualsOrdinalIgnoreCase.
std::size_t HashOrdinalIgnoreCase(QStringView text, std::size_t seed = 0) noexcept;

/// Ordering and hashing objects for containers keyed ordinal-ignoring-case.
struct OrdinalIgnoreCaseLess
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return LessOrdinalIgnoreCase(a, b); }
};
struct OrdinalIgnoreCaseEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return EqualsOrdinalIgnoreCase(a, b); }
};
struct OrdinalIgnoreCaseHash
{
    using is_transparent = void;
    std::size_t operator()(QStringView text) const noexcept { return HashOrdinalIgnoreCase(text); }
};

/// Invariant simple case mapping of one UTF-16 unit (a lone surrogate is unchanged; the dotless
/// i, U+0131, has no invariant upper case and stays as it is).
char16_t ToUpperInvariant(char16_t unit) noexcept;
char16_t ToLowerInvariant(char16_t unit) noexcept;
/// Maps every UTF-16 unit on its own: the length never changes ("ß" stays "ß").
QString ToUpperInvariant(QStringView text);
QString ToLowerInvariant(QStringView text);

/// The shortest invariant text that reads back to the same double ("R"): plain digits when the
/// decimal exponent is from -5 (exclusive) up to the larger of 15 and the digit count
/// (exclusive), otherwise a mantissa, "E", a sign and at least two exponent digits ("1E+20",
/// "1E-05"). Zero is "0", negative zero "-0"; "NaN", "Infinity" and "-Infinity".
QString DoubleToRoundTrip(double value);
/// The same digits and layout with the locale's decimal point and minus sign.
QString DoubleToRoundTrip(double value, const QLocale &locale);
/// The shortest invariant text that reads back to the same float: as DoubleToRoundTrip, with
/// plain digits up to the larger of 7 and the digit count ("1234567", "1E+07", "0.1").
QString FloatToRoundTrip(float value);

/// A whole number with the locale's digit grouping and no decimals ("N0"): 1,234,567 in en-US,
/// 1.234.567 in de-DE.
QString FormatN0(std::int64_t value, const QLocale &locale);
/// The same with the invariant culture: "," every three digits, "-" for negatives.
QString FormatN0Invariant(std::int64_t value);

} // namespace vintrell::core
