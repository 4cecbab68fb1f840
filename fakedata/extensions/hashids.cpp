/*
 * Turns lists of non-negative 64-bit integers into short salted texts and back again. The
 * constructor divides one alphabet into characters that write numbers, separators that stand
 * between numbers, and guards that fence off padding. The public encode methods end in
 * GenerateHashFrom and the decode methods in GetNumbersFrom, which repeats the encoder's shuffles
 * in the same order and then encodes its result again to confirm it. A change to a shuffle or its
 * order must therefore be made in both directions, or decoding gives nothing.
 */
#include "fakedata/extensions/hashids.h"

#include "core/textutil.h"
#include "fakedata/errors.h"

#include <cmath>

namespace vintrell::fakedata {

namespace {

// True for an empty text as well, since the loop then finds no character to object to.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Keeps the first occurrence of each character and so the order of the text, which matters because
// a character's position is its digit value.
QString withoutDuplicates(const QString &text)
{
    QString unique;
    for (const QChar c : text) {
        if (!unique.contains(c))
            unique += c;
    }
    return unique;
}

/// Splits text at the characters of separators, dropping empty pieces.
QStringList splitAt(const QString &text, const QString &separators)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (separators.contains(c)) {
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

// Converting a double outside the 64-bit range is undefined in C++, so the limits are tested
// first. The upper test uses 2^63 because INT64_MAX itself has no exact double. NaN can arise in
// Unhash when a zero position meets a power that has overflowed to infinity.
std::int64_t saturatingToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    if (value < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

} // namespace

Hashids::Hashids() : Hashids(QString()) {}

Hashids::Hashids(const QString &salt, int minHashLength, const QString &alphabet, const QString &seps)
    : m_salt(salt), m_minHashLength(minHashLength)
{
    if (alphabet.isEmpty() || isBlank(alphabet))
        throw core::ArgumentError(QStringLiteral("alphabet"), QStringLiteral("The alphabet is missing."));
    m_alphabet = withoutDuplicates(alphabet);
    if (m_alphabet.size() < MIN_ALPHABET_LENGTH)
        throw core::ArgumentError(QStringLiteral("alphabet"),
                                  QStringLiteral("The alphabet must contain at least %1 unique characters.")
                                      .arg(MIN_ALPHABET_LENGTH));

    // Separators: those of seps found in the alphabet, taken out of it.
    for (const QChar c : seps) {
        if (m_alphabet.contains(c))
            m_seps += c;
    }
    // Removal waits until m_seps is collected, because the loop above tests against the full
    // alphabet.
    for (const QChar c : seps)
        m_alphabet.remove(c);
    m_seps = ConsistentShuffle(m_seps, m_salt);

    // The quotient is taken in whole numbers. The default settings leave 48 characters and 14
    // separators, so 48 / 14 gives 3 and the split stays as it is.
    if (m_seps.isEmpty() || static_cast<double>(m_alphabet.size() / m_seps.size()) > SEP_DIV) {
        // Without separators, a 16-character alphabet gives ceil(16 / 3.5) = 5, so five characters
        // move from its front to m_seps and eleven stay.
        qsizetype n = static_cast<qsizetype>(std::ceil(static_cast<double>(m_alphabet.size()) / SEP_DIV));
        if (n == 1)
            n = 2;
        if (n > m_seps.size()) {
            const qsizetype diff = qMin(n - m_seps.size(), m_alphabet.size());
            m_seps += m_alphabet.left(diff);
            m_alphabet.remove(0, diff);
        } else {
            m_seps.truncate(n);
        }
    }
    m_alphabet = ConsistentShuffle(m_alphabet, m_salt);

    // Rounding up gives at least one guard while any character is left; the default 48 give 4
    // guards and leave 44 characters.
    const qsizetype guardCount = static_cast<qsizetype>(std::ceil(static_cast<double>(m_alphabet.size()) / GUARD_DIV));
    // With one or two characters left, the guard comes out of the separators so that the alphabet
    // does not shrink further.
    if (m_alphabet.size() < 3) {
        m_guards = m_seps.left(guardCount);
        m_seps.remove(0, m_guards.size());
    } else {
        m_guards = m_alphabet.left(guardCount);
        m_alphabet.remove(0, m_guards.size());
    }
}

// Walks from the last character to the second, swapping each with an earlier one chosen from the
// salt's character codes, their running sum p and the salt position v. Only swaps take place, so
// the set of characters is unchanged. For "abc" and salt "a" (code 97) the steps give "cba" and
// then "bca".
QString Hashids::ConsistentShuffle(QString alphabet, const QString &salt)
{
    if (salt.isEmpty() || isBlank(salt))
        return alphabet;
    qsizetype v = 0;
    std::int64_t p = 0;
    for (qsizetype i = alphabet.size() - 1; i > 0; --i) {
        v %= salt.size();
        const std::int64_t n = salt[v].unicode();
        const qsizetype j = static_cast<qsizetype>((p + v + 2 * n) % i);
        const QChar swap = alphabet[i];
        alphabet[i] = alphabet[j];
        alphabet[j] = swap;
        ++v;
        p += n;
    }
    return alphabet;
}

// Writes the number in a base equal to the alphabet's length, most significant character first.
// With "abc", 5 becomes "bc" (1 * 3 + 2). The do loop makes zero one character instead of an empty
// text, which the decoder could not see.
QString Hashids::Hash(std::int64_t number, const QString &alphabet)
{
    const std::int64_t length = alphabet.size();
    QString hash;
    do {
        hash.prepend(alphabet[static_cast<qsizetype>(number % length)]);
        number /= length;
    } while (number > 0);
    return hash;
}

std::int64_t Hashids::Unhash(const QString &input, const QString &alphabet)
{
    // Each term in double precision, saturated to 64 bits; the sum wraps like unchecked integer
    // arithmetic, and the caller's re-encoding check rejects any result that did not round-trip.
    const double length = static_cast<double>(alphabet.size());
    std::uint64_t number = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        // A character missing from the alphabet has index -1 and gives a negative term instead of
        // an error.
        const double position = static_cast<double>(alphabet.indexOf(input[i]));
        double power = 1.0;
        for (qsizetype k = 0; k < input.size() - i - 1; ++k)
            power *= length;
        number += static_cast<std::uint64_t>(saturatingToInt64(position * power));
    }
    return static_cast<std::int64_t>(number);
}

QString Hashids::GenerateHashFrom(const std::vector<std::int64_t> &numbers) const
{
    if (numbers.empty())
        return QString();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] < 0)
            throw ArgumentOutOfRangeError(QStringLiteral("numbers"),
                                          QStringLiteral("Hashids encode only non-negative numbers."),
                                          QString::number(numbers[i]));
    }
    // The constructor accepts an alphabet made up almost wholly of separators, so the shortage is
    // reported here, before the remainders below would divide by zero.
    if (m_alphabet.isEmpty() || m_seps.isEmpty() || m_guards.isEmpty())
        throw core::ArgumentError(QStringLiteral("alphabet"),
                                  QStringLiteral("The alphabet has too few characters besides the separators."));

    QString alphabet = m_alphabet;
    std::int64_t numbersHash = 0;
    // The growing modulus makes the sum depend on the order of large numbers too; for 1, 2, 3 it
    // is simply 6.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbersHash += numbers[i] % static_cast<std::int64_t>(i + 100);

    // The lottery character opens the result and feeds every shuffle, so the decoder can read it
    // back and rebuild the same alphabets.
    const QChar lottery = alphabet[static_cast<qsizetype>(numbersHash % alphabet.size())];
    QString result(lottery);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::int64_t number = numbers[i];
        const QString buffer = QString(lottery) + m_salt + alphabet;
        // The shuffled alphabet carries over to the next number, so equal numbers in one list can
        // look different.
        alphabet = ConsistentShuffle(alphabet, buffer.left(alphabet.size()));
        const QString last = Hash(number, alphabet);
        result += last;
        if (i + 1 < numbers.size()) {
            // Only the local copy is reduced, after it has been written, to choose the separator.
            // None follows the last number.
            number %= static_cast<std::int64_t>(last[0].unicode()) + static_cast<std::int64_t>(i);
            result += m_seps[static_cast<qsizetype>(number % m_seps.size())];
        }
    }

    if (result.size() < m_minHashLength) {
        qsizetype guardIndex = static_cast<qsizetype>((numbersHash + result[0].unicode()) % m_guards.size());
        result.prepend(m_guards[guardIndex]);
        if (result.size() < m_minHashLength) {
            // Index 2 is the first character of the first number, now that a guard stands before
            // the lottery character.
            guardIndex = static_cast<qsizetype>((numbersHash + result[2].unicode()) % m_guards.size());
            result += m_guards[guardIndex];
        }
    }

    const qsizetype half = alphabet.size() / 2;
    // Each pass wraps the result in the two halves of the alphabet, then trims both ends to the
    // exact length. With 44 characters and a minimum of 10, a text of 4 grows to 48 and loses 19
    // on each side.
    while (result.size() < m_minHashLength) {
        alphabet = ConsistentShuffle(alphabet, alphabet);
        result = alphabet.mid(half) + result + alphabet.left(half);
        const qsizetype excess = result.size() - m_minHashLength;
        if (excess > 0)
            result = result.mid(excess / 2, m_minHashLength);
    }
    return result;
}

