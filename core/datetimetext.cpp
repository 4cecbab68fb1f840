/*
 * Turns date and time fields into text by a pattern, and text back into ticks, with fixed English
 * names and no locale. For output, ExpandStandard replaces a one-letter format by its pattern, and
 * FormatCustom then walks that pattern run by run, leaving quotes and escapes to AppendLiteral.
 * For input, ParseDateTime moves one Reader over the text: readDate first, readTime next, then the
 * zone, and nothing may be left over. The Reader's position is the state these steps share, so a
 * step that fails before another form is tried has to be followed by a return to the saved
 * position.
 */
#include "core/datetimetext.h"

#include "core/detail/calendar.h"
#include "core/valueerrors.h"

#include <cstdlib>

namespace vintrell::core {

using namespace detail;

namespace {

const char *const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char *const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

[[noreturn]] void badFormat(QStringView format)
{
    throw FormatError(QStringLiteral("format"), QStringLiteral("The format \"%1\" is not valid.").arg(format));
}

// The width is a minimum: year 5 at width 4 gives 0005, while 2024 at width 3 is still written in
// full.
void appendNumber(QString &out, long long value, int width)
{
    out += QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Needs pos inside the format. The result is at least 1, which lets FormatCustom move forward by
// it.
int repeatCount(QStringView format, qsizetype pos)
{
    int n = 1;
    while (pos + n < format.size() && format[pos + n] == format[pos])
        ++n;
    return n;
}

// The sign is written apart and the rest computed from the absolute value, so -90 gives -01:30 and
// not two negative parts. A count of 1 gives -1, 2 gives -01, and 3 adds the minutes.
void appendOffset(QString &out, int minutes, int count)
{
    out += minutes < 0 ? u'-' : u'+';
    const int m = std::abs(minutes);
    if (count == 1)
        out += QString::number(m / 60);
    else
        appendNumber(out, m / 60, 2);
    if (count >= 3) {
        out += u':';
        appendNumber(out, m % 60, 2);
    }
}

} // namespace

// The character at i must be a quote or a backslash. A quoted run ends at the next quote of the
// same kind, so the other kind, or a backslash, can stand inside it as plain text. On failure
// nothing has been added to out.
std::optional<qsizetype> AppendLiteral(QStringView format, qsizetype i, QString &out)
{
    const QChar ch = format[i];
    if (ch == u'\\') {
        if (i + 1 >= format.size())
            return std::nullopt;
        out += format[i + 1];
        return i + 2;
    }
    const qsizetype close = format.indexOf(ch, i + 1);
    if (close < 0)
        return std::nullopt;
    out += format.mid(i + 1, close - i - 1);
    return close + 1;
}

QString OffsetText(int offsetMinutes)
{
    QString out;
    appendOffset(out, offsetMinutes, 3);
    return out;
}

// The separators are quoted so that FormatCustom copies them as they stand. The Z of the "u"
// pattern is a literal too, which means the caller must supply fields already in UTC.
// DateTimeOffset::ToString does so by handing "u" to its UTC value first.
QString ExpandStandard(QStringView format, bool withOffset)
{
    if (format.size() != 1)
        return format.toString();
    switch (format[0].unicode()) {
    case u'O':
    case u'o':
        return withOffset ? QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffzzz")
                          : QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK");
    case u's':
        return QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss");
    case u'u':
        return QStringLiteral("yyyy'-'MM'-'dd HH':'mm':'ss'Z'");
    default:
        badFormat(format);
    }
}

QString FormatCustom(QStringView format, const FormatFields &f)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format[i];
        // Each case must move i forward, by the whole run or by what it consumed, or the loop
        // would not end.
        const int n = repeatCount(format, i);
        switch (ch.unicode()) {
        case u'y':
            // For 2005, y gives 5 and yy gives 05; from three letters on the whole year is
            // written.
            if (n <= 2)
                appendNumber(out, f.year % 100, n);
            else
                appendNumber(out, f.year, n);
            i += n;
            break;
        case u'M':
            if (n <= 2)
                appendNumber(out, f.month, n);
            else
                out += QLatin1String(kMonthNames[f.month - 1]).left(n == 3 ? 3 : 20);
            i += n;
            break;
        case u'd':
            if (n <= 2)
                appendNumber(out, f.day, n);
            else
                out += QLatin1String(kDayNames[f.dayOfWeek]).left(n == 3 ? 3 : 20);
            i += n;
            break;
        case u'h':
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            appendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, std::min(n, 2));
            i += n;
            break;
        case u'H':
            appendNumber(out, f.hour, std::min(n, 2));
            i += n;
            break;
        case u'm':
            appendNumber(out, f.minute, std::min(n, 2));
            i += n;
            break;
        case u's':
            appendNumber(out, f.second, std::min(n, 2));
            i += n;
            break;
        case u'f':
        case u'F': {
            if (n > 7)
                badFormat(format);
            // Fraction digits are cut, never rounded: .9999999 with "fff" is 999.
            QString digits = QStringLiteral("%1").arg(f.fraction, 7, 10, QLatin1Char('0')).left(n);
            // The fraction is padded to seven digits before the cut, so 5000000 ticks with FFF is
            // first 500 and then 5.
            if (ch == u'F') {
                while (digits.endsWith(u'0'))
                    digits.chop(1);
                // Looks at the text written so far, not at the pattern, so a quoted point just
                // before the fraction goes as well.
                if (digits.isEmpty() && out.endsWith(u'.'))
                    out.chop(1);
            }
            out += digits;
            i += n;
            break;
        }
        case u't':
            out += n == 1 ? QString(f.hour < 12 ? u'A' : u'P') : (f.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
            i += n;
            break;
        case u'z':
            appendOffset(out, f.offsetMinutes, std::min(n, 3));
            i += n;
            break;
        case u'K':
            if (f.zone == FormatFields::Zone::Utc)
                out += u'Z';
            else if (f.zone == FormatFields::Zone::Offset)
                appendOffset(out, f.offsetMinutes, 3);
            // Takes one letter, not the run, so KK writes the zone twice. Zone::None writes
            // nothing.
            i += 1;
            break;
        case u'g':
            out += QStringLiteral("A.D.");
            i += n;
            break;
        case u'\'':
        case u'"':
        case u'\\':
            if (const auto next = AppendLiteral(format, i, out))
                i = *next;
            else
                badFormat(format);
            break;
        case u'%':
            // "%d" is the one-letter custom pattern d, not a standard format.
            if (i + 1 >= format.size() || format[i + 1] == u'%')
                badFormat(format);
            // Passes the percent sign alone; the next round reads the letters after it as a normal
            // run, so "%d" on the 5th gives 5.
            i += 1;
            break;
        default:
            out += ch;
            i += 1;
            break;
        }
    }
    return out;
}

