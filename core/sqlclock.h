#pragma once

// The clocks of SQL Server's two older date-time types: datetime keeps three-hundredths of a
// second, smalldatetime whole minutes. Every place that writes, compares or predicts such a value
// rounds here, so they all agree on the last instants of a day.

#include "core/timespan.h"

#include <cstdint>

namespace vintrell::core {

/// Three-hundredths of a second in a day: the time of a datetime lies in 0..this - 1.
inline constexpr std::int64_t ThreeHundredthsPerDay = 300LL * 86400;

/// The three-hundredths of a second from 0001-01-01 that a datetime keeps for non-negative
/// ticks: the nearest one, halves up. From 23:59:59.99834 on, that is the next midnight, so the
/// quotient by ThreeHundredthsPerDay is the day and the remainder the time within it.
constexpr std::int64_t ThreeHundredthsOf(std::int64_t ticks)
{
    // A unit is 100000/3 ticks. Split at the day first: ticks times 3 would overflow near the
    // year 9999.
    return ticks / TimeSpan::TicksPerDay * ThreeHundredthsPerDay
           + (ticks % TimeSpan::TicksPerDay * 3 + 50000) / 100000;
}

/// The ticks at which a count of three-hundredths from 0001-01-01 begins (a third of a
/// millisecond is 3333.33 ticks, cut to whole ticks).
constexpr std::int64_t TicksOfThreeHundredths(std::int64_t units)
{
    return units / ThreeHundredthsPerDay * TimeSpan::TicksPerDay
           + units % ThreeHundredthsPerDay * 100000 / 3;
}

/// The minutes from 0001-01-01 that a smalldatetime keeps for non-negative ticks: rounded to
/// three-hundredths first and then to the minute at 30 seconds, so 29.998 seconds round down and
/// 29.999 up, and 23:59:30 becomes the next midnight.
constexpr std::int64_t SmallDateTimeMinutesOf(std::int64_t ticks)
{
    constexpr std::int64_t perMinute = 300 * 60;
    return (ThreeHundredthsOf(ticks) + perMinute / 2) / perMinute;
}

} // namespace vintrell::core
