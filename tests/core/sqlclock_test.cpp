#include "core/datetime.h"
#include "core/sqlclock.h"

#include <gtest/gtest.h>

using namespace vintrell::core;

namespace {

constexpr std::int64_t kDay = TimeSpan::TicksPerDay;

// The ticks of a clock reading on 2024-02-29 (a leap day, so the carry crosses a month end),
// plus some ticks below the millisecond.
std::int64_t at(int hour, int minute, int second, int millisecond, std::int64_t ticks = 0)
{
    return DateTime(2024, 2, 29, hour, minute, second, millisecond).Ticks() + ticks;
}

const std::int64_t kLeapDay = Date(2024, 2, 29).DayNumber();

struct Rounding
{
    const char *what;
    std::int64_t ticks;
    std::int64_t day;   // day number the value lands on
    std::int64_t units; // three-hundredths within that day
};

class ThreeHundredths : public ::testing::TestWithParam<Rounding> {};

} // namespace

// What SQL Server stores for a datetime: .000, .003 or .007 of each hundredth, the nearest one,
// halves up, and from 23:59:59.99834 on the next day's midnight.
TEST_P(ThreeHundredths, NearestUnitCarryingIntoTheNextDay)
{
    const Rounding &r = GetParam();
    EXPECT_EQ(ThreeHundredthsOf(r.ticks), r.day * ThreeHundredthsPerDay + r.units) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    SqlClock, ThreeHundredths,
    ::testing::Values(
        Rounding{"midnight", at(0, 0, 0, 0), kLeapDay, 0},
        Rounding{".001 keeps .000", at(0, 0, 0, 1), kLeapDay, 0},
        Rounding{".0016666 keeps .000", at(0, 0, 0, 1, 6666), kLeapDay, 0},
        Rounding{".0016667 keeps .003", at(0, 0, 0, 1, 6667), kLeapDay, 1},
        Rounding{".002 keeps .003", at(0, 0, 0, 2), kLeapDay, 1},
        Rounding{".004 keeps .003", at(0, 0, 0, 4), kLeapDay, 1},
        Rounding{".005 keeps .007", at(0, 0, 0, 5), kLeapDay, 2},
        Rounding{"12:34:56.789 keeps .790", at(12, 34, 56, 789), kLeapDay, (12 * 3600 + 34 * 60 + 56) * 300 + 237},
        Rounding{"23:59:59.997", at(23, 59, 59, 997), kLeapDay, ThreeHundredthsPerDay - 1},
        Rounding{"23:59:59.998 keeps .997", at(23, 59, 59, 998), kLeapDay, ThreeHundredthsPerDay - 1},
        Rounding{"23:59:59.9983333 keeps .997", at(23, 59, 59, 998, 3333), kLeapDay, ThreeHundredthsPerDay - 1},
        Rounding{"23:59:59.9983334 is the next midnight", at(23, 59, 59, 998, 3334), kLeapDay + 1, 0},
        Rounding{"23:59:59.9984 is the next midnight", at(23, 59, 59, 998, 4000), kLeapDay + 1, 0},
        Rounding{"23:59:59.999 is the next midnight", at(23, 59, 59, 999), kLeapDay + 1, 0},
        Rounding{"23:59:59.9999999 is the next midnight", at(23, 59, 59, 999, 9999), kLeapDay + 1, 0},
        Rounding{"0001-01-01", 0, 0, 0},
        // The last tick of the calendar rounds past it without overflowing.
        Rounding{"9999-12-31 23:59:59.9999999", DateTime::MaxTicks, Date(9999, 12, 31).DayNumber() + 1, 0},
        Rounding{"9999-12-31 23:59:59.997", DateTime(9999, 12, 31, 23, 59, 59, 997).Ticks(), Date(9999, 12, 31).DayNumber(),
                 ThreeHundredthsPerDay - 1}));

TEST(SqlClock, UnitsBeginAtWholeTicksOfTheirDay)
{
    const std::int64_t day = kLeapDay * ThreeHundredthsPerDay;
    EXPECT_EQ(TicksOfThreeHundredths(day), kLeapDay * kDay);
    EXPECT_EQ(TicksOfThreeHundredths(day + 1), kLeapDay * kDay + 33333);
    EXPECT_EQ(TicksOfThreeHundredths(day + 2), kLeapDay * kDay + 66666);
    EXPECT_EQ(TicksOfThreeHundredths(day + 3), kLeapDay * kDay + 100000);
    EXPECT_EQ(TicksOfThreeHundredths(day + ThreeHundredthsPerDay - 1), at(23, 59, 59, 996, 6666));
    EXPECT_EQ(TicksOfThreeHundredths(day + ThreeHundredthsPerDay), (kLeapDay + 1) * kDay);
    // The last unit of the calendar, without overflowing on the way.
    const std::int64_t last = (Date(9999, 12, 31).DayNumber() + 1) * ThreeHundredthsPerDay - 1;
    EXPECT_EQ(TicksOfThreeHundredths(last), DateTime(9999, 12, 31, 23, 59, 59, 996).Ticks() + 6666);
    // Every unit of a second reads back as itself.
    for (std::int64_t u = day; u < day + 300; ++u)
        EXPECT_EQ(ThreeHundredthsOf(TicksOfThreeHundredths(u)), u);
}

// smalldatetime rounds the datetime value to the minute at 30 seconds: 29.998 s is kept as
// 29.997 and rounds down, 29.999 rounds up, and the day's last half minute is the next midnight.
TEST(SqlClock, SmallDateTimeMinutesRoundAfterThreeHundredths)
{
    const std::int64_t first = kLeapDay * 1440;
    EXPECT_EQ(SmallDateTimeMinutesOf(at(10, 20, 0, 0)), first + 620);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(10, 20, 29, 998)), first + 620);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(10, 20, 29, 998, 3333)), first + 620);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(10, 20, 29, 998, 3334)), first + 621);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(10, 20, 29, 999)), first + 621);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(10, 20, 59, 999)), first + 621);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(23, 59, 29, 998)), first + 1439);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(23, 59, 30, 0)), first + 1440);
    EXPECT_EQ(SmallDateTimeMinutesOf(at(23, 59, 59, 999, 9999)), first + 1440);
}
