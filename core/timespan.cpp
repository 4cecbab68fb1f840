/*
 * Does overflow-checked arithmetic on a signed tick count and converts it to and from text.
 * Constructors from parts, the factories and the operators either produce an exact count or throw
 * through overflow(). Both ToString forms work on the unsigned magnitude from partsOf; the plain
 * one adds the sign back, the custom one leaves it out. Parse cuts the text into numbers and
 * separators, picks the layout from the separators and, for three numbers, their ranges, then
 * builds the count once at the end; TryParse wraps it.
 */
#include "core/timespan.h"

#include "core/datetimetext.h"
#include "core/valueerrors.h"

#include <QtCore/QList>

namespace vintrell::core {

namespace {

[[noreturn]] void overflow()
{
    throw OverflowError(QStringLiteral("The time span is too long."));
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        overflow();
    return r;
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        overflow();
    return r;
}

// The magnitude of the span split into its parts; unsigned so that MinValue has one.
struct Parts
{
    std::uint64_t days;
    int hours, minutes, seconds, fraction;
};

Parts partsOf(std::int64_t ticks)
{
    // Negating in unsigned arithmetic is defined for INT64_MIN too and gives 2^63. The sign is
    // lost, so a caller that wants it must look at the ticks.
    const std::uint64_t t = ticks < 0 ? std::uint64_t(0) - std::uint64_t(ticks) : std::uint64_t(ticks);
    return {t / std::uint64_t(TimeSpan::TicksPerDay), int(t / std::uint64_t(TimeSpan::TicksPerHour) % 24),
            int(t / std::uint64_t(TimeSpan::TicksPerMinute) % 60), int(t / std::uint64_t(TimeSpan::TicksPerSecond) % 60),
            int(t % std::uint64_t(TimeSpan::TicksPerSecond))};
}

QString padded(std::uint64_t value, int width)
{
    // The width is a minimum: 5 at width 2 gives "05", while 123 stays "123".
    return QStringLiteral("%1").arg(qulonglong(value), width, 10, QLatin1Char('0'));
}

[[noreturn]] void badFormat(QStringView format)
{
    throw FormatError(QStringLiteral("format"),
                      QStringLiteral("The time span format \"%1\" is not valid.").arg(format));
}

} // namespace

// Parts may differ in sign: 1 hour and -30 minutes make half an hour.
TimeSpan::TimeSpan(int hours, int minutes, int seconds)
    : m_ticks(checkedAdd(checkedAdd(checkedMul(hours, TicksPerHour), checkedMul(minutes, TicksPerMinute)),
                         checkedMul(seconds, TicksPerSecond)))
{
}

// Four or five arguments start with days, three with hours, so adding a fourth argument changes
// what the first one means.
TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds)
    : m_ticks(checkedAdd(checkedAdd(checkedMul(days, TicksPerDay), TimeSpan(hours, minutes, seconds).Ticks()),
                         checkedMul(milliseconds, TicksPerMillisecond)))
{
}

TimeSpan TimeSpan::FromMilliseconds(std::int64_t milliseconds)
{
    return TimeSpan(checkedMul(milliseconds, TicksPerMillisecond));
}

TimeSpan TimeSpan::FromSeconds(std::int64_t seconds)
{
    return TimeSpan(checkedMul(seconds, TicksPerSecond));
}

TimeSpan TimeSpan::FromMinutes(std::int64_t minutes)
{
    return TimeSpan(checkedMul(minutes, TicksPerMinute));
}

TimeSpan TimeSpan::FromHours(std::int64_t hours)
{
    return TimeSpan(checkedMul(hours, TicksPerHour));
}

TimeSpan TimeSpan::FromDays(std::int64_t days)
{
    // 10675199 is the largest whole number of days that fits, and Parse uses the same limit.
    return TimeSpan(checkedMul(days, TicksPerDay));
}

TimeSpan TimeSpan::Duration() const
{
    return m_ticks < 0 ? -*this : *this;
}

TimeSpan TimeSpan::operator-() const
{
    if (m_ticks == INT64_MIN)
        overflow();
    return TimeSpan(-m_ticks);
}

TimeSpan operator+(TimeSpan a, TimeSpan b)
{
    return TimeSpan(checkedAdd(a.m_ticks, b.m_ticks));
}

TimeSpan operator-(TimeSpan a, TimeSpan b)
{
    std::int64_t r;
    // Subtracts directly rather than adding -b, since -b throws for MinValue although -1 tick
    // minus MinValue fits exactly as MaxValue.
    if (__builtin_sub_overflow(a.m_ticks, b.m_ticks, &r))
        overflow();
    return TimeSpan(r);
}

QString TimeSpan::ToString() const
{
    const Parts p = partsOf(m_ticks);
    QString out;
    if (m_ticks < 0)
        out += u'-';
    if (p.days > 0)
        out += QString::number(qulonglong(p.days)) + u'.';
    out += padded(std::uint64_t(p.hours), 2) + u':' + padded(std::uint64_t(p.minutes), 2) + u':'
           + padded(std::uint64_t(p.seconds), 2);
    if (p.fraction > 0)
        out += u'.' + padded(std::uint64_t(p.fraction), 7);
    return out;
}

