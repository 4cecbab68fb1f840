/*
 * Compares, hashes and case-maps text one UTF-16 unit at a time, and writes numbers as text. The
 * case-insensitive comparison, equality and hash share the single-unit ToUpperInvariant, so a
 * change to that mapping changes sort order, equality and hash values together. The double and
 * float formatters feed one template, which takes the shortest digits from std::to_chars and
 * places the decimal point itself; the locale overload then swaps symbols in that finished text.
 */
#include "core/textutil.h"

#include <QtCore/QHashFunctions>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vintrell::core {

int CompareOrdinal(QStringView a, QStringView b) noexcept
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareOrdinalIgnoreCase(QStringView a, QStringView b) noexcept
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        const char16_t ux = ToUpperInvariant(x), uy = ToUpperInvariant(y);
        if (ux != uy)
            return ux < uy ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b) noexcept
{
    // The length check can come first because the mapping turns one unit into one unit, so texts
    // of different length are never equal.
    return a.size() == b.size() && CompareOrdinalIgnoreCase(a, b) == 0;
}

std::size_t HashOrdinalIgnoreCase(QStringView text, std::size_t seed) noexcept
{
    // Hash the upper-cased units in small blocks so that long keys need no allocation.
    char16_t block[64];
    std::size_t h = seed;
    // Each block's hash seeds the next. Equal texts have equal lengths, so they split at the same
    // places: 100 units go as 64 and 36. An empty text returns the seed.
    for (qsizetype start = 0; start < text.size(); start += 64) {
        const qsizetype n = std::min<qsizetype>(64, text.size() - start);
        for (qsizetype i = 0; i < n; ++i)
            block[i] = ToUpperInvariant(text[start + i].unicode());
        h = qHashBits(block, std::size_t(n) * sizeof(char16_t), h);
    }
    return h;
}

char16_t ToUpperInvariant(char16_t unit) noexcept
{
    if (unit < 0x80)
        return (unit >= 'a' && unit <= 'z') ? char16_t(unit - 32) : unit;
    // The dotless i upper-cases to I only under Turkish rules; the invariant mapping keeps it, so
    // "ı" stays apart from "i" and "I" in ordinal comparisons ignoring case.
    if (unit == 0x0131)
        return unit;
    return QChar::toUpper(unit);
}

char16_t ToLowerInvariant(char16_t unit) noexcept
{
    if (unit < 0x80)
        return (unit >= 'A' && unit <= 'Z') ? char16_t(unit + 32) : unit;
    return QChar::toLower(unit);
}

QString ToUpperInvariant(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = QChar(ToUpperInvariant(text[i].unicode()));
    return out;
}

QString ToLowerInvariant(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = QChar(ToLowerInvariant(text[i].unicode()));
    return out;
}

namespace {

// Lays out the shortest digits of a finite value: plain notation while the decimal exponent is
// above -5 and below the larger of `precision` and the digit count, otherwise scientific.
template <typename Float>
QString roundTripText(Float value, int precision)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // signbit also sees the sign of negative zero, which value < 0 would miss.
    const bool negative = std::signbit(value);
    if (value == 0)
        return negative ? QStringLiteral("-0") : QStringLiteral("0");

    // The shortest digits that read back come from to_chars in scientific form: d.ddde±x.
    char buf[64];
    // The argument keeps its own type: a float 0.1 gives the single digit 1, while widened to
    // double it would give 0.10000000149011612. The sign is dropped here and put back from
    // `negative`.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    // atoi accepts the sign, so "e+03" gives 3. For 1234.5 the digits are "12345", count is 5 and
    // scale is 4.
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const int count = int(digits.size());
    const int scale = exponent + 1; // digits before the decimal point

    std::string out;
    if (negative)
        out.push_back('-');
    // As a double, 1E+15 has scale 16, above 15, and goes scientific, while 1E+14 stays plain. At
    // the small end 0.0001 has scale -3 and stays plain; 0.00001 has -4 and does not.
    if (scale > std::max(count, precision) || scale < -3) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out.push_back(exponent < 0 ? '-' : '+');
        const std::string e = std::to_string(std::abs(exponent));
        if (e.size() < 2)
            out.push_back('0');
        out.append(e);
    } else if (scale <= 0) {
        out.append("0.");
        out.append(std::size_t(-scale), '0');
        out.append(digits);
    } else if (scale >= count) {
        out.append(digits);
        out.append(std::size_t(scale - count), '0');
    } else {
        // The point falls inside the digits: "12345" with scale 4 becomes "1234.5".
        out.append(digits, 0, std::size_t(scale));
        out.push_back('.');
        out.append(digits, std::size_t(scale), std::string::npos);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

QString DoubleToRoundTrip(double value)
{
    return roundTripText(value, 15);
}

QString FloatToRoundTrip(float value)
{
    return roundTripText(value, 7);
}

QString DoubleToRoundTrip(double value, const QLocale &locale)
{
    const QString invariant = DoubleToRoundTrip(value);
    // Returned before the loop, which would otherwise put the locale's minus sign into
    // "-Infinity".
    if (std::isnan(value) || std::isinf(value))
        return invariant;
    QString out;
    for (QChar ch : invariant) {
        // A minus in the exponent is replaced as well as a leading one; digits, "E" and "+" pass
        // through unchanged.
        if (ch == u'.')
            out += locale.decimalPoint();
        else if (ch == u'-')
            out += locale.negativeSign();
        else
            out += ch;
    }
    return out;
}

QString FormatN0(std::int64_t value, const QLocale &locale)
{
    QLocale grouped = locale;
    // Clears the option on a copy, so grouping appears even when the caller's locale suppresses
    // it, and that locale stays unchanged.
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(qlonglong(value));
}

QString FormatN0Invariant(std::int64_t value)
{
    // Work on the magnitude as unsigned so that the smallest int64 has no overflow.
    std::uint64_t magnitude = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (value < 0)
        out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 1234567 gets one before the 2
        // and one before the 5. The i > 0 test keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace vintrell::core
