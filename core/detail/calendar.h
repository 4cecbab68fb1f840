#pragma once

#include <cstdint>

// Proleptic Gregorian calendar arithmetic on day numbers counted from 0001-01-01 (day 0).
namespace vintrell::core::detail {

constexpr std::int64_t TicksPerDay = 864000000000LL;
constexpr std::int64_t MaxDayNumber = 3652058; // 9999-12-31

constexpr bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

/// True when year, month and day name a date from 0001-01-01 to 9999-12-31.
constexpr bool isValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

/// The day number of a valid date.
constexpr std::int64_t dayNumber(int year, int month, int day)
{
    constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const std::int64_t y = year - 1;
    std::int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + before[month - 1] + day - 1;
    if (month > 2 && isLeapYear(year))
        ++n;
    return n;
}

struct CivilDate
{
    int year;
    int month;
    int day;
};

/// The date of a day number from 0 to MaxDayNumber.
constexpr CivilDate civilDate(std::int64_t days)
{
    const std::int64_t n400 = days / 146097;
    std::int64_t rest = days % 146097;
    std::int64_t n100 = rest / 36524;
    if (n100 == 4)
        n100 = 3; // the last day of a 400-year cycle
    rest -= n100 * 36524;
    const std::int64_t n4 = rest / 1461;
    rest %= 1461;
    std::int64_t n1 = rest / 365;
    if (n1 == 4)
        n1 = 3; // the last day of a leap year
    rest -= n1 * 365;
    const int year = int(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    int month = 1;
    while (rest >= daysInMonth(year, month)) {
        rest -= daysInMonth(year, month);
        ++month;
    }
    return {year, month, int(rest) + 1};
}

} // namespace vintrell::core::detail
