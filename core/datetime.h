#pragma once

// The date-time family: DateTime (ticks with a kind), DateTimeOffset, TimeSpan, Date and
// TimeOfDay. Including this header brings all of them.

#include "core/date.h"
#include "core/timeofday.h"
#include "core/timespan.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace vintrell::core {

/// What a date-time's clock reading refers to.
enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

/// A date and time of day in 100-nanosecond ticks from 0001-01-01 00:00:00 to
/// 9999-12-31 23:59:59.9999999, with a kind. Comparison and subtraction use the ticks alone,
/// whatever the kinds.
class DateTime
{
public:
    static constexpr std::int64_t MaxTicks = 3155378975999999999LL;

    /// 0001-01-01 00:00:00, unspecified.
    constexpr DateTime() = default;
    /// ArgumentError outside 0..MaxTicks.
    explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    /// ArgumentError when a part is out of its range.
    DateTime(int year, int month, int day, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(Date date, TimeOfDay time, DateTimeKind kind = DateTimeKind::Unspecified);

    static DateTime MinValue() { return DateTime(); }
    static DateTime MaxValue() { return DateTime(MaxTicks); }
    /// 1970-01-01 00:00:00 UTC.
    static DateTime UnixEpoch();
    /// The current time, UTC kind.
    static DateTime UtcNow();
    /// The current local time, local kind.
    static DateTime Now();
    /// Local midnight today, local kind.
    static DateTime Today();
    /// The same ticks with another kind.
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind) { return DateTime(value.m_ticks, kind); }

    std::int64_t Ticks() const noexcept { return m_ticks; }
    DateTimeKind Kind() const noexcept { return m_kind; }
    int Year() const noexcept { return DateOnly().Year(); }
    int Month() const noexcept { return DateOnly().Month(); }
    int Day() const noexcept { return DateOnly().Day(); }
    int Hour() const noexcept { return TimeOnly().Hour(); }
    int Minute() const noexcept { return TimeOnly().Minute(); }
    int Second() const noexcept { return TimeOnly().Second(); }
    int Millisecond() const noexcept { return TimeOnly().Millisecond(); }
    core::DayOfWeek DayOfWeek() const noexcept { return DateOnly().DayOfWeek(); }
    int DayOfYear() const noexcept { return DateOnly().DayOfYear(); }
    /// Midnight of the same day, same kind.
    DateTime DateAtMidnight() const { return DateTime(m_ticks - m_ticks % TimeSpan::TicksPerDay, m_kind); }
    TimeSpan TimeOfDaySpan() const noexcept { return TimeSpan(m_ticks % TimeSpan::TicksPerDay); }
    Date DateOnly() const noexcept;
    TimeOfDay TimeOnly() const noexcept;

    /// Each ArgumentError when the result leaves the range; the kind is kept.
    DateTime AddTicks(std::int64_t ticks) const;
    DateTime Add(TimeSpan span) const { return AddTicks(span.Ticks()); }
    DateTime AddMilliseconds(std::int64_t milliseconds) const;
    DateTime AddSeconds(std::int64_t seconds) const;
    DateTime AddMinutes(std::int64_t minutes) const;
    DateTime AddHours(std::int64_t hours) const;
    DateTime AddDays(std::int64_t days) const;
    /// Calendar months; a day past the end of the new month becomes its last day.
    DateTime AddMonths(int months) const;
    /// Calendar years; 29 February becomes 28 February in a common year.
    DateTime AddYears(int years) const;
    /// Calendar years as AddYears, held at the ends of the range (MinValue, MaxValue) where the
    /// year would leave 1..9999 instead of failing; the kind is kept.
    DateTime AddYearsSaturated(int years) const;

    /// A local or unspecified value read as local time, converted to UTC (UTC kind); a UTC value
    /// unchanged. Results beyond the range are clamped to it.
    DateTime ToUniversalTime() const;
    /// A UTC or unspecified value read as UTC, converted to local time (local kind); a local
    /// value unchanged.
    DateTime ToLocalTime() const;

    /// Standard formats "O"/"o" (round trip: yyyy-MM-ddTHH:mm:ss.fffffff, then "Z" for UTC or
    /// the local offset for local, nothing for unspecified), "s" and "u", or a custom format:
    /// yyyy, yy, MM, M, MMM, MMMM, dd, d, ddd, dddd, HH, H, hh, h, mm, m, ss, s, f..fffffff
    /// (cut, never rounded), F..FFFFFFF (trailing zeros and a lone point dropped), tt, z, zz,
    /// zzz, K, quoted literals and "\" escapes; invariant names and separators.
    /// FormatError on a malformed format.
    QString ToString(QStringView format) const;
    /// The "O" form.
    QString ToString() const { return ToString(u"O"); }

    /// Reads invariant text: yyyy-MM-dd, yyyy/MM/dd or MM/dd/yyyy, optionally with a time
    /// ("T" or a blank, H:mm[:ss[.fraction]], optional AM/PM), or a time alone (today's date).
    /// Text with "Z" or an offset is converted to local time (local kind); otherwise the kind is
    /// unspecified. The "O" text of every kind reads back. FormatError on other text, and on a
    /// text whose UTC or local reading lies outside the range.
    static DateTime Parse(QStringView text);
    static std::optional<DateTime> TryParse(QStringView text);

    /// Milliseconds only (ticks below a millisecond are cut): UTC kind as Qt::UTC, the others
    /// as local time.
    QDateTime toQDateTime() const;
    /// Qt::UTC gives UTC kind, local time gives local kind; an offset or zone time gives its
    /// clock time, unspecified. ArgumentError for an invalid or out-of-range value.
    static DateTime fromQDateTime(const QDateTime &value);

    friend TimeSpan operator-(DateTime a, DateTime b) noexcept { return TimeSpan(a.m_ticks - b.m_ticks); }
    friend DateTime operator+(DateTime a, TimeSpan b) { return a.Add(b); }
    friend DateTime operator-(DateTime a, TimeSpan b);
    friend bool operator==(DateTime a, DateTime b) noexcept { return a.m_ticks == b.m_ticks; }
    friend std::strong_ordering operator<=>(DateTime a, DateTime b) noexcept { return a.m_ticks <=> b.m_ticks; }

private:
    std::int64_t m_ticks = 0;
    DateTimeKind m_kind = DateTimeKind::Unspecified;
};

/// The local zone's offset from UTC, in minutes, at a UTC instant given in ticks.
int LocalOffsetMinutesAtUtc(std::int64_t utcTicks);
/// The local zone's offset from UTC, in minutes, for a local clock time given in ticks, from the
/// zone's rules alone: a time repeated by a clock change is standard time, a skipped time takes
/// the offset in force before the change (so it moves forward by the gap).
int LocalOffsetMinutesAtClock(std::int64_t clockTicks);

} // namespace vintrell::core

#include "core/datetimeoffset.h"
