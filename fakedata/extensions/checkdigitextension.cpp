/*
 * Computes, appends and verifies Luhn check digits. The list overload of CheckDigit holds the
 * arithmetic; the append and verify methods go through it, and text is turned into numbers by
 * ToDigitList first. The class keeps no changing state, so calls may come in any order.
 */
#include "fakedata/extensions/checkdigitextension.h"

#include "fakedata/errors.h"

namespace vintrell::fakedata {

int CheckDigitExtension::CheckDigit(const std::vector<int> &digits)
{
    // The rightmost digit must be doubled, and its index, size - 1, differs in parity from size,
    // so indexes that match the parity stay undoubled. For 7992739871 the undoubled digits give 39
    // and the doubled ones 28; 9 * 67 = 603 leaves check digit 3.
    const std::size_t parity = digits.size() % 2;
    long long sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int digit = digits[i];
        if (i % 2 == parity) {
            sum += digit;
        } else {
            if (digit < 0 || digit >= static_cast<int>(Results.size()))
                throw ArgumentOutOfRangeError(QStringLiteral("digits"),
                                              QStringLiteral("Index was out of range. Must be non-negative and "
                                                             "less than the size of the collection."),
                                              QString::number(digit));
            sum += Results[static_cast<std::size_t>(digit)];
        }
    }
    // (9 * sum) mod 10 taken as a non-negative remainder even when an undoubled "digit" was
    // negative (a character below '0' in a text).
    const long long check = (9 * sum) % 10;
    return static_cast<int>(check < 0 ? check + 10 : check);
}

QString CheckDigitExtension::CheckDigit(const QString &digits)
{
    return QString::number(CheckDigit(ToDigitList(digits)));
}

std::vector<int> CheckDigitExtension::AppendCheckDigit(std::vector<int> digits)
{
    const int check = CheckDigit(digits);
    digits.push_back(check);
    return digits;
}

QString CheckDigitExtension::AppendCheckDigit(const QString &digits)
{
    return digits + CheckDigit(digits);
}

bool CheckDigitExtension::HasValidCheckDigit(const std::vector<int> &digits)
{
    if (digits.empty())
        throw core::ArgumentError(QStringLiteral("digits"),
                                  QStringLiteral("There is no check digit in an empty list of digits."));
    // A single digit leaves an empty body, whose check digit is 0, so of the one-digit lists only
    // {0} passes.
    const std::vector<int> body(digits.begin(), digits.end() - 1);
    return digits.back() == CheckDigit(body);
}

bool CheckDigitExtension::HasValidCheckDigit(const QString &digits)
{
    return HasValidCheckDigit(ToDigitList(digits));
}

std::vector<int> CheckDigitExtension::ToDigitList(const QString &digits)
{
    std::vector<int> list;
    list.reserve(static_cast<std::size_t>(digits.size()));
    for (const QChar c : digits)
        list.push_back(static_cast<int>(c.unicode()) - '0');
    return list;
}

} // namespace vintrell::fakedata
