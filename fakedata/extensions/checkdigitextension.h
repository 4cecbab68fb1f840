#pragma once

#include <QtCore/QString>

#include <array>
#include <vector>

namespace vintrell::fakedata {

/// Luhn (mod 10) check digits over a list of decimal digits or a text of digits, as card
/// numbers and many national identifiers carry them.
class CheckDigitExtension
{
public:
    /// The Luhn value of a doubled digit, indexed by the digit.
    static constexpr std::array<int, 10> Results{0, 2, 4, 6, 8, 1, 3, 5, 7, 9};

    /// The check digit (0 to 9) to append to digits; the rightmost digit is doubled. A value
    /// outside 0..9 at a doubled position is an out-of-range error.
    static int CheckDigit(const std::vector<int> &digits);
    /// The check digit of a text of digits, as a one-character text.
    static QString CheckDigit(const QString &digits);

    /// digits with its check digit appended.
    static std::vector<int> AppendCheckDigit(std::vector<int> digits);
    /// digits with its check digit appended.
    static QString AppendCheckDigit(const QString &digits);

    /// Whether the last digit is the check digit of the others; an empty list is an argument
    /// error (there is no last digit).
    static bool HasValidCheckDigit(const std::vector<int> &digits);
    static bool HasValidCheckDigit(const QString &digits);

    /// Each character c as the number c - '0' (meaningless for characters other than digits).
    static std::vector<int> ToDigitList(const QString &digits);
};

} // namespace vintrell::fakedata
