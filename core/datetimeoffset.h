#pragma once

#include "core/datetime.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace vintrell::core {

/// A clock time with its offset from UTC (whole minutes, -14:00..+14:00). Equality and
/// ordering compare the instants: 12:00+02:00 equals 10:00Z.
class DateTimeOffset
{
public:
    /// 0001-01-01 00:00:00 +00:00.
    DateTimeOffset() = default;
    /// A clock time and an offset; ArgumentError when the offset is not whole minutes within
    /// ±14 hours or the UTC instant leaves the range.
    DateTimeOffset(DateTime clock, TimeSpan offset);
    DateTimeOffset(DateTime clock, int offsetMinutes);
    /// A UTC value gets offset 0; a local or unspecified value the local zone's offset then.
    explicit DateTimeOffset(DateTime value);

    static DateTimeOffset UtcNow();
    static DateTimeOffset Now();
    static DateTimeOffset MinValue() { return DateTimeOffset(); }
    static DateTimeOffset MaxValue() { return DateTimeOffset(DateTime::MaxValue(), 0); }

    /// The clock time, unspecified kind.
    DateTime ClockDateTime() const { return DateTime(m_clockTicks); }
    /// The instant, UTC kind.
    DateTime UtcDateTime() const { return DateTime(UtcTicks(), DateTimeKind::Utc); }
    /// The instant in the local zone, local kind.
    DateTime LocalDateTime() const { return UtcDateTime().ToLocalTime(); }
    std::int64_t Ticks() const noexcept { return m_clockTicks; }
    std::int64_t UtcTicks() const noexcept { return m_clockTicks - m_offsetMinutes * TimeSpan::TicksPerMinute; }
    TimeSpan Offset() const noexcept { return TimeSpan::FromTicks(m_offsetMinutes * TimeSpan::TicksPerMinute); }
    int OffsetMinutes() const noexcept { return m_offsetMinutes; }
    int Year() const noexcept { return ClockDateTime().Year(); }
    int Month() const noexcept { return ClockDateTime().Month(); }
    int Day() const noexcept { return ClockDateTime().Day(); }
    int Hour() const noexcept { return ClockDateTime().Hour(); }
    int Minute() const noexcept { return ClockDateTime().Minute(); }
    int Second() const noexcept { return ClockDateTime().Second(); }
    int Millisecond() const noexcept { return ClockDateTime().Millisecond(); }

    /// The same instant at another offset.
    DateTimeOffset ToOffset(TimeSpan offset) const;
    DateTimeOffset ToUniversalTime() const { return ToOffset(TimeSpan()); }

    /// Each works on the clock time and keeps the offset; ArgumentError when leaving the range.
    DateTimeOffset Add(TimeSpan span) const;
    DateTimeOffset AddTicks(std::int64_t ticks) const { return Add(TimeSpan(ticks)); }
    DateTimeOffset AddMinutes(std::int64_t minutes) const;
    DateTimeOffset AddHours(std::int64_t hours) const;
    DateTimeOffset AddDays(std::int64_t days) const;
    DateTimeOffset AddMonths(int months) const;
    DateTimeOffset AddYears(int years) const;

    /// "O" is yyyy-MM-ddTHH:mm:ss.fffffffzzz; "u" shows the UTC instant; custom formats as for
    /// DateTime, with z, zz, zzz and K taken from this offset.
    QString ToString(QStringView format) const;
    /// The "O" form.
    QString ToString() const { return ToString(u"O"); }

    /// Reads the forms of DateTime::Parse; text without "Z" or an offset takes the local
    /// zone's offset at that clock time. FormatError on other text.
    static DateTimeOffset Parse(QStringView text);
    static std::optional<DateTimeOffset> TryParse(QStringView text);

    /// Milliseconds only, with its offset as Qt::OffsetFromUTC.
    QDateTime toQDateTime() const;
    /// The clock time and offset of any valid QDateTime.
    static DateTimeOffset fromQDateTime(const QDateTime &value);

    friend TimeSpan operator-(const DateTimeOffset &a, const DateTimeOffset &b) noexcept
    {
        return TimeSpan(a.UtcTicks() - b.UtcTicks());
    }
    friend bool operator==(const DateTimeOffset &a, const DateTimeOffset &b) noexcept
    {
        return a.UtcTicks() == b.UtcTicks();
    }
    friend std::strong_ordering operator<=>(const DateTimeOffset &a, const DateTimeOffset &b) noexcept
    {
        return a.UtcTicks() <=> b.UtcTicks();
    }
    /// Same instant and same offset.
    bool EqualsExact(const DateTimeOffset &other) const noexcept
    {
        return m_clockTicks == other.m_clockTicks && m_offsetMinutes == other.m_offsetMinutes;
    }

private:
    std::int64_t m_clockTicks = 0;
    int m_offsetMinutes = 0;
};

} // namespace vintrell::core
