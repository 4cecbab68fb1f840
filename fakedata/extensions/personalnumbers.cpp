/*
 * Builds random identity numbers, country by country, from a given Randomizer. The typical path is
 * to lay out birth date and gender as digits, fill the remaining places with draws, and derive the
 * check digits from the finished text. Some schemes allow no check value of 10, so their
 * generators draw again until the result fits. Nothing is stored between calls, but each draw
 * advances the randomizer, so reordering draws changes the output for a given random sequence.
 */
#include "fakedata/extensions/personalnumbers.h"

#include "fakedata/errors.h"
#include "fakedata/extensions/detail/identifiertext.h"
#include "fakedata/extensions/taxnumbergenerator.h"
#include "fakedata/randomizer.h"

#include <cstdlib>

namespace vintrell::fakedata::extensions {

using detail::DigitsOf;
using detail::DigitText;
using detail::Padded;
using detail::TwoDigits;

namespace {

// Drops the century, so callers must express it elsewhere: Romania in the leading digit, Belgium
// in the check number.
QString yyMMdd(const core::DateTime &date)
{
    return TwoDigits(date.Year() % 100) + TwoDigits(date.Month()) + TwoDigits(date.Day());
}

// Loses the century as well. Norway and Denmark recover it through the range of the individual
// number, Finland through the sign after the date.
QString ddMMyy(const core::DateTime &date)
{
    return TwoDigits(date.Day()) + TwoDigits(date.Month()) + TwoDigits(date.Year() % 100);
}

// Reads only the first count characters. The text must have at least that many, all decimal
// digits, because digitValue gives -1 for anything else.
int weightedSum(const QString &digits, const int *weights, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digits[i].digitValue() * weights[i];
    return sum;
}

} // namespace

QString unitedstates::GenerateSsn(Randomizer &random)
{
    int area = random.Number(1, 898);
    // 666 is never issued as an area number, so that draw moves to its neighbour.
    if (area == 666)
        area = 667;
    const int group = random.Number(1, 99);
    const int serial = random.Number(1, 9999);
    return Padded(area, 3) + u'-' + Padded(group, 2) + u'-' + Padded(serial, 4);
}

// Odd stands for male and even for female. The error is reached only by a value outside the two
// enumerators.
int sweden::GetGenderNumber(Randomizer &random, Gender gender)
{
    switch (gender) {
    case Gender::Male:
        return random.Odd(1, 9);
    case Gender::Female:
        return random.Even(1, 9);
    }
    throw ArgumentOutOfRangeError(QStringLiteral("gender"), QStringLiteral("Gender not handled."));
}

// Doubling starts at the first digit, which is right for the nine digits passed here because the
// check digit will follow them. For "900101123" the terms add up to 21, so the check digit is 9.
// The outer remainder turns 10 into 0 when the sum is already a multiple of 10.
int sweden::GetLuhn(const QString &digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int product = digits[i].digitValue() * (i % 2 == 0 ? 2 : 1);
        if (product > 9)
            product -= 9;
        sum += product;
    }
    return (10 - sum % 10) % 10;
}

QString sweden::GenerateIndividualNumber(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth,
                                         int dayOffset)
{
    const int genderNumber = GetGenderNumber(random, gender);
    // The two places before the gender digit come from the birth time's milliseconds, not from a
    // draw: 437 gives 43. For one birth date and gender, only the gender digit and the check digit
    // can vary.
    const int hundredths = dateOfBirth.Millisecond() / 10;
    const QString base = Padded(dateOfBirth.Year(), 4) + TwoDigits(dateOfBirth.Month())
                         + TwoDigits(dateOfBirth.Day() + dayOffset) + TwoDigits(hundredths)
                         + QString::number(genderNumber);
    // The base starts with a four-digit year, and the check digit is worked out without its first
    // two digits.
    return base + QString::number(GetLuhn(base.mid(2)));
}

