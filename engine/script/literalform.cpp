/*
 * Spells one column value at a time as a T-SQL literal, appended as UTF-8 bytes to a string the
 * caller owns. The constructor boils the column down to its family, its N prefix and its date-time
 * form, and `Append` then picks a writer by the kind of the value. Dates, times, numbers and GUIDs
 * are built in small stack buffers, where each piece writes at a pointer and returns the position
 * after it, so pieces chain without being measured. Text is scanned first and either encoded in
 * place or handed to `SqlLiterals`.
 */
#include "engine/script/literalform.h"

#include "engine/script/datatypes.h"
#include "engine/script/sqlliterals.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vintrell::engine {

namespace {

// Longest text a plain literal carries, as the text road cuts it (see `SqlLiterals::Text`).
constexpr qsizetype PlainLimit = 4000;

// Lower case spells GUIDs, upper case spells binary values.
constexpr char LowerHex[] = "0123456789abcdef";
constexpr char UpperHex[] = "0123456789ABCDEF";

// Fixed-width decimal digits of a non-negative value that fits them.
char *digits(char *p, unsigned value, int width)
{
    // Filled from the right, so short values get leading zeros: 7 in width 2 gives "07". A value
    // too big for the width would silently lose its upper digits.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

// "yyyy-MM-dd" of a day number counted from 0001-01-01, in the proleptic Gregorian calendar.
char *date(char *p, std::int64_t day)
{
    // Days from 0000-03-01, so that a year's leap day is its last day.
    const std::int64_t z = day + 306;
    // 146097 is the number of days in the calendar's 400-year cycle. The truncating division is
    // right only because `day` is not negative.
    const std::int64_t era = z / 146097;
    const unsigned dayOfEra = unsigned(z - era * 146097);
    // Takes the leap days out first, so that dividing by 365 gives whole years; the last term
    // keeps the final day of the 400-year cycle in year 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and each run of five from there has 153 days. Day number 0
    // gives z = 306, `dayOfYear` 306, `shifted` 10 and `dayOfMonth` 1, which is January 1.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned dayOfMonth = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February close the year that began in March, so their calendar year is one
    // higher: day number 0 has year 0 here and becomes 0001.
    const unsigned year = unsigned(era * 400 + yearOfEra) + (month <= 2 ? 1 : 0);
    p = digits(p, year, 4);
    *p++ = '-';
    p = digits(p, month, 2);
    *p++ = '-';
    return digits(p, dayOfMonth, 2);
}

// "HH:mm:ss" and, for `fraction` digits above zero, "." and the first digits of the seven the
// ticks hold (cut, never rounded), of ticks within one day.
char *clock(char *p, std::int64_t ticks, int fraction)
{
    p = digits(p, unsigned(ticks / core::TimeSpan::TicksPerHour % 24), 2);
    *p++ = ':';
    p = digits(p, unsigned(ticks / core::TimeSpan::TicksPerMinute % 60), 2);
    *p++ = ':';
    p = digits(p, unsigned(ticks / core::TimeSpan::TicksPerSecond % 60), 2);
    if (fraction > 0) {
        char seven[7];
        digits(seven, unsigned(ticks % core::TimeSpan::TicksPerSecond), 7);
        *p++ = '.';
        // `fraction` may be at most 7, the size of `seven`. With 3 digits, 9999999 ticks become
        // ".999" and never carry into the seconds.
        for (int i = 0; i < fraction; ++i)
            *p++ = seven[i];
    }
    return p;
}

// "CAST('" + the text between `from` and `to` + "' AS " + the type + ")".
void cast(std::string &out, const char *from, const char *to, std::string_view type)
{
    // Nothing is escaped here: callers pass only digits, separators and signs, so no apostrophe
    // can end the literal early.
    out += "CAST('";
    out.append(from, std::size_t(to - from));
    out += "' AS ";
    out += type;
    out += ')';
}

// `fraction` also picks the type: 0 is smalldatetime, 3 is datetime, anything else datetime2(7).
// The "T" between date and time makes the server read year-month-day whatever the session's
// language or DATEFORMAT. The longest text is 27 characters.
void appendDateTime(std::string &out, std::int64_t ticks, int fraction)
{
    char text[32];
    char *p = date(text, ticks / core::TimeSpan::TicksPerDay);
    *p++ = 'T';
    p = clock(p, ticks % core::TimeSpan::TicksPerDay, fraction);
    cast(out, text, p, fraction == 0 ? "smalldatetime" : fraction == 3 ? "datetime" : "datetime2(7)");
}

template <typename Integer>
void appendInteger(std::string &out, Integer value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, std::size_t(end - text));
}

// Writes the mantissa's digits without a sign, then places the decimal point by the scale.
// Trailing zeros stay, so 1500 with scale 2 is "15.00" and the literal keeps the value's scale.
void appendDecimal(std::string &out, const core::Decimal &value)
{
    // The 96-bit mantissa's digits: below 2^64 in one piece, else as the digits above and the
    // nineteen below 10^19.
    char text[40];
    char *end = text;
    if (value.Hi() == 0) {
        end = std::to_chars(text, text + sizeof text, value.Low64()).ptr;
    } else {
        const unsigned __int128 mantissa = (unsigned __int128)value.Hi() << 64 | value.Low64();
        // 10^19 is the largest power of ten below 2^64, so the remainder fits 64 bits; the
        // quotient of a 96-bit mantissa has at most ten digits.
        constexpr std::uint64_t Split = 10000000000000000000ULL;
        end = std::to_chars(text, text + sizeof text, std::uint64_t(mantissa / Split)).ptr;
        std::uint64_t low = std::uint64_t(mantissa % Split);
        // The lower piece is padded to nineteen digits, or its leading zeros would vanish:
        // 20000000000000000005 splits into 2 and 5, and the 5 needs eighteen zeros before it.
        for (int i = 18; i >= 0; --i) {
            end[i] = char('0' + low % 10);
            low /= 10;
        }
        end += 19;
    }
    const int count = int(end - text);
    const int scale = value.Scale();
    if (value.IsNegative())
        out += '-';
    if (scale == 0) {
        out.append(text, std::size_t(count));
        return;
    }
    // No digit stands before the point, so a zero is written there and the gap is filled: mantissa
    // 5 with scale 3 gives "0.005", and 125 with scale 3 gives "0.125".
    if (count <= scale) {
        out += "0.";
        out.append(std::size_t(scale - count), '0');
        out.append(text, std::size_t(count));
        return;
    }
    out.append(text, std::size_t(count - scale));
    out += '.';
    out.append(text + count - scale, std::size_t(scale));
}

// Sized once for "0x" and two characters a byte. Empty input leaves just "0x", which T-SQL reads
// as an empty binary value.
void appendBytes(std::string &out, const QByteArray &bytes)
{
    const std::size_t start = out.size();
    out.resize(start + 2 + 2 * std::size_t(bytes.size()));
    char *p = out.data() + start;
    *p++ = '0';
    *p++ = 'x';
    for (const char byte : bytes) {
        *p++ = UpperHex[(quint8(byte) >> 4) & 0xF];
        *p++ = UpperHex[quint8(byte) & 0xF];
    }
}

// Stored bytes 00 01 02 03 04 05 06 07 come out as 03020100-0504-0706. The buffer holds exactly 32
// hex digits, four dashes and two apostrophes.
void appendGuid(std::string &out, const core::Guid &guid)
{
    // The lower-case "D" form: the first three groups are little-endian numbers.
    static constexpr int Order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    const core::Guid::Bytes &bytes = guid.ToByteArray();
    char text[38];
    char *p = text;
    *p++ = '\'';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        const quint8 byte = bytes[std::size_t(Order[i])];
        *p++ = LowerHex[byte >> 4];
        *p++ = LowerHex[byte & 0xF];
    }
    *p++ = '\'';
    out.append(text, std::size_t(p - text));
}