std::vector<std::int64_t> Hashids::GetNumbersFrom(const QString &hash) const
{
    std::vector<std::int64_t> result;
    if (hash.isEmpty() || isBlank(hash))
        return result;

    const QStringList pieces = splitAt(hash, m_guards + u' ');
    if (pieces.isEmpty())
        throw ArgumentOutOfRangeError(QStringLiteral("hash"),
                                      QStringLiteral("The hash holds nothing but guard characters."), hash);
    // Padding on both sides gives three pieces and padding on the left alone gives two, with the
    // numbers second. Guards without padding leave one piece, because empty ones are dropped.
    const QString breakdown = pieces[pieces.size() == 2 || pieces.size() == 3 ? 1 : 0];

    const QChar lottery = breakdown[0];
    QString alphabet = m_alphabet;
    for (const QString &subHash : splitAt(breakdown.mid(1), m_seps + u' ')) {
        const QString buffer = QString(lottery) + m_salt + alphabet;
        alphabet = ConsistentShuffle(alphabet, buffer.left(alphabet.size()));
        result.push_back(Unhash(subHash, alphabet));
    }

    // Only this encoder's own output decodes: anything else (a number that came out negative
    // included) gives no numbers rather than wrong ones.
    for (const std::int64_t n : result) {
        if (n < 0)
            return {};
    }
    // A lone lottery character gives no numbers; their encoding is the empty text, which differs
    // from hash, so it is rejected too.
    if (GenerateHashFrom(result) != hash)
        return {};
    return result;
}

