/*
 * Builds, shifts, prints and reads a clock time held as one tick count. The constructor from parts
 * and FromTicks check the range, and Add, TryParse and fromQTime hand their results to FromTicks,
 * so the count stays between 0 and MaxTicks. Printing goes through DateTime and reading through
 * ParseDateTime.
 */
#include "core/timeofday.h"

#include "core/datetime.h"
#include "core/datetimetext.h"
#include "core/valueerrors.h"

namespace vintrell::core {

TimeOfDay::TimeOfDay(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0
        || millisecond > 999)
        throw ArgumentError(QStringLiteral("hour"), QStringLiteral("%1:%2:%3.%4 is not a time of day.")
                                                        .arg(hour)
                                                        .arg(minute)
                                                        .arg(second)
                                                        .arg(millisecond));
    m_ticks = ((std::int64_t(hour) * 60 + minute) * 60 + second) * TimeSpan::TicksPerSecond
              + std::int64_t(millisecond) * TimeSpan::TicksPerMillisecond;
}

TimeOfDay TimeOfDay::FromTicks(std::int64_t ticks)
{
    if (ticks < 0 || ticks > MaxTicks)
        throw ArgumentError(QStringLiteral("ticks"),
                            QStringLiteral("%1 ticks is not a time of day.").arg(qlonglong(ticks)));
    TimeOfDay t;
    t.m_ticks = ticks;
    return t;
}

TimeOfDay TimeOfDay::Add(TimeSpan span) const
{
    // Reducing the span first keeps the sum between minus one and two days, so it cannot overflow.
    // A negative remainder is moved up a day: 01:00 plus -2 hours gives -1 hour, then 23:00.
    std::int64_t t = (m_ticks + span.Ticks() % TimeSpan::TicksPerDay) % TimeSpan::TicksPerDay;
    if (t < 0)
        t += TimeSpan::TicksPerDay;
    return FromTicks(t);
}

TimeSpan operator-(TimeOfDay a, TimeOfDay b) noexcept
{
    // Equal times give zero, not a full day.
    std::int64_t d = a.m_ticks - b.m_ticks;
    if (d < 0)
        d += TimeSpan::TicksPerDay;
    return TimeSpan(d);
}

QString TimeOfDay::ToString() const
{
    return ToString(u"HH:mm:ss.fffffff");
}

QString TimeOfDay::ToString(QStringView format) const
{
    return DateTime(Date(), *this).ToString(format);
}

std::optional<TimeOfDay> TimeOfDay::TryParse(QStringView text)
{
    const auto parsed = ParseDateTime(text);
    // The limit is tested here because FromTicks would throw, and TryParse reports a bad text by
    // returning nothing.
    if (!parsed || parsed->hasDate || parsed->zone != ParsedDateTime::Zone::None
        || parsed->clockTicks > MaxTicks)
        return std::nullopt;
    return FromTicks(parsed->clockTicks);
}

TimeOfDay TimeOfDay::Parse(QStringView text)
{
    if (auto t = TryParse(text))
        return *t;
    throw FormatError(QStringLiteral("text"),
                      QStringLiteral("The text \"%1\" is not a time of day.").arg(text.left(64)));
}

QTime TimeOfDay::toQTime() const
{
    // The largest count, 86399999 milliseconds, fits an int.
    return QTime::fromMSecsSinceStartOfDay(int(m_ticks / TimeSpan::TicksPerMillisecond));
}

TimeOfDay TimeOfDay::fromQTime(QTime time)
{
    // An invalid QTime counts zero milliseconds, so without this test it would turn into midnight.
    if (!time.isValid())
        throw ArgumentError(QStringLiteral("time"), QStringLiteral("The time of day is not valid."));
    return FromTicks(std::int64_t(time.msecsSinceStartOfDay()) * TimeSpan::TicksPerMillisecond);
}

} // namespace vintrell::core
