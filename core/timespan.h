#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace vintrell::core {

/// A signed duration in 100-nanosecond ticks.
class TimeSpan
{
public:
    static constexpr std::int64_t TicksPerMillisecond = 10000;
    static constexpr std::int64_t TicksPerSecond = 10000000;
    static constexpr std::int64_t TicksPerMinute = 600000000;
    static constexpr std::int64_t TicksPerHour = 36000000000;
    static constexpr std::int64_t TicksPerDay = 864000000000;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : m_ticks(ticks) {}
    /// Hours, minutes and seconds (any sign and size); OverflowError beyond the tick range.
    TimeSpan(int hours, int minutes, int seconds);
    TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

    static constexpr TimeSpan FromTicks(std::int64_t ticks) { return TimeSpan(ticks); }
    /// OverflowError when the result is beyond the tick range.
    static TimeSpan FromMilliseconds(std::int64_t milliseconds);
    static TimeSpan FromSeconds(std::int64_t seconds);
    static TimeSpan FromMinutes(std::int64_t minutes);
    static TimeSpan FromHours(std::int64_t hours);
    static TimeSpan FromDays(std::int64_t days);
    static constexpr TimeSpan Zero() { return TimeSpan(); }
    static constexpr TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }
    static constexpr TimeSpan MinValue() { return TimeSpan(INT64_MIN); }

    constexpr std::int64_t Ticks() const noexcept { return m_ticks; }
    /// Whole components, each with the sign of the span: Days() is unbounded, Hours() is
    /// -23..23, Minutes() and Seconds() -59..59, Milliseconds() -999..999.
    int Days() const noexcept { return int(m_ticks / TicksPerDay); }
    int Hours() const noexcept { return int(m_ticks / TicksPerHour % 24); }
    int Minutes() const noexcept { return int(m_ticks / TicksPerMinute % 60); }
    int Seconds() const noexcept { return int(m_ticks / TicksPerSecond % 60); }
    int Milliseconds() const noexcept { return int(m_ticks / TicksPerMillisecond % 1000); }
    double TotalDays() const noexcept { return double(m_ticks) / TicksPerDay; }
    double TotalHours() const noexcept { return double(m_ticks) / TicksPerHour; }
    double TotalMinutes() const noexcept { return double(m_ticks) / TicksPerMinute; }
    double TotalSeconds() const noexcept { return double(m_ticks) / TicksPerSecond; }
    double TotalMilliseconds() const noexcept { return double(m_ticks) / TicksPerMillisecond; }

    /// The absolute value; OverflowError for MinValue.
    TimeSpan Duration() const;

    /// The constant ("c") form: an optional "-", days and "." when there are days, "hh:mm:ss",
    /// and "." with seven fraction digits when there is a fraction: "1.02:03:04.5000000".
    QString ToString() const;
    /// "c", "t" or "T" (the same), or a custom format of d..dddddddd, h/hh, m/mm, s/ss,
    /// f..fffffff (fraction digits), F..FFFFFFF (the same without trailing zeros), quoted
    /// literals and backslash escapes; other characters stand for themselves. A custom format
    /// never writes a sign. FormatError on a malformed format.
    QString ToString(QStringView format) const;

    /// Reads the invariant forms [-]d, [-][d.]h:mm[:ss[.fffffff]] and [-]d:h:mm:ss[.fffffff],
    /// with surrounding white space; hours 0..23, minutes and seconds 0..59, up to seven
    /// fraction digits. Three numbers "a:b:c" out of those ranges are read as d:hh:mm
    /// ("24:00:00" is 24 days). FormatError on other text, OverflowError beyond the range.
    static TimeSpan Parse(QStringView text);
    static std::optional<TimeSpan> TryParse(QStringView text);

    /// OverflowError when the result is beyond the tick range.
    TimeSpan operator-() const;
    friend TimeSpan operator+(TimeSpan a, TimeSpan b);
    friend TimeSpan operator-(TimeSpan a, TimeSpan b);
    TimeSpan &operator+=(TimeSpan other) { return *this = *this + other; }
    TimeSpan &operator-=(TimeSpan other) { return *this = *this - other; }
    friend constexpr bool operator==(TimeSpan a, TimeSpan b) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(TimeSpan a, TimeSpan b) noexcept = default;

private:
    std::int64_t m_ticks = 0;
};

} // namespace vintrell::core