void appendDateTimeOffset(std::string &out, const core::DateTimeOffset &value)
{
    char text[40];
    // The ticks are spelled as they are, with no offset added, so the literal states them as the
    // local clock time at that offset.
    const std::int64_t ticks = value.Ticks();
    char *p = date(text, ticks / core::TimeSpan::TicksPerDay);
    *p++ = 'T';
    p = clock(p, ticks % core::TimeSpan::TicksPerDay, 7);
    // The sign is written apart from the hours, as an offset of -30 minutes has zero hours and
    // would lose it: it becomes "-00:30". Zero is written "+00:00".
    const int minutes = value.OffsetMinutes();
    *p++ = minutes < 0 ? '-' : '+';
    const unsigned magnitude = unsigned(std::abs(minutes));
    p = digits(p, magnitude / 60, 2);
    *p++ = ':';
    p = digits(p, magnitude % 60, 2);
    cast(out, text, p, "datetimeoffset(7)");
}

void appendTime(std::string &out, const core::TimeSpan &value)
{
    // The hours of the day, as "hh" shows a span: no sign and no days.
    const std::int64_t ticks = value.Ticks();
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart and
    // negating it signed would overflow.
    const std::uint64_t magnitude = ticks < 0 ? std::uint64_t(0) - std::uint64_t(ticks) : std::uint64_t(ticks);
    char text[24];
    char *p = clock(text, std::int64_t(magnitude % std::uint64_t(core::TimeSpan::TicksPerDay)), 7);
    cast(out, text, p, "time(7)");
}

} // namespace

