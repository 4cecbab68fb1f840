#include "core/datetime.h"

#include "core/detail/calendar.h"
#include "core/datetimetext.h"
#include "core/valueerrors.h"

#include <QtCore/QList>
#include <QtCore/QTimeZone>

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

// Offsets come from the zone's rules alone: a local QDateTime resolves a repeated clock time
// through mktime, whose answer depends on the conversions the process made before.
QTimeZone localZone()
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? zone : QTimeZone::utc();
}

int offsetMinutesAt(const QTimeZone &zone, qint64 msecs)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)) / 60;
}

// Milliseconds since 1970 at which the zone is asked about a tick count. Qt 6.4 never returns
// from a zone given as a POSIX rule for a time in the year 1, so the first two years are asked
// 400 years later: the Gregorian calendar, weekdays included, repeats every 400 years, and a
// zone's first rule reaches back unchanged.
qint64 zoneMsecs(std::int64_t ticks)
{
    constexpr std::int64_t kYear3Ticks = 730LL * TimeSpan::TicksPerDay;
    constexpr std::int64_t kFourCenturies = 146097LL * TimeSpan::TicksPerDay;
    return msecsSinceEpoch(ticks < kYear3Ticks ? ticks + kFourCenturies : ticks);
}

} // namespace

int LocalOffsetMinutesAtUtc(std::int64_t utcTicks)
{
    return offsetMinutesAt(localZone(), zoneMsecs(utcTicks));
}

int LocalOffsetMinutesAtClock(std::int64_t clockTicks)
{
    const QTimeZone zone = localZone();
    // The clock reading as if it were UTC; the instant it names lies within a day of it.
    const qint64 clock = zoneMsecs(clockTicks);
    constexpr qint64 kDayMs = 86400000;
    // Every offset the zone uses around the clock time: the one in force a day before, and the
    // one after each transition up to a day after.
    QList<int> offsets{offsetMinutesAt(zone, clock - kDayMs)};
    const auto transitions = zone.transitions(QDateTime::fromMSecsSinceEpoch(clock - kDayMs, Qt::UTC),
                                              QDateTime::fromMSecsSinceEpoch(clock + kDayMs, Qt::UTC));
    for (const auto &transition : transitions)
        if (!offsets.contains(transition.offsetFromUtc / 60))
            offsets.append(transition.offsetFromUtc / 60);
    // An offset fits when the instant it gives has that very offset. A clock time that a change
    // repeats is standard time: the fitting offset without daylight saving, and of two such the
    // one of the later instant (the smaller offset).
    std::optional<int> chosen;
    bool chosenDaylight = true;
    for (const int offset : offsets) {
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(clock - qint64(offset) * 60000, Qt::UTC);
        if (zone.offsetFromUtc(instant) / 60 != offset)
            continue;
        const bool daylight = zone.isDaylightTime(instant);
        if (!chosen || (chosenDaylight && !daylight) || (chosenDaylight == daylight && offset < *chosen)) {
            chosen = offset;
            chosenDaylight = daylight;
        }
    }
    if (chosen)
        return *chosen;
    // A clock time skipped by a change: the offset in force before it, so that the time moves
    // forward by the gap (02:30 on a spring-forward night is 03:30).
    for (const auto &transition : transitions) {
        const qint64 at = transition.atUtc.toMSecsSinceEpoch();
        const int before = offsetMinutesAt(zone, at - 1);
        if (clock >= at + qint64(before) * 60000 && clock < at + qint64(transition.offsetFromUtc) * 1000)
            return before;
    }
    return offsets.first();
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

DateTime DateTime::AddYearsSaturated(int years) const
{
    const std::int64_t year = std::int64_t(Year()) + years;
    if (year > 9999)
        return DateTime(MaxTicks, m_kind);
    if (year < 1)
        return DateTime(0, m_kind);
    return AddYears(years);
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
    const QString pattern = ExpandStandard(format, false);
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
    return FormatCustom(pattern, f);
}

std::optional<DateTime> DateTime::TryParse(QStringView text)
{
    auto parsed = ParseDateTime(text);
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
    // The local reading must lie in the range too: a text is never moved to the first or last
    // representable time.
    const std::int64_t local = utc + std::int64_t(LocalOffsetMinutesAtUtc(utc)) * TimeSpan::TicksPerMinute;
    if (local < 0 || local > MaxTicks)
        return std::nullopt;
    return DateTime(local, DateTimeKind::Local);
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