namespace {

// A forward cursor over text it does not own, which must outlive it. A failed read can leave the
// position moved, so a caller that wants to try another form saves pos() and restores it with
// setPos().
class Reader
{
public:
    explicit Reader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end this gives a null character, which matches no digit, sign or letter, so
        // callers can look ahead without a bounds test.
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar();
    }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipSpaces()
    {
        while (!atEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    /// Reads minDigits..maxDigits ASCII digits; -1 when there are fewer than minDigits.
    long long number(int minDigits, int maxDigits, int *count = nullptr)
    {
        long long v = 0;
        int n = 0;
        // Compares code units, because QChar::isDigit would also accept the decimal digits of
        // other scripts.
        while (n < maxDigits && !atEnd() && peek().unicode() >= u'0' && peek().unicode() <= u'9') {
            v = v * 10 + (peek().unicode() - u'0');
            ++m_pos;
            ++n;
        }
        // The count tells 0005 from 5, which readDate needs to choose the form.
        if (count)
            *count = n;
        return n < minDigits ? -1 : v;
    }
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype p) { m_pos = p; }
    QStringView rest() const { return m_text.mid(m_pos); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads H:mm[:ss[.fraction]] [AM|PM] as ticks since midnight (a fraction may round up to the
// next second, even to 24:00:00, which the caller carries into the date).
bool readTime(Reader &r, std::int64_t &ticks)
{
    // The upper limit for the hour waits until the end, as it depends on whether AM or PM follows.
    const long long hour = r.number(1, 2);
    if (hour < 0 || !r.take(u':'))
        return false;
    const long long minute = r.number(2, 2);
    if (minute < 0 || minute > 59)
        return false;
    long long second = 0;
    std::int64_t fraction = 0;
    if (r.take(u':')) {
        second = r.number(2, 2);
        if (second < 0 || second > 59)
            return false;
        // A point without a digit after it is left unread, and ParseDateTime then refuses the text
        // for what remains.
        if (r.peek() == u'.' && isDigit(r.peek(1))) {
            r.take(u'.');
            int digits = 0;
            bool sticky = false;
            int roundDigit = -1;
            while (isDigit(r.peek())) {
                const int d = r.peek().unicode() - u'0';
                // Seven digits make whole ticks. The eighth decides the rounding, and later ones
                // matter only by being non-zero, so a fraction of any length cannot overflow.
                if (digits < 7)
                    fraction = fraction * 10 + d;
                else if (digits == 7)
                    roundDigit = d;
                else
                    sticky = sticky || d != 0;
                ++digits;
                r.take(r.peek());
            }
            // Scales a short fraction up to ticks: .5 is read as 5 and becomes 5000000.
            for (int k = digits; k < 7; ++k)
                fraction *= 10;
            // An exact half goes to the even tick: .12345675 gives 1234568, and .12345665 gives
            // 1234566. With .99999995 the result is 10000000, a full second, which the sum below
            // carries on.
            if (roundDigit > 5 || (roundDigit == 5 && (sticky || fraction % 2 == 1)))
                ++fraction;
        }
    }
    // An optional AM/PM designator, after optional blanks.
    const qsizetype before = r.pos();
    r.skipSpaces();
    const QChar a = r.peek().toUpper();
    if ((a == u'A' || a == u'P') && r.peek(1).toUpper() == u'M') {
        r.take(r.peek());
        r.take(r.peek());
        if (hour < 1 || hour > 12)
            return false;
        // The remainder turns 12 into 0, so 12 AM is hour 0 and 12 PM is hour 12.
        const long long h = hour % 12 + (a == u'P' ? 12 : 0);
        ticks = ((h * 60 + minute) * 60 + second) * 10000000LL + fraction;
        return true;
    }
    // No designator followed, so the blanks are given back and the 24-hour limit applies.
    r.setPos(before);
    if (hour > 23)
        return false;
    ticks = ((hour * 60 + minute) * 60 + second) * 10000000LL + fraction;
    return true;
}

// The digit count of the first number picks the form: four mean the year comes first, one or two
// followed by a slash mean the month does.
bool readDate(Reader &r, int &year, int &month, int &day)
{
    const qsizetype start = r.pos();
    int count = 0;
    const long long first = r.number(1, 4, &count);
    if (first < 0)
        return false;
    if (count == 4) { // yyyy-MM-dd or yyyy/MM/dd
        const QChar sep = r.peek();
        if (sep != u'-' && sep != u'/')
            return false;
        r.take(sep);
        const long long m = r.number(1, 2);
        // The second separator must equal the first, so 2024-01/02 is refused.
        if (m < 0 || !r.take(sep))
            return false;
        const long long d = r.number(1, 2);
        if (d < 0)
            return false;
        year = int(first);
        month = int(m);
        day = int(d);
    } else if (count <= 2 && r.take(u'/')) { // MM/dd/yyyy
        const long long d = r.number(1, 2);
        if (d < 0 || !r.take(u'/'))
            return false;
        const long long y = r.number(4, 4);
        if (y < 0)
            return false;
        year = int(y);
        month = int(first);
        day = int(d);
    } else {
        r.setPos(start);
        return false;
    }
    // The outputs are already set when this fails; ParseDateTime overwrites them before it goes
    // on.
    return isValidDate(year, month, day);
}

} // namespace

std::optional<ParsedDateTime> ParseDateTime(QStringView text)
{
    Reader r(text.trimmed());
    ParsedDateTime result;
    int year = 0, month = 0, day = 0;
    std::int64_t timeTicks = 0;
    const qsizetype start = r.pos();
    // Text such as 12:30 fails here because no slash follows the 12, and is then read again from
    // the start as a time.
    if (readDate(r, year, month, day)) {
        if (r.peek() == u'T' || r.peek() == u't') {
            r.take(r.peek());
            if (!readTime(r, timeTicks))
                return std::nullopt;
        } else {
            const qsizetype beforeTime = r.pos();
            r.skipSpaces();
            // After blanks, a digit commits to a time. Otherwise they may stand before a zone, as
            // in 2024-01-01 +02:00, and the position goes back.
            if (r.pos() > beforeTime && isDigit(r.peek())) {
                if (!readTime(r, timeTicks))
                    return std::nullopt;
            } else {
                r.setPos(beforeTime);
            }
        }
    } else {
        r.setPos(start);
        if (!readTime(r, timeTicks))
            return std::nullopt;
        result.hasDate = false;
        // Day one stands in for the missing date; DateTimeOffset::TryParse adds today's day number
        // when hasDate is false.
        year = month = day = 1;
    }
    r.skipSpaces();
    if (r.take(u'Z') || r.take(u'z')) {
        result.zone = ParsedDateTime::Zone::Utc;
    } else if (r.peek() == u'+' || r.peek() == u'-') {
        const bool negative = r.peek() == u'-';
        r.take(r.peek());
        int digits = 0;
        long long hours = r.number(1, 2, &digits);
        long long minutes = 0;
        if (hours < 0)
            return std::nullopt;
        if (r.take(u':')) {
            // Both +05:30 and +0530 arrive at 5 and 30. +530 is refused, since 53 is taken as the
            // hours and a single digit remains for the minutes.
            minutes = r.number(2, 2);
        } else if (digits == 2 && isDigit(r.peek())) {
            minutes = r.number(2, 2);
        }
        // A negative value here is number() reporting too few digits. The sum is tested as well,
        // since +14:30 passes both single limits but makes 870 minutes, over 840.
        if (minutes < 0 || minutes > 59 || hours > 14 || hours * 60 + minutes > 14 * 60)
            return std::nullopt;
        result.zone = ParsedDateTime::Zone::Offset;
        result.offsetMinutes = int((hours * 60 + minutes) * (negative ? -1 : 1));
    }
    r.skipSpaces();
    if (!r.atEnd())
        return std::nullopt;
    result.clockTicks = dayNumber(year, month, day) * TicksPerDay + timeTicks;
    // Rounding can carry 9999-12-31 23:59:59.99999995 to the midnight after the last day, which no
    // date can hold.
    if (result.clockTicks > (MaxDayNumber + 1) * TicksPerDay - 1)
        return std::nullopt;
    return result;
}

} // namespace vintrell::core
