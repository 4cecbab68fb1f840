#include "core/datetime.h"

#include "core/detail/calendar.h"
#include "core/detail/datetimetext.h"
#include "core/valueerrors.h"

#include <chrono>

namespace vintrell::core {

using namespace detail;

namespace {

constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;

[[noreturn]] void outOfRange(const char *argument)
{
    throw ArgumentError(QString::fromLatin1(argument),
                        QStringLiteral("The result is outside the range of dates from 0001-01-01 to 9999-12-31."));
}

std::int64_t clampTicks(std::int64_t ticks)
{
    return std::clamp<std::int64_t>(ticks, 0, DateTime::MaxTicks);
}

std::int64_t scaled(std::int64_t value, std::int64_t unit, const char *argument)
{
    std::int64_t r;
    if (__builtin_mul_overflow(value, unit, &r))
        outOfRange(argument);
    return r;
}

// Milliseconds since 1970 of a tick count, rounded down.
qint64 msecsSinceEpoch(std::int64_t ticks)
{
    const std::int64_t t = ticks - kUnixEpochTicks;
    const std::int64_t ms = t / TimeSpan::TicksPerMillisecond;
    return t % TimeSpan::TicksPerMillisecond < 0 ? ms - 1 : ms;
}

std::int64_t currentUtcTicks()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

} // namespace

int LocalOffsetMinutesAtUtc(std::int64_t utcTicks)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(utcTicks), Qt::LocalTime);
    return local.isValid() ? local.offsetFromUtc() / 60 : 0;
}

int LocalOffsetMinutesAtClock(std::int64_t clockTicks)
{
    const DateTime clock(clampTicks(clockTicks));
    const QDateTime local = clock.toQDateTime();
    if (local.isValid())
        return local.offsetFromUtc() / 60;
    // A clock time that the local zone skips: take the offset in force just before it.
    return LocalOffsetMinutesAtUtc(clampTicks(clockTicks - LocalOffsetMinutesAtUtc(clockTicks) * TimeSpan::TicksPerMinute
                                              - TimeSpan::TicksPerDay));
}

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : m_ticks(ticks), m_kind(kind)
{
    if (ticks < 0 || ticks > MaxTicks)
        outOfRange("ticks");
}

