/*
 * Builds a 16-character tax code from a name, a birthday and a sex flag. Generate joins the two
 * squeezed names and the date parts, derives a place code from the last name's initial and the
 * birthday's ticks, then hands the 15 characters to the checksum, which looks each one up through
 * OddValue or EvenValue. Nothing is random or stored, so equal arguments give equal codes.
 */
#include "fakedata/extensions/codicefiscalegenerator.h"

#include "fakedata/datasets/finance.h"
#include "fakedata/extensions/detail/identifiertext.h"

#include <cstdlib>

namespace vintrell::fakedata::extensions::italy {

namespace {

bool isVowel(QChar c)
{
    return c == u'A' || c == u'E' || c == u'I' || c == u'O' || c == u'U';
}

[[noreturn]] void notInTable(QChar c)
{
    throw KeyNotFoundError(QStringLiteral("The given key '%1' was not present in the dictionary.").arg(c));
}

} // namespace

int CodiceFiscaleGenerator::EvenValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'Z')
        return c.unicode() - u'A';
    notInTable(c);
}

int CodiceFiscaleGenerator::OddValue(QChar c)
{
    // 0..9 share the values of A..J.
    static constexpr int letters[26]{1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                     20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    if (c >= u'0' && c <= u'9')
        return letters[c.unicode() - u'0'];
    if (c >= u'A' && c <= u'Z')
        return letters[c.unicode() - u'A'];
    notInTable(c);
}

QString CodiceFiscaleGenerator::GetFiscalCodeSqueezedName(const QString &name, bool isFirstName)
{
    QString consonants;
    QString vowels;
    for (const QChar raw : name) {
        const QChar c = raw.toUpper();
        if (c < u'A' || c > u'Z')
            continue;
        (isVowel(c) ? vowels : consonants) += c;
    }
    // Removing index 1 skips the second consonant: Gianfranco has G, N, F, R, N, C and yields GFR.
    if (isFirstName && consonants.size() >= 4)
        consonants.remove(1, 1);
    // Vowels only fill the places the consonants leave open, and X fills the rest: Fo becomes FOX.
    QString result = (consonants + vowels).left(3);
    while (result.size() < 3)
        result += u'X';
    return result;
}

QChar CodiceFiscaleGenerator::ComputeChecksumCodiceFiscale(const QString &fifteen, bool validChecksum)
{
    int sum = 0;
    // Index i counts from 0, so an even i is an odd position in the 1-based scheme and takes
    // OddValue.
    for (qsizetype i = 0; i < 15 && i < fifteen.size(); ++i)
        sum += i % 2 == 0 ? OddValue(fifteen[i]) : EvenValue(fifteen[i]);
    // Shifting the sum by one always gives a different letter, with Z wrapping round to A.
    if (!validChecksum)
        ++sum;
    return QChar(u'A' + sum % 26);
}

QString CodiceFiscaleGenerator::Generate(const QString &lastName, const QString &firstName,
                                         const core::DateTime &birthday, bool male, bool validChecksum)
{
    QString code = GetFiscalCodeSqueezedName(lastName, false) + GetFiscalCodeSqueezedName(firstName, true);
    code += detail::TwoDigits(birthday.Year() % 100);
    code += QChar(monthChars[static_cast<std::size_t>(birthday.Month() - 1)]);
    code += detail::TwoDigits(birthday.Day() + (male ? 0 : 40));

    // Must come before lastName[0] is read below; the squeezed name alone would turn an empty name
    // into XXX.
    if (lastName.isEmpty())
        throw core::ArgumentError(QStringLiteral("lastName"), QStringLiteral("The last name must not be empty."));
    const auto ticks = static_cast<std::uint64_t>(birthday.Ticks());
    // Folds the 64-bit tick count into 32 bits by XOR; the mask leaves out its top two bits.
    const auto low = static_cast<std::uint32_t>(ticks);
    const auto next = static_cast<std::uint32_t>((ticks >> 32) & 0x3FFFFFFFu);
    const auto hash = static_cast<std::int32_t>(low ^ next);
    // Widened before the absolute value: the most negative hash has no 32-bit absolute value.
    const std::int64_t place = std::llabs(static_cast<std::int64_t>(hash)) % 1000;
    code += lastName[0].toUpper();
    code += detail::Padded(place, 3);

    return code + ComputeChecksumCodiceFiscale(code, validChecksum);
}

} // namespace vintrell::fakedata::extensions::italy