// The remainder 10 would need two digits and is written as 1.
int romania::GenerateChecksum(const QString &twelveDigits)
{
    static constexpr int weights[12]{2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
    const int r = weightedSum(twelveDigits, weights, 12) % 11;
    return r == 10 ? 1 : r;
}

QString romania::GenerateCnp(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth)
{
    // The county is drawn before the year is tested, so a call that fails on the year has still
    // used up a draw.
    const auto county = random.Enum<RomanianBirthCounty>();
    const int year = dateOfBirth.Year();
    const bool female = gender == Gender::Female;
    // The first digit joins century and gender: a woman born in 1985 gets 2, a man born in 2001
    // gets 5.
    int s = 0;
    if (year >= 1800 && year <= 1899)
        s = female ? 4 : 3;
    else if (year >= 1900 && year <= 1999)
        s = female ? 2 : 1;
    else if (year >= 2000 && year <= 2099)
        s = female ? 6 : 5;
    else
        throw ArgumentOutOfRangeError(QStringLiteral("Year"),
                                      QStringLiteral("The year of birth must be between 1800 and 2099."),
                                      QString::number(year));
    const int n = random.Number(1, 999);
    // One digit, six for the date, two for the county and three for the serial make the twelve
    // that GenerateChecksum reads.
    const QString body = QString::number(s) + yyMMdd(dateOfBirth) + Padded(static_cast<int>(county), 2) + Padded(n, 3);
    return body + QString::number(GenerateChecksum(body));
}

QString portugal::GenerateNif(Randomizer &random)
{
    // The first digit must come from the permitted list; seven free digits follow, and Create
    // turns the eight into the final text.
    std::vector<int> digits{random.ArrayElement(TaxNumberGenerator::NifIdentify)};
    const std::vector<int> rest = random.Digits(7, 0, 9);
    digits.insert(digits.end(), rest.begin(), rest.end());
    return TaxNumberGenerator::Create(digits);
}

QString poland::GeneratePesel(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth)
{
    const int year = dateOfBirth.Year();
    if (year < 1800)
        throw ArgumentOutOfRangeError(QStringLiteral("dateOfBirth"), QStringLiteral("PESEL for the year below 1800 is invalid."));
    if (year >= 2300)
        throw ArgumentOutOfRangeError(QStringLiteral("dateOfBirth"), QStringLiteral("PESEL for year above 2300 is invalid."));
    // The century is hidden in the month: 80 is added for the 1800s, nothing for the 1900s, then
    // 20, 40 and 60 for the next three centuries. March 2005 becomes 23. The limits on the year
    // keep the sum within two digits.
    int monthOffset = 0;
    if (year < 1900)
        monthOffset = 80;
    else if (year >= 2000)
        monthOffset = 20 * ((year - 2000) / 100 + 1);
    QString text = TwoDigits(year % 100) + TwoDigits(dateOfBirth.Month() + monthOffset) + TwoDigits(dateOfBirth.Day());
    for (int i = 0; i < 3; ++i)
        text += QString::number(random.Number(0, 9));
    // The tenth digit carries the gender, so it has to be in place before the weighted sum over
    // ten digits.
    text += QString::number(gender == Gender::Female ? random.Even(0, 9) : random.Odd(0, 9));
    const int sum = weightedSum(text, PeselWeights.data(), 10);
    return text + QString::number((10 - sum % 10) % 10);
}

// The range of the three digits tells the century and their parity the gender. The first and last
// ranges both start at 500, yet stay distinct because the two-digit years 54 to 99 and 00 to 39 do
// not overlap.
QString norway::GenerateIndividualNumber(Randomizer &random, Gender gender, int year)
{
    int lo = 0;
    int hi = 0;
    if (year >= 1854 && year <= 1899) {
        lo = 500;
        hi = 749;
    } else if (year >= 1900 && year <= 1999) {
        lo = 0;
        hi = 499;
    } else if (year >= 2000 && year <= 2039) {
        lo = 500;
        hi = 999;
    } else {
        throw ArgumentOutOfRangeError(QStringLiteral("year"), QStringLiteral("year must be between 1854 and 2039."),
                                      QString::number(year));
    }
    return Padded(gender == Gender::Female ? random.Even(lo, hi) : random.Odd(lo, hi), 3);
}

// Both digits are 11 minus a remainder, with 0 kept as 0, so a remainder of 1 gives 10, which the
// caller must refuse. The second sum includes the first check digit with weight 2, so the order of
// the two steps is fixed.
std::pair<int, int> norway::GenerateChecksum(const QString &date, const QString &individual)
{
    const QString nine = date + individual;
    static constexpr int w1[9]{3, 7, 6, 1, 8, 9, 4, 5, 2};
    static constexpr int w2[9]{5, 4, 3, 2, 7, 6, 5, 4, 3};
    const int r1 = weightedSum(nine, w1, 9) % 11;
    const int k1 = r1 == 0 ? 0 : 11 - r1;
    const int r2 = (weightedSum(nine, w2, 9) + 2 * k1) % 11;
    const int k2 = r2 == 0 ? 0 : 11 - r2;
    return {k1, k2};
}

QString norway::GenerateFodselsnummer(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth)
{
    const QString date = ddMMyy(dateOfBirth);
    // A check value of 10 does not fit one digit, so a new individual number is drawn with the
    // same range and parity until both values fit.
    for (;;) {
        const QString individual = GenerateIndividualNumber(random, gender, dateOfBirth.Year());
        const auto [k1, k2] = GenerateChecksum(date, individual);
        if (k1 < 10 && k2 < 10)
            return date + individual + QString::number(k1) + QString::number(k2);
    }
}

QString iran::GenerateIranianNationalNumber(Randomizer &random)
{
    QString text;
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        const int d = random.Number(0, 9);
        // The weights fall from 10 to 2. If only the first digit is 1 and the rest are 0, the sum
        // is 10, the remainder 10 and the check digit 11 - 10 = 1.
        sum += d * (10 - i);
        text += QString::number(d);
    }
    const int r = sum % 11;
    return text + QString::number(r < 2 ? r : 11 - r);
}