DateTime::DateTime(int year, int month, int day, DateTimeKind kind)
    : DateTime(Date(year, month, day), TimeOfDay(), kind)
{
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind)
    : DateTime(Date(year, month, day), TimeOfDay(hour, minute, second), kind)
{
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : DateTime(Date(year, month, day), TimeOfDay(hour, minute, second, millisecond), kind)
{
}

DateTime::DateTime(Date date, TimeOfDay time, DateTimeKind kind)
    : m_ticks(std::int64_t(date.DayNumber()) * TimeSpan::TicksPerDay + time.Ticks()), m_kind(kind)
{
}

DateTime DateTime::UnixEpoch()
{
    return DateTime(kUnixEpochTicks, DateTimeKind::Utc);
}

DateTime DateTime::UtcNow()
{
    return DateTime(currentUtcTicks(), DateTimeKind::Utc);
}

DateTime DateTime::Now()
{
    return UtcNow().ToLocalTime();
}

DateTime DateTime::Today()
{
    return Now().DateAtMidnight();
}

Date DateTime::DateOnly() const noexcept
{
    return Date::FromDayNumber(int(m_ticks / TimeSpan::TicksPerDay));
}

TimeOfDay DateTime::TimeOnly() const noexcept
{
    return TimeOfDay::FromTicks(m_ticks % TimeSpan::TicksPerDay);
}

DateTime DateTime::AddTicks(std::int64_t ticks) const
{
    std::int64_t r;
    if (__builtin_add_overflow(m_ticks, ticks, &r) || r < 0 || r > MaxTicks)
        outOfRange("value");
    return DateTime(r, m_kind);
}

DateTime DateTime::AddMilliseconds(std::int64_t milliseconds) const
{
    return AddTicks(scaled(milliseconds, TimeSpan::TicksPerMillisecond, "milliseconds"));
}

DateTime DateTime::AddSeconds(std::int64_t seconds) const
{
    return AddTicks(scaled(seconds, TimeSpan::TicksPerSecond, "seconds"));
}

DateTime DateTime::AddMinutes(std::int64_t minutes) const
{
    return AddTicks(scaled(minutes, TimeSpan::TicksPerMinute, "minutes"));
}

DateTime DateTime::AddHours(std::int64_t hours) const
{
    return AddTicks(scaled(hours, TimeSpan::TicksPerHour, "hours"));
}

DateTime DateTime::AddDays(std::int64_t days) const
{
    return AddTicks(scaled(days, TimeSpan::TicksPerDay, "days"));
}

DateTime DateTime::AddMonths(int months) const
{
    return DateTime(DateOnly().AddMonths(months), TimeOnly(), m_kind);
}

DateTime DateTime::AddYears(int years) const
{
    return DateTime(DateOnly().AddYears(years), TimeOnly(), m_kind);
}

DateTime DateTime::ToUniversalTime() const
{
    if (m_kind == DateTimeKind::Utc)
        return *this;
    return DateTime(clampTicks(m_ticks - LocalOffsetMinutesAtClock(m_ticks) * TimeSpan::TicksPerMinute),
                    DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const
{
    if (m_kind == DateTimeKind::Local)
        return *this;
    return DateTime(clampTicks(m_ticks + LocalOffsetMinutesAtUtc(m_ticks) * TimeSpan::TicksPerMinute),
                    DateTimeKind::Local);
}

QString DateTime::ToString(QStringView format) const
{
    const QString pattern = expandStandard(format, false);
    const Date date = DateOnly();
    const CivilDate c = civilDate(date.DayNumber());
    FormatFields f;
    f.year = c.year;
    f.month = c.month;
    f.day = c.day;
    const std::int64_t t = m_ticks % TimeSpan::TicksPerDay;
    f.hour = int(t / TimeSpan::TicksPerHour);
    f.minute = int(t / TimeSpan::TicksPerMinute % 60);
    f.second = int(t / TimeSpan::TicksPerSecond % 60);
    f.fraction = int(t % TimeSpan::TicksPerSecond);
    f.dayOfWeek = int(date.DayOfWeek());
    if (m_kind == DateTimeKind::Utc) {
        f.zone = FormatFields::Zone::Utc;
    } else if (pattern.contains(u'z') || pattern.contains(u'K')) {
        // Only a pattern that shows the offset pays for the zone lookup.
        f.offsetMinutes = LocalOffsetMinutesAtClock(m_ticks);
        f.zone = m_kind == DateTimeKind::Local ? FormatFields::Zone::Offset : FormatFields::Zone::None;
    }
    return formatCustom(pattern, f);
}

std::optional<DateTime> DateTime::TryParse(QStringView text)
{
    auto parsed = parseDateTime(text);
    if (!parsed)
        return std::nullopt;
    std::int64_t clock = parsed->clockTicks;
    if (!parsed->hasDate)
        clock += std::int64_t(Today().DateOnly().DayNumber()) * TimeSpan::TicksPerDay;
    if (clock > MaxTicks)
        return std::nullopt;
    if (parsed->zone == ParsedDateTime::Zone::None)
        return DateTime(clock);
    const std::int64_t utc = clock - std::int64_t(parsed->offsetMinutes) * TimeSpan::TicksPerMinute;
    if (utc < 0 || utc > MaxTicks)
        return std::nullopt;
    return DateTime(utc, DateTimeKind::Utc).ToLocalTime();
}

DateTime DateTime::Parse(QStringView text)
{
    if (auto d = TryParse(text))
        return *d;
    throw FormatError(QStringLiteral("text"),
                      QStringLiteral("The text \"%1\" is not a date and time.").arg(text.left(64)));
}

QDateTime DateTime::toQDateTime() const
{
    const Date date = DateOnly();
    const QTime time = TimeOnly().toQTime();
    return QDateTime(date.toQDate(), time, m_kind == DateTimeKind::Utc ? Qt::UTC : Qt::LocalTime);
}

DateTime DateTime::fromQDateTime(const QDateTime &value)
{
    if (!value.isValid())
        throw ArgumentError(QStringLiteral("value"), QStringLiteral("The date and time is not valid."));
    const DateTimeKind kind = value.timeSpec() == Qt::UTC         ? DateTimeKind::Utc
                              : value.timeSpec() == Qt::LocalTime ? DateTimeKind::Local
                                                                  : DateTimeKind::Unspecified;
    return DateTime(Date::fromQDate(value.date()), TimeOfDay::fromQTime(value.time()), kind);
}

DateTime operator-(DateTime a, TimeSpan b)
{
    if (b.Ticks() == INT64_MIN)
        outOfRange("value");
    return a.AddTicks(-b.Ticks());
}

} // namespace vintrell::core
