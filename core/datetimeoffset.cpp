/*
 * Keeps a clock time in ticks with a whole-minute offset and derives the UTC instant as clock
 * minus offset. Construction from values ends in the constructor with an int offset, which refuses
 * an offset or instant out of range, so the arithmetic methods here add no test of their own.
 * Arithmetic moves the clock and keeps the offset, while ToOffset keeps the instant and moves the
 * clock. Text goes out through ExpandStandard and FormatCustom and comes in through ParseDateTime.
 */
#include "core/datetimeoffset.h"

#include "core/datetimetext.h"
#include "core/valueerrors.h"

namespace vintrell::core {

namespace {

constexpr int kMaxOffsetMinutes = 14 * 60;

// The remainder test also catches negative spans: -90 seconds leaves -30 seconds and is refused.
// The limit is tested on the 64-bit value before the narrowing to int, so a huge span cannot wrap
// into range.
int offsetMinutesOf(TimeSpan offset)
{
    if (offset.Ticks() % TimeSpan::TicksPerMinute != 0)
        throw ArgumentError(QStringLiteral("offset"), QStringLiteral("The offset must be whole minutes."));
    const std::int64_t minutes = offset.Ticks() / TimeSpan::TicksPerMinute;
    if (minutes < -kMaxOffsetMinutes || minutes > kMaxOffsetMinutes)
        throw ArgumentError(QStringLiteral("offset"), QStringLiteral("The offset must be within 14 hours."));
    return int(minutes);
}

} // namespace

DateTimeOffset::DateTimeOffset(DateTime clock, TimeSpan offset) : DateTimeOffset(clock, offsetMinutesOf(offset)) {}

DateTimeOffset::DateTimeOffset(DateTime clock, int offsetMinutes)
    : m_clockTicks(clock.Ticks()), m_offsetMinutes(offsetMinutes)
{
    if (offsetMinutes < -kMaxOffsetMinutes || offsetMinutes > kMaxOffsetMinutes)
        throw ArgumentError(QStringLiteral("offset"), QStringLiteral("The offset must be within 14 hours."));
    // Reads the two members just set. 0001-01-01 00:00 at +02:00 would lie two hours before tick 0
    // and is refused.
    const std::int64_t utc = UtcTicks();
    if (utc < 0 || utc > DateTime::MaxTicks)
        throw ArgumentError(QStringLiteral("offset"),
                            QStringLiteral("The UTC time is outside the range of dates from 0001-01-01 to 9999-12-31."));
}

DateTimeOffset::DateTimeOffset(DateTime value)
    : DateTimeOffset(value, value.Kind() == DateTimeKind::Utc ? 0 : LocalOffsetMinutesAtClock(value.Ticks()))
{
}

DateTimeOffset DateTimeOffset::UtcNow()
{
    return DateTimeOffset(DateTime::UtcNow());
}

// Looks the offset up at the UTC instant, because a local clock time can occur twice when daylight
// saving ends. At 10:00 UTC with offset 120 the clock becomes 12:00. The system time is read once,
// so both parts describe the same moment.
DateTimeOffset DateTimeOffset::Now()
{
    const DateTime utc = DateTime::UtcNow();
    const int offset = LocalOffsetMinutesAtUtc(utc.Ticks());
    return DateTimeOffset(DateTime(utc.Ticks() + offset * TimeSpan::TicksPerMinute), offset);
}

DateTimeOffset DateTimeOffset::ToOffset(TimeSpan offset) const
{
    const int minutes = offsetMinutesOf(offset);
    // 12:00+02:00 is 10:00 UTC, so at -05:00 the clock shows 05:00.
    return DateTimeOffset(DateTime(UtcTicks() + minutes * TimeSpan::TicksPerMinute), minutes);
}

// The offset stays as it is even if the local zone changes its own in between, since no zone is
// stored. The constructor tests the UTC instant of the result again.
DateTimeOffset DateTimeOffset::Add(TimeSpan span) const
{
    return DateTimeOffset(ClockDateTime().Add(span), m_offsetMinutes);
}

DateTimeOffset DateTimeOffset::AddMinutes(std::int64_t minutes) const
{
    return DateTimeOffset(ClockDateTime().AddMinutes(minutes), m_offsetMinutes);
}

DateTimeOffset DateTimeOffset::AddHours(std::int64_t hours) const
{
    return DateTimeOffset(ClockDateTime().AddHours(hours), m_offsetMinutes);
}

DateTimeOffset DateTimeOffset::AddDays(std::int64_t days) const
{
    return DateTimeOffset(ClockDateTime().AddDays(days), m_offsetMinutes);
}

// Months are counted on the clock date, not the UTC date: 2024-03-01 01:00+02:00 plus one month is
// 2024-04-01 01:00+02:00, although its UTC date is still in February.
DateTimeOffset DateTimeOffset::AddMonths(int months) const
{
    return DateTimeOffset(ClockDateTime().AddMonths(months), m_offsetMinutes);
}

DateTimeOffset DateTimeOffset::AddYears(int years) const
{
    return DateTimeOffset(ClockDateTime().AddYears(years), m_offsetMinutes);
}

QString DateTimeOffset::ToString(QStringView format) const
{
    // "u" shows the UTC instant; every other format the clock time with this offset.
    if (format == u"u")
        return UtcDateTime().ToString(format);
    const QString pattern = ExpandStandard(format, true);
    const DateTime clock = ClockDateTime();
    const Date date = clock.DateOnly();
    const TimeOfDay time = clock.TimeOnly();
    FormatFields f;
    f.year = date.Year();
    f.month = date.Month();
    f.day = date.Day();
    f.hour = time.Hour();
    f.minute = time.Minute();
    f.second = time.Second();
    f.fraction = int(time.Ticks() % TimeSpan::TicksPerSecond);
    f.dayOfWeek = int(date.DayOfWeek());
    f.offsetMinutes = m_offsetMinutes;
    // With this kind K writes a numeric offset even when it is zero, +00:00 and not Z.
    f.zone = FormatFields::Zone::Offset;
    return FormatCustom(pattern, f);
}

std::optional<DateTimeOffset> DateTimeOffset::TryParse(QStringView text)
{
    const auto parsed = ParseDateTime(text);
    if (!parsed)
        return std::nullopt;
    std::int64_t clock = parsed->clockTicks;
    // A time alone gets today's date, whatever zone the text names.
    if (!parsed->hasDate)
        clock += std::int64_t(Date::Today().DayNumber()) * TimeSpan::TicksPerDay;
    if (clock > DateTime::MaxTicks)
        return std::nullopt;
    const int offset = parsed->zone == ParsedDateTime::Zone::None ? LocalOffsetMinutesAtClock(clock)
                                                                   : parsed->offsetMinutes;
    // Tests the instant before constructing, so that text such as 0001-01-01T00:00+02:00 gives
    // nothing instead of the constructor's ArgumentError.
    const std::int64_t utc = clock - offset * TimeSpan::TicksPerMinute;
    if (utc < 0 || utc > DateTime::MaxTicks)
        return std::nullopt;
    return DateTimeOffset(DateTime(clock), offset);
}

DateTimeOffset DateTimeOffset::Parse(QStringView text)
{
    if (auto d = TryParse(text))
        return *d;
    throw FormatError(QStringLiteral("text"),
                      QStringLiteral("The text \"%1\" is not a date and time with offset.").arg(text.left(64)));
}

QDateTime DateTimeOffset::toQDateTime() const
{
    const DateTime clock = ClockDateTime();
    return QDateTime(clock.DateOnly().toQDate(), clock.TimeOnly().toQTime(), Qt::OffsetFromUTC,
                     m_offsetMinutes * 60);
}

DateTimeOffset DateTimeOffset::fromQDateTime(const QDateTime &value)
{
    if (!value.isValid())
        throw ArgumentError(QStringLiteral("value"), QStringLiteral("The date and time is not valid."));
    const DateTime clock(Date::fromQDate(value.date()), TimeOfDay::fromQTime(value.time()));
    // Qt counts the offset in seconds: 7200 becomes 120 minutes. A named zone is reduced to its
    // offset at that moment.
    return DateTimeOffset(clock, value.offsetFromUtc() / 60);
}

} // namespace vintrell::core