LiteralForm::LiteralForm(const ColumnFill &column)
    : m_family(column.Type().Family()), m_unicode(false), m_moment(Moment::DateTime2)
{
    // An alias type's own name would match none of the names below, so its base type decides when
    // there is one. Names other than the two compared keep the datetime2 form set above.
    const QString &type = column.Column().BaseType() ? *column.Column().BaseType() : column.Column().Type();
    const QString name = DataTypes::Name(type);
    m_unicode = DataTypes::IsUnicodeName(name);
    if (name == u"datetime")
        m_moment = Moment::DateTime;
    else if (name == u"smalldatetime")
        m_moment = Moment::SmallDateTime;
}

void LiteralForm::Append(std::string &out, const FillValue &value) const
{
    // `kindOf` must agree with the alternative the value holds, since `std::get` throws on a
    // mismatch.
    switch (kindOf(value)) {
    case ValueKind::Null: out += "NULL"; return;
    case ValueKind::Text:
        // XML text takes the N prefix even when it is pure ASCII; other text follows the column's
        // type name.
        if (m_family == FillFamily::Xml)
            AppendText(out, std::get<QString>(value), true);
        else
            AppendText(out, std::get<QString>(value), m_unicode);
        return;
    case ValueKind::Byte: appendInteger(out, unsigned(std::get<quint8>(value))); return;
    case ValueKind::Int16: appendInteger(out, int(std::get<qint16>(value))); return;
    case ValueKind::Int32: appendInteger(out, std::get<qint32>(value)); return;
    case ValueKind::Int64: appendInteger(out, std::get<qint64>(value)); return;
    case ValueKind::Decimal: appendDecimal(out, std::get<core::Decimal>(value)); return;
    // Widening is exact, so the digits are those of the double: 0.1f is written
    // 0.10000000149011612E0.
    case ValueKind::Single: AppendFloat(out, double(std::get<float>(value))); return;
    case ValueKind::Double: AppendFloat(out, std::get<double>(value)); return;
    case ValueKind::Boolean: out += std::get<bool>(value) ? '1' : '0'; return;
    case ValueKind::Bytes: appendBytes(out, std::get<QByteArray>(value)); return;
    case ValueKind::DateTime: {
        const std::int64_t ticks = std::get<core::DateTime>(value).Ticks();
        // A date column drops the time of day: only the whole days are spelled.
        if (m_family == FillFamily::Date) {
            char text[12];
            cast(out, text, date(text, ticks / core::TimeSpan::TicksPerDay), "date");
        } else {
            appendDateTime(out, ticks, m_moment == Moment::DateTime ? 3 : m_moment == Moment::SmallDateTime ? 0 : 7);
        }
        return;
    }
    case ValueKind::DateTimeOffset: appendDateTimeOffset(out, std::get<core::DateTimeOffset>(value)); return;
    case ValueKind::TimeSpan: appendTime(out, std::get<core::TimeSpan>(value)); return;
    case ValueKind::Guid: appendGuid(out, std::get<core::Guid>(value)); return;
    }
}