QString finland::GenerateHenkilotunnus(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth)
{
    const int b = random.Number(2, 449);
    // Doubling b gives an even number for a woman and one more gives an odd number for a man, so 2
    // to 449 covers 4 to 899.
    const int individual = gender == Gender::Male ? 2 * b + 1 : 2 * b;
    const QString date = ddMMyy(dateOfBirth);
    static const QString checkChars = QStringLiteral("0123456789ABCDEFHJKLMNPRSTUVWXY");
    // Date and individual number are read as one integer. A leading zero of the day vanishes
    // without changing the remainder.
    const std::int64_t whole = date.toLongLong() * 1000 + individual;
    // There are 31 characters, one for each remainder. Some letters are left out, so 16 gives H
    // and not G.
    const QChar check = checkChars[static_cast<qsizetype>(whole % 31)];
    const int year = dateOfBirth.Year();
    // The sign carries the century that the date lacks: plus for the 1800s, minus for the 1900s
    // and A for any other year.
    const QChar sign = year >= 1800 && year <= 1899 ? u'+' : (year >= 1900 && year <= 1999 ? u'-' : u'A');
    return date + sign + Padded(individual, 3) + check;
}

// A remainder of 1 gives 10, which GenerateCpr discards by drawing again.
int denmark::GenerateChecksum(const QString &nineDigits)
{
    static constexpr int weights[9]{4, 3, 2, 7, 6, 5, 4, 3, 2};
    const int r = weightedSum(nineDigits, weights, 9) % 11;
    return r == 0 ? 0 : 11 - r;
}

QString denmark::GenerateCpr(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth, bool validChecksum,
                             bool includeDash)
{
    const int year = dateOfBirth.Year();
    struct Range
    {
        int first;
        int last;
        int lo;
        int hi;
    };
    // Birth years and the individual numbers (in thousands of the four-digit tail) they use.
    static constexpr Range ranges[]{{1858, 1899, 5000, 8999}, {1900, 1936, 0, 3999}, {1937, 1999, 0, 4999},
                                    {2000, 2036, 4000, 9999}, {2037, 2057, 5000, 9999}};
    const Range *range = nullptr;
    // The year spans do not overlap, so at most one range matches.
    for (const Range &r : ranges) {
        if (year >= r.first && year <= r.last)
            range = &r;
    }
    if (!range)
        throw ArgumentOutOfRangeError(QStringLiteral("year"), QStringLiteral("year must be between 1858 and 2057."),
                                      QString::number(year));
    const QString date = ddMMyy(dateOfBirth);
    QString tail;
    if (validChecksum) {
        for (;;) {
            // Only the first three digits of the tail are drawn, so the limits are divided by 10:
            // 4000 to 9999 becomes 400 to 999.
            const QString individual = Padded(random.Number(range->lo / 10, range->hi / 10), 3);
            const int k = GenerateChecksum(date + individual);
            const bool odd = k % 2 == 1;
            // The check digit is also the gender digit, odd for a man. It cannot be adjusted
            // afterwards, so a wrong parity means a new draw, as does 10, which is even and would
            // otherwise pass for a woman.
            if (k < 10 && odd == (gender == Gender::Male)) {
                tail = individual + QString::number(k);
                break;
            }
        }
    } else {
        // Without a checksum all four digits are drawn at once, and only range and parity are
        // respected.
        tail = Padded(gender == Gender::Female ? random.Even(range->lo, range->hi) : random.Odd(range->lo, range->hi), 4);
    }
    return date + (includeDash ? QStringLiteral("-") : QString()) + tail;
}

