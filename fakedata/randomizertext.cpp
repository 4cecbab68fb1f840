// The text draws of Randomizer: characters, strings, hexadecimal and alphanumeric texts.
#include "fakedata/randomizer.h"

#include "fakedata/database.h"
#include "fakedata/safeunicoderanges.h"

namespace vintrell::fakedata {

namespace {

void requireCount(int count, const char *what)
{
    // Callers check before they reserve or loop, since a negative count would otherwise run the
    // loop zero times and pass as an empty result. Zero is accepted and draws no characters.
    if (count < 0)
        throw ArgumentOutOfRangeError(QStringLiteral("length"),
                                      QStringLiteral("The %1 %2 is negative.").arg(QLatin1String(what)).arg(count),
                                      QString::number(count));
}

} // namespace

QChar Randomizer::Char(QChar min, QChar max)
{
    // Both ends are UTF-16 units and the result lies between them, so it fits char16_t and the
    // cast loses nothing.
    return QChar(static_cast<char16_t>(Number(min.unicode(), max.unicode())));
}

QList<QChar> Randomizer::Chars(QChar min, QChar max, int count)
{
    requireCount(count, "character count");
    QList<QChar> chars;
    chars.reserve(count);
    for (int i = 0; i < count; ++i)
        chars.append(Char(min, max));
    return chars;
}

QString Randomizer::String(std::optional<int> length, QChar minChar, QChar maxChar)
{
    // The length is drawn before any character; swapping that order would change the text a seed
    // gives.
    const int n = length ? *length : Number(40, 80);
    requireCount(n, "length");
    QString text;
    text.reserve(n);
    for (int i = 0; i < n; ++i)
        text.append(Char(minChar, maxChar));
    return text;
}

QString Randomizer::String(int minLength, int maxLength, QChar minChar, QChar maxChar)
{
    return String(std::optional<int>(Number(minLength, maxLength)), minChar, maxChar);
}

QString Randomizer::String2(int length, const QString &chars)
{
    requireCount(length, "length");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        // For an empty set this is Number(0, -1), which gives 0, so the check below catches it
        // after one draw. With length 0 the loop never runs and an empty set goes unnoticed.
        const int index = Number(0, static_cast<int>(chars.size()) - 1);
        if (index >= chars.size())
            throw core::ArgumentError(QStringLiteral("chars"),
                                      QStringLiteral("The character set is empty. There are no characters to choose from."));
        text.append(chars[index]);
    }
    return text;
}

QString Randomizer::String2(int minLength, int maxLength, const QString &chars)
{
    return String2(Number(minLength, maxLength), chars);
}

QString Randomizer::Utf16String(int minLength, int maxLength, bool excludeSurrogates)
{
    // Equal limits skip the length draw, unlike in String and String2.
    const int length = minLength == maxLength ? maxLength : Number(minLength, maxLength);
    requireCount(length, "length");
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        // The coin is drawn only when a pair is allowed and still fits.
        const bool pairFits = !excludeSurrogates && length - text.size() >= 2;
        // With length 3, a pair chosen first leaves one unit, so the last character must come from
        // the basic ranges without a coin.
        if (pairFits && Number(0, 1) == 0) {
            const char16_t *range = ArrayElement(SafeUnicodeRanges::SurrogatePairs);
            const char16_t high = range[0];
            // The high unit is fixed by the chosen entry and only the low one is drawn, between
            // the units at positions 1 and 4.
            const std::uint16_t low = UShort(range[1], range[4]);
            text.append(QChar(high));
            text.append(QChar(low));
        } else {
            const char16_t *range = ArrayElement(SafeUnicodeRanges::Basic);
            text.append(QChar(UShort(range[0], range[2])));
        }
    }
    return text;
}

QString Randomizer::Hash(int length, bool upperCase)
{
    // Both sets hold 16 characters, so the case changes the letters but not the draws.
    return String2(length, upperCase ? QStringLiteral("0123456789ABCDEF") : QStringLiteral("0123456789abcdef"));
}

QString Randomizer::AlphaNumeric(int length)
{
    requireCount(length, "length");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(QChar(ArrayElement(AlphaChars)));
    return text;
}

QString Randomizer::Hexadecimal(int length, const QString &prefix)
{
    requireCount(length, "length");
    // The prefix does not count towards length: length 2 with "0x" gives four characters.
    QString text = prefix;
    text.reserve(prefix.size() + length);
    for (int i = 0; i < length; ++i)
        text.append(QChar(ArrayElement(HexChars)));
    return text;
}

QString Randomizer::ClampString(QString str, std::optional<int> min, std::optional<int> max)
{
    if (max && str.size() > *max) {
        // A negative max is below any text size, so it always gets here, even for an empty text.
        if (*max < 0)
            throw ArgumentOutOfRangeError(QStringLiteral("max"),
                                          QStringLiteral("The maximum length %1 is negative.").arg(*max),
                                          QString::number(*max));
        // Trimming can leave fewer than max characters: "ab cd" cut to 3 is "ab " and becomes
        // "ab".
        str = str.left(*max).trimmed();
    }
    // Only the padding goes through Replace, so mask symbols already in str stay as they are.
    // Padding comes last, so a min of 5 beats a max of 3.
    if (min && str.size() < *min)
        return str + Replace(QString(*min - str.size(), u'?'));
    return str;
}

core::Guid Randomizer::Guid()
{
    return core::Guid::FromBytes(Bytes(16));
}

core::Guid Randomizer::Uuid()
{
    return Guid();
}

QString Randomizer::RandomLocale()
{
    return ArrayElement(Database::GetAllLocales());
}

} // namespace vintrell::fakedata