void LiteralForm::AppendFloat(std::string &out, double value)
{
    if (std::isnan(value)) {
        out += "NaNE0";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-InfinityE0" : "InfinityE0";
        return;
    }
    // `signbit` also sees the sign of negative zero, which a comparison with 0 would miss.
    const bool negative = std::signbit(value);
    if (value == 0) {
        out += negative ? "-0E0" : "0E0";
        return;
    }
    // The shortest digits that read back, from to_chars in scientific form: d.ddde±x.
    char sci[40];
    const char *end = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific).ptr;
    char digitText[24];
    int count = 0;
    const char *p = sci;
    // Drops the point and keeps the bare digits: 1500 arrives as "1.5e+03" and leaves "15", with
    // exponent 3 and scale 4.
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digitText[count++] = *p;
    int exponent = 0;
    // `from_chars` accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    const int scale = exponent + 1; // digits before the decimal point
    constexpr int Precision = 15;

    if (negative)
        out += '-';
    // Very large and very small values keep an exponent. 1e14 has scale 15 and is written out in
    // full, while 1e15 has scale 16 and becomes "1E+15"; 0.0001 has scale -3 and stays plain,
    // while 0.00001 becomes "1E-05".
    if (scale > std::max(count, Precision) || scale < -3) {
        out += digitText[0];
        if (count > 1) {
            out += '.';
            out.append(digitText + 1, std::size_t(count - 1));
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        appendInteger(out, magnitude);
        return;
    }
    // By scale: 0.05 has scale -1 and gives "0.05", 1500 has scale 4 with two digits and gives
    // "1500", and 12.5 has scale 2 with three digits and gives "12.5".
    if (scale <= 0) {
        out += "0.";
        out.append(std::size_t(-scale), '0');
        out.append(digitText, std::size_t(count));
    } else if (scale >= count) {
        out.append(digitText, std::size_t(count));
        out.append(std::size_t(scale - count), '0');
    } else {
        out.append(digitText, std::size_t(scale));
        out += '.';
        out.append(digitText + scale, std::size_t(count - scale));
    }
    // Without an exponent T-SQL would read the number as an integer or a decimal instead of a
    // float.
    out += "E0";
}

void LiteralForm::AppendText(std::string &out, QStringView text, bool unicode)
{
    // One look decides the road: a plain literal (short, no control character, no "$(") of
    // well-formed UTF-16 is written here; anything else takes the text road.
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    bool plain = size <= PlainLimit;
    bool ascii = true;
    qsizetype quotes = 0;
    for (qsizetype i = 0; plain && i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            // In sqlcmd mode "$(" starts a variable, even inside a string literal. The test runs
            // on the parenthesis and looks one unit back.
            if (unit < 0x20 || unit == 0x7F || (unit == u'(' && i > 0 && units[i - 1] == u'$'))
                plain = false;
            // Counted because each apostrophe is doubled and needs one more byte below.
            quotes += unit == u'\'';
            continue;
        }
        ascii = false;
        if (unit <= 0x9F) {
            plain = false;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone surrogate goes the text road, whose conversion decides its bytes.
            if (unit <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
                ++i;
            else
                plain = false;
        }
    }
    if (!plain) {
        // The look stopped at the first reason, so the prefix is decided over the whole text.
        const QByteArray bytes = SqlLiterals::Text(text, unicode || !SqlLiterals::Ascii(text)).toUtf8();
        out.append(bytes.constData(), std::size_t(bytes.size()));
        return;
    }

    // Without the N prefix the server converts the text to a code page and may lose characters
    // outside it.
    const bool prefixed = unicode || !ascii;
    const std::size_t start = out.size();
    // Room for the prefix, the apostrophes and up to three bytes a unit (a surrogate pair is two
    // units for four bytes); trimmed to what was written at the end.
    out.resize(start + 3 + std::size_t(quotes) + std::size_t(size) * (ascii ? 1 : 3));
    // Taken after the resize, which may move the buffer.
    char *p = out.data() + start;
    if (prefixed)
        *p++ = 'N';
    *p++ = '\'';
    if (ascii) {
        for (qsizetype i = 0; i < size; ++i) {
            const char unit = char(units[i]);
            if (unit == '\'')
                *p++ = '\'';
            *p++ = unit;
        }
    } else {
        for (qsizetype i = 0; i < size; ++i) {
            const char32_t unit = units[i];
            if (unit < 0x80) {
                if (unit == u'\'')
                    *p++ = '\'';
                *p++ = char(unit);
            } else if (unit < 0x800) {
                *p++ = char(0xC0 | (unit >> 6));
                *p++ = char(0x80 | (unit & 0x3F));
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                // Reading the next unit is in range because the scan let only complete pairs
                // through. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98
                // 80.
                const char32_t point = 0x10000 + ((unit - 0xD800) << 10) + (char32_t(units[++i]) - 0xDC00);
                *p++ = char(0xF0 | (point >> 18));
                *p++ = char(0x80 | ((point >> 12) & 0x3F));
                *p++ = char(0x80 | ((point >> 6) & 0x3F));
                *p++ = char(0x80 | (point & 0x3F));
            } else {
                *p++ = char(0xE0 | (unit >> 12));
                *p++ = char(0x80 | ((unit >> 6) & 0x3F));
                *p++ = char(0x80 | (unit & 0x3F));
            }
        }
    }
    *p++ = '\'';
    // Cuts the unused room: for it's, 3 + 1 + 4 = 8 bytes are reserved, and without the prefix 7
    // are written.
    out.resize(std::size_t(p - out.data()));
}

} // namespace vintrell::engine
