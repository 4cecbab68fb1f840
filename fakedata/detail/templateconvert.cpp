/*
 * Parses template argument texts into integers, doubles, booleans and characters, and writes a
 * double back as text. The integer parsers share readInteger, which strips white space, takes at
 * most one sign and collects a 64-bit magnitude; the callers then apply their own range. Text of
 * the wrong form fails with FormatError, and a well-formed integer outside its range fails with
 * the error of overflowFor. The functions keep no state between calls.
 */
#include "fakedata/detail/templateconvert.h"

#include "core/textutil.h"

#include <charconv>
#include <cmath>

namespace vintrell::fakedata::detail {

namespace {

bool isWhite(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 0x09 && u <= 0x0D) || u == 0x00A0 || c.isSpace();
}

// The result points into text and must not outlive it. Text of white space alone gives an empty
// view, because the second loop stops at b.
QStringView trimmedView(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isWhite(text[b]))
        ++b;
    while (e > b && isWhite(text[e - 1]))
        --e;
    return QStringView(text).mid(b, e - b);
}

FormatError formatError(const char *what)
{
    return FormatError(QStringLiteral("value"),
                       QStringLiteral("The input string was not in a correct format for %1.").arg(QLatin1String(what)));
}

/// Sign and magnitude of an integer text; the magnitude saturates past 2^64 - 1.
struct IntegerText
{
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
};

// The loop goes on after the magnitude has overflowed, so a bad character later in the text still
// gives a format error rather than an overflow. Callers must test tooLarge first, since the
// magnitude no longer holds the number then.
IntegerText readInteger(const QString &text, const char *typeName)
{
    QStringView v = trimmedView(text);
    IntegerText r;
    if (!v.isEmpty() && (v[0] == u'-' || v[0] == u'+')) {
        r.negative = v[0] == u'-';
        v = v.mid(1);
    }
    if (v.isEmpty())
        throw formatError(typeName);
    for (const QChar c : v) {
        if (c < u'0' || c > u'9')
            throw formatError(typeName);
        const std::uint64_t digit = c.unicode() - u'0';
        // Tests before multiplying, as the product would wrap. With 1844674407370955161 read so
        // far, a next digit 5 still fits (the result is 2^64 - 1) and a 6 does not.
        if (r.magnitude > (UINT64_MAX - digit) / 10)
            r.tooLarge = true;
        else
            r.magnitude = r.magnitude * 10 + digit;
    }
    return r;
}

} // namespace

std::int64_t parseTemplateInteger(const QString &text, std::int64_t min, std::int64_t max, const char *typeName)
{
    const IntegerText r = readInteger(text, typeName);
    if (r.tooLarge)
        throw overflowFor(typeName);
    // Expects min to be zero or negative. For min = -128 the limit is 127 + 1 = 128; for min = 0
    // the cast wraps to 2^64 - 1 and adding 1 gives 0, so "-0" passes and "-1" overflows.
    if (r.negative) {
        // The magnitude of the smallest value, 2^63, does not fit a signed 64-bit number.
        const std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
        if (r.magnitude > limit)
            throw overflowFor(typeName);
        // Zero is handled apart because magnitude - 1 would wrap. For 2^63 this computes -(2^63 -
        // 1) - 1, and no step leaves the signed range.
        return r.magnitude == 0 ? 0 : -static_cast<std::int64_t>(r.magnitude - 1) - 1;
    }
    if (r.magnitude > static_cast<std::uint64_t>(max))
        throw overflowFor(typeName);
    return static_cast<std::int64_t>(r.magnitude);
}

std::uint64_t parseTemplateUInt64(const QString &text)
{
    const IntegerText r = readInteger(text, "UInt64");
    if (r.tooLarge || (r.negative && r.magnitude != 0))
        throw overflowFor("UInt64");
    return r.magnitude;
}

double parseTemplateDouble(const QString &text)
{
    const QStringView v = trimmedView(text);
    const QString lower = v.toString().toLower();
    for (const auto &[word, value] : {std::pair{u"nan", std::nan("")},
                                      std::pair{u"infinity", HUGE_VAL},
                                      std::pair{u"+infinity", HUGE_VAL},
                                      std::pair{u"-infinity", -HUGE_VAL}}) {
        if (lower == QStringView(word))
            return value;
    }
    // Validate the invariant form and copy it without group separators.
    std::string ascii;
    qsizetype i = 0;
    if (i < v.size() && (v[i] == u'+' || v[i] == u'-'))
        ascii += static_cast<char>(v[i++].unicode());
    bool digits = false;
    // Commas are dropped wherever they follow a first digit, without a check of the group size:
    // "1,234.5" is read as 1234.5, and "12,3" as 123.
    while (i < v.size() && (v[i].isDigit() || v[i] == u',')) {
        if (v[i] != u',') {
            if (v[i] < u'0' || v[i] > u'9')
                throw formatError("Double");
            ascii += static_cast<char>(v[i].unicode());
            digits = true;
        } else if (!digits) {
            throw formatError("Double");
        }
        ++i;
    }
    if (i < v.size() && v[i] == u'.') {
        ascii += '.';
        ++i;
        while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') {
            ascii += static_cast<char>(v[i++].unicode());
            digits = true;
        }
    }
    if (!digits)
        throw formatError("Double");
    if (i < v.size() && (v[i] == u'e' || v[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < v.size() && (v[i] == u'+' || v[i] == u'-'))
            ascii += static_cast<char>(v[i++].unicode());
        bool exponentDigits = false;
        while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') {
            ascii += static_cast<char>(v[i++].unicode());
            exponentDigits = true;
        }
        if (!exponentDigits)
            throw formatError("Double");
    }
    if (i != v.size())
        throw formatError("Double");
    // std::from_chars rejects a leading plus sign but takes a minus.
    const char *begin = ascii.data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Past the range: infinity for a large magnitude, zero for a tiny one.
        const bool negative = ascii[0] == '-';
        const bool tiny = ascii.find("e-") != std::string::npos;
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        throw formatError("Double");
    return value;
}

bool parseTemplateBool(const QString &text)
{
    QString v = trimmedView(text).toString();
    while (!v.isEmpty() && v.back() == QChar(0))
        v.chop(1);
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw FormatError(QStringLiteral("value"), QStringLiteral("String '%1' was not recognized as a valid Boolean.").arg(text));
}

QChar parseTemplateChar(const QString &text)
{
    // No trimming here: a single space is a valid argument, and a character stored as a surrogate
    // pair, two units long, fails.
    if (text.size() != 1)
        throw FormatError(QStringLiteral("value"), QStringLiteral("String must be exactly one character long."));
    return text[0];
}

QString TemplateText(double value)
{
    return core::DoubleToRoundTrip(value);
}

} // namespace vintrell::fakedata::detail