QString canada::GenerateSin(Randomizer &random)
{
    std::vector<int> digits = random.Digits(8, 0, 9);
    int total = 0;
    for (const int d : digits)
        total += d;
    // Brings the plain sum of all nine digits to a multiple of 10; a drawn sum of 37 gets 3.
    digits.push_back(total % 10 == 0 ? 0 : 10 - total % 10);
    // Each doubled position holds the digit whose doubling (less 9 above 9) is the drawn digit,
    // so the Luhn sum equals the plain sum above, a multiple of 10.
    static constexpr int mask[9]{1, 2, 1, 2, 1, 2, 1, 2, 1};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (mask[i] == 2)
            digits[i] = digits[i] % 2 == 0 ? digits[i] / 2 : (digits[i] + 9) / 2;
    }
    const QString text = DigitText(digits);
    return text.left(3) + u' ' + text.mid(3, 3) + u' ' + text.mid(6);
}

std::vector<int> brazil::GenerateCpfDigits(Randomizer &random)
{
    std::vector<int> digits = random.Digits(9, 0, 9);
    // Captures digits by reference, so the second call also sees the first check digit. The
    // weights then run from 11 to 2 over ten digits instead of 10 to 2 over nine, and the two
    // calls cannot be swapped.
    const auto check = [&digits](int firstWeight) {
        int sum = 0;
        for (std::size_t i = 0; i < digits.size(); ++i)
            sum += digits[i] * (firstWeight - static_cast<int>(i));
        const int r = sum % 11;
        return r < 2 ? 0 : 11 - r;
    };
    digits.push_back(check(10));
    digits.push_back(check(11));
    return digits;
}

QString brazil::FormatCpf(const std::vector<int> &digits, bool includeFormatSymbols)
{
    const QString text = DigitText(digits);
    // Text that is not eleven digits long is returned without symbols, since the fixed cuts would
    // not fit it.
    if (!includeFormatSymbols || text.size() != 11)
        return text;
    return text.left(3) + u'.' + text.mid(3, 3) + u'.' + text.mid(6, 3) + u'-' + text.mid(9);
}

int belgium::CalculateCheckNumber(const QString &base, const core::DateTime &dateOfBirth)
{
    std::int64_t n = base.toLongLong();
    // Adding two thousand million equals writing a 2 before the nine digits, which sets births
    // from 2000 on apart from those a century earlier.
    if (dateOfBirth.Year() >= 2000)
        n += 2000000000LL;
    // The result lies between 1 and 97: a remainder of 0 gives 97, never 0, so two digits are
    // enough.
    return static_cast<int>(97 - n % 97);
}

// Expects the eleven digits that GenerateNationalNumber builds and cuts at fixed places without
// testing the length.
QString belgium::FormatNationalNumber(const QString &digits)
{
    return digits.left(2) + u'.' + digits.mid(2, 2) + u'.' + digits.mid(4, 2) + u'-' + digits.mid(6, 3) + u'.'
           + digits.mid(9, 2);
}

QString belgium::GenerateNationalNumber(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth,
                                        bool includeFormatSymbols)
{
    const int sequence = gender == Gender::Female ? random.Even(2, 998) : random.Odd(1, 997);
    // The sequence number is padded so that the base always has nine digits; the check number is
    // worked out from these and not from the formatted text.
    const QString base = yyMMdd(dateOfBirth) + Padded(sequence, 3);
    const QString digits = base + TwoDigits(CalculateCheckNumber(base, dateOfBirth));
    return includeFormatSymbols ? FormatNationalNumber(digits) : digits;
}

} // namespace vintrell::fakedata::extensions