QString Hashids::Encode(const std::vector<int> &numbers) const
{
    return GenerateHashFrom(std::vector<std::int64_t>(numbers.begin(), numbers.end()));
}

QString Hashids::EncodeLong(const std::vector<std::int64_t> &numbers) const
{
    return GenerateHashFrom(numbers);
}

std::vector<int> Hashids::Decode(const QString &hash) const
{
    std::vector<int> numbers;
    // The low 32 bits are read as signed: 4294967301 comes back as 5, and 2147483648 as
    // -2147483648.
    for (const std::int64_t n : GetNumbersFrom(hash))
        numbers.push_back(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n))));
    return numbers;
}

std::vector<std::int64_t> Hashids::DecodeLong(const QString &hash) const
{
    return GetNumbersFrom(hash);
}

QString Hashids::EncodeHex(const QString &hex) const
{
    if (hex.isEmpty())
        return QString();
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return QString();
    }
    std::vector<std::int64_t> numbers;
    // Twelve digits and the leading 1 need at most 49 bits, so each piece fits a 64-bit integer.
    // The 1 keeps leading zeros: "00ab" is encoded as hexadecimal 100ab.
    for (qsizetype i = 0; i < hex.size(); i += 12)
        numbers.push_back((QStringLiteral("1") + hex.mid(i, 12)).toLongLong(nullptr, 16));
    return GenerateHashFrom(numbers);
}

// Drops the first digit of each number, which is the 1 added by EncodeHex, so 100AB gives "00AB".
// A hash from Encode loses a real digit here.
QString Hashids::DecodeHex(const QString &hash) const
{
    QString hex;
    for (const std::int64_t n : GetNumbersFrom(hash))
        hex += core::ToUpperInvariant(QString::number(n, 16)).mid(1);
    return hex;
}

} // namespace vintrell::fakedata
