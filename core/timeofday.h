#pragma once

#include "core/timespan.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTime>

#include <compare>
#include <cstdint>
#include <optional>

namespace vintrell::core {

/// A time of day: ticks since midnight, from 0 to one tick before the next midnight.
class TimeOfDay
{
public:
    static constexpr std::int64_t MaxTicks = TimeSpan::TicksPerDay - 1;

    /// Midnight.
    constexpr TimeOfDay() = default;
    /// ArgumentError when a part is out of its range.
    TimeOfDay(int hour, int minute, int second = 0, int millisecond = 0);
    /// ArgumentError outside 0..MaxTicks.
    static TimeOfDay FromTicks(std::int64_t ticks);
    static TimeOfDay FromTimeSpan(TimeSpan span) { return FromTicks(span.Ticks()); }
    static TimeOfDay MinValue() { return TimeOfDay(); }
    static TimeOfDay MaxValue() { return FromTicks(MaxTicks); }

    std::int64_t Ticks() const noexcept { return m_ticks; }
    int Hour() const noexcept { return int(m_ticks / TimeSpan::TicksPerHour); }
    int Minute() const noexcept { return int(m_ticks / TimeSpan::TicksPerMinute % 60); }
    int Second() const noexcept { return int(m_ticks / TimeSpan::TicksPerSecond % 60); }
    int Millisecond() const noexcept { return int(m_ticks / TimeSpan::TicksPerMillisecond % 1000); }
    TimeSpan ToTimeSpan() const noexcept { return TimeSpan(m_ticks); }

    /// Adds a span of any size and sign, wrapping around midnight.
    TimeOfDay Add(TimeSpan span) const;
    TimeOfDay AddHours(std::int64_t hours) const { return Add(TimeSpan::FromHours(hours % 24)); }
    TimeOfDay AddMinutes(std::int64_t minutes) const { return Add(TimeSpan::FromMinutes(minutes % 1440)); }
    /// The span forward from b to a, wrapping around midnight: 01:00 − 23:00 is two hours.
    friend TimeSpan operator-(TimeOfDay a, TimeOfDay b) noexcept;

    /// "HH:mm:ss.fffffff".
    QString ToString() const;
    /// A custom format (see DateTime::ToString) on 0001-01-01.
    QString ToString(QStringView format) const;
    /// Reads H:mm[:ss[.fraction]] with an optional AM/PM.
    static TimeOfDay Parse(QStringView text);
    static std::optional<TimeOfDay> TryParse(QStringView text);

    /// Milliseconds only: the ticks below a millisecond are cut.
    QTime toQTime() const;
    static TimeOfDay fromQTime(QTime time);

    friend constexpr bool operator==(TimeOfDay a, TimeOfDay b) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(TimeOfDay a, TimeOfDay b) noexcept = default;

private:
    std::int64_t m_ticks = 0;
};

} // namespace vintrell::core