QString TimeSpan::ToString(QStringView format) const
{
    if (format.isEmpty() || format == u"c" || format == u"t" || format == u"T")
        return ToString();
    const Parts p = partsOf(m_ticks);
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format[i];
        int n = 1;
        // A run of one letter is a single specifier, its length giving the digit count; ordinary
        // characters are copied one at a time.
        while (i + n < format.size() && format[i + n] == ch)
            ++n;
        switch (ch.unicode()) {
        case u'd':
            if (n > 8)
                badFormat(format);
            out += padded(p.days, n);
            i += n;
            break;
        case u'h':
        case u'm':
        case u's': {
            if (n > 2)
                badFormat(format);
            // These are the parts within a day, not totals: 25 hours under "hh" prints "01".
            const int v = ch == u'h' ? p.hours : ch == u'm' ? p.minutes : p.seconds;
            out += padded(std::uint64_t(v), n);
            i += n;
            break;
        }
        case u'f':
        case u'F': {
            if (n > 7)
                badFormat(format);
            // Digits are cut, not rounded: 1.99 seconds under "s.f" prints "1.9". F may end up
            // empty, but a point before it stays: 2 seconds under "s.F" prints "2.".
            QString digits = padded(std::uint64_t(p.fraction), 7).left(n);
            if (ch == u'F')
                while (digits.endsWith(u'0'))
                    digits.chop(1);
            out += digits;
            i += n;
            break;
        }
        case u'\'':
        case u'"':
        case u'\\':
            if (const auto next = AppendLiteral(format, i, out))
                i = *next;
            else
                badFormat(format);
            break;
        default:
            out += ch;
            i += 1;
            break;
        }
    }
    return out;
}

std::optional<TimeSpan> TimeSpan::TryParse(QStringView text)
{
    try {
        return Parse(text);
    } catch (const Error &) {
        return std::nullopt;
    }
}

TimeSpan TimeSpan::Parse(QStringView text)
{
    const auto malformed = [&]() -> TimeSpan {
        throw FormatError(QStringLiteral("text"), QStringLiteral("The text \"%1\" is not a time span.").arg(text.left(64)));
    };
    QStringView s = text.trimmed();
    bool negative = false;
    if (s.startsWith(u'-')) {
        negative = true;
        s = s.mid(1);
    }
    // Split into digit runs and the separators before each.
    QList<QStringView> numbers;
    QString separators;
    qsizetype i = 0;
    for (;;) {
        const qsizetype start = i;
        while (i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9')
            ++i;
        // A number must stand at each end and between separators, so empty text, "1:" and "1::2"
        // fail. After the loop there is one more number than separators.
        if (i == start)
            return malformed();
        numbers.append(s.mid(start, i - start));
        if (i == s.size())
            break;
        if (s[i] != u':' && s[i] != u'.')
            return malformed();
        separators += s[i];
        ++i;
    }
    const auto inRange = [&](int index, int max) {
        const QStringView digits = numbers[index];
        // The length limit comes first because toLongLong returns 0 when it overflows, which would
        // pass as in range. Leading zeros count towards the eight digits.
        return digits.size() <= 8 && digits.toLongLong() <= max;
    };
    const auto value = [&](int index, int max) -> std::int64_t {
        if (!inRange(index, max))
            overflow();
        return numbers[index].toLongLong();
    };
    std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    int next = 0;
    bool hasFraction = false;
    if (separators.isEmpty()) {
        days = value(0, 10675199);
    } else if (separators == u"::" && !(inRange(0, 23) && inRange(1, 59) && inRange(2, 59))) {
        // Three numbers that are no hours, minutes and seconds are read as days, hours and
        // minutes: "24:00:00" is 24 days.
        days = value(0, 10675199);
        hours = value(1, 23);
        minutes = value(2, 59);
        // Clearing the separators skips the block below, which would read the first number again
        // as hours and throw.
        separators.clear();
    } else if (separators == u":" || separators == u"::" || separators == u"::.") {
        hasFraction = separators.size() == 3;
    } else if (separators == u".:" || separators == u".::" || separators == u".::." || separators == u":::"
               || separators == u":::.") {
        days = value(0, 10675199);
        next = 1;
        hasFraction = separators.endsWith(u'.') && separators.size() >= 4;
    } else {
        // Text such as "1.5" ends here, as its one separator fits no layout.
        return malformed();
    }
    if (!separators.isEmpty()) {
        hours = value(next, 23);
        minutes = value(next + 1, 59);
        if (numbers.size() > next + 2)
            seconds = value(next + 2, 59);
        if (hasFraction) {
            const QStringView digits = numbers.last();
            if (digits.size() > 7)
                overflow();
            fraction = digits.toLongLong();
            // Scales to ticks: ".5" is 5, multiplied by ten six times to 5000000, while ".0000005"
            // stays 5.
            for (qsizetype k = digits.size(); k < 7; ++k)
                fraction *= 10;
        }
    }
    // In 128 bits, so that the smallest span, whose magnitude is one more than the largest, fits.
    __int128 ticks = __int128(days) * TicksPerDay + ((hours * 60 + minutes) * 60 + seconds) * TicksPerSecond + fraction;
    if (negative)
        ticks = -ticks;
    // Checked after the sign is applied, so "-10675199.02:48:05.4775808" is accepted as MinValue
    // while the same text without the minus overflows.
    if (ticks > INT64_MAX || ticks < INT64_MIN)
        overflow();
    return TimeSpan(std::int64_t(ticks));
}

} // namespace vintrell::core
