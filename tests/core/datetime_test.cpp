/*
 * Checks the date and time value types: calendar steps, text in both directions, zone conversions,
 * and the crossing to and from Qt's types. Most tables pair a small case struct with a
 * parameterized test, while shorter ones loop over a local array and name the failing row with a
 * trace. The process-wide time zone is set once while globals are initialized, and later
 * expectations for local values are worked out by hand from it, so a test that changed it would
 * upset the others. Cases that need another zone therefore hand it to a child process. Equality
 * between date-times looks at the ticks and not the kind, so kinds are checked in separate lines.
 */
#include "core/datetime.h"
#include "core/valueerrors.h"

#include "probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vintrell::core;

namespace {

// Local time in these tests is Central European: +01:00 in winter, +02:00 from the last Sunday of
// March to the last Sunday of October. A POSIX rule needs no time-zone database.
const int kZoneSet = [] {
    // POSIX writes the offset with the opposite sign, so "CET-1" is one hour ahead of UTC. M3.5.0
    // means month 3, last week, Sunday, at the default 02:00; the "/3" moves the October change to
    // 03:00 summer time. The final 1 replaces a TZ already in the environment, so the results
    // don't depend on the machine's own zone.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library read TZ again; without it, a zone loaded earlier could stay in force.
    tzset();
    return 0;
}();

// Ticks are 100 ns, so a day is 864,000,000,000 of them.
constexpr std::int64_t kDay = TimeSpan::TicksPerDay;

// The shared example value, 2024-05-01 13:45:12.1234567. Many expected texts and tick sums below
// are derived from it, so changing it means reworking them all.
DateTime sample(DateTimeKind kind = DateTimeKind::Unspecified)
{
    // 1234567 ticks are 0.1234567 s. All seven fraction digits differ, so a dropped, rounded or
    // swapped digit shows in the text.
    return DateTime(2024, 5, 1, 13, 45, 12, kind).AddTicks(1234567);
}

// Turns Qt text into a standard string, so that a failed comparison or a trace prints readable
// characters.
std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

// Proves the calendar by induction: day 0 is 1 January of year 1, each later day must follow its
// predecessor, and the last must be 31 December 9999. The final check matters because the step
// rule alone would accept a month that ended too early.
TEST(Calendar, EveryDayNumberMapsToItsDateAndBack)
{
    Date previous = Date::FromDayNumber(0);
    EXPECT_EQ(previous.Year(), 1);
    EXPECT_EQ(previous.Month(), 1);
    EXPECT_EQ(previous.Day(), 1);
    for (int n = 1; n <= Date::MaxDayNumber; ++n) {
        const Date d = Date::FromDayNumber(n);
        const int y = d.Year(), m = d.Month(), day = d.Day();
        // Each day follows the one before it: the next day of the month, or the 1st after the last.
        const bool nextDay = y == previous.Year() && m == previous.Month() && day == previous.Day() + 1;
        // The 1st may follow any day of the previous month; month length is not judged here.
        // December to January is the one step where the year must grow as well.
        const bool nextMonth = day == 1 && ((m == previous.Month() + 1 && y == previous.Year())
                                            || (m == 1 && previous.Month() == 12 && y == previous.Year() + 1));
        // An assertion that ends the test at the first bad day, since one wrong day could
        // otherwise produce a failure for each of the millions after it.
        ASSERT_TRUE(nextDay || nextMonth) << y << '-' << m << '-' << day;
        // The reverse direction: building the date from its parts must give back the same day
        // number.
        ASSERT_EQ(Date(y, m, day).DayNumber(), n);
        previous = d;
    }
    EXPECT_EQ(previous, Date(9999, 12, 31));
}

// Pins absolute values, which the walk over day numbers cannot do for weekdays and ticks. For
// 2024-05-01 the day of the year is 31 + 29 + 31 + 30 + 1 = 122, and 2000-02-29 lies 59 days after
// 1 January, so it is day 60.
TEST(Calendar, KnownTicksAndWeekdays)
{
    struct Case
    {
        int y, m, d;
        std::int64_t ticks;
        DayOfWeek weekday;
        int dayOfYear;
    };
    // Ticks as day counts from 0001-01-01 times 864,000,000,000, worked out with Python's datetime.
    const Case cases[] = {
        {1, 1, 1, 0, DayOfWeek::Monday, 1},
        {1970, 1, 1, 621355968000000000LL, DayOfWeek::Thursday, 1},
        {2000, 1, 1, 630822816000000000LL, DayOfWeek::Saturday, 1},
        {2000, 2, 29, 630822816000000000LL + 59 * kDay, DayOfWeek::Tuesday, 60},
        {2024, 5, 1, 638501184000000000LL, DayOfWeek::Wednesday, 122},
        {2024, 12, 31, 638712000000000000LL, DayOfWeek::Tuesday, 366},
        {2023, 12, 31, 638395776000000000LL, DayOfWeek::Sunday, 365},
        {9999, 12, 31, 3155378112000000000LL, DayOfWeek::Friday, 365},
    };
    for (const auto &c : cases) {
        // Labels a failure with the date as one number, for example 20240501.
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        const DateTime dt(c.y, c.m, c.d);
        EXPECT_EQ(dt.Ticks(), c.ticks);
        EXPECT_EQ(dt.DayOfWeek(), c.weekday);
        EXPECT_EQ(dt.DayOfYear(), c.dayOfYear);
    }
    // One tick before the end of the last day: 3155378112000000000 + 864000000000 - 1.
    EXPECT_EQ(DateTime::MaxValue().Ticks(), 3155378975999999999LL);
    EXPECT_EQ(DateTime::MaxValue().ToString(u"yyyy-MM-dd HH:mm:ss.fffffff"), QStringLiteral("9999-12-31 23:59:59.9999999"));
    EXPECT_EQ(DateTime::UnixEpoch().Ticks(), 621355968000000000LL);
    EXPECT_EQ(DateTime::UnixEpoch().Kind(), DateTimeKind::Utc);
}

// Each line breaks one limit. Century years are leap years only when divisible by 400, so 29
// February is refused in 2100 and accepted in 2000.
TEST(Calendar, InvalidPartsAreRefused)
{
    EXPECT_THROW(DateTime(2023, 2, 29), ArgumentError);
    EXPECT_THROW(DateTime(2100, 2, 29), ArgumentError);
    EXPECT_NO_THROW(DateTime(2000, 2, 29));
    EXPECT_THROW(DateTime(2024, 4, 31), ArgumentError);
    EXPECT_THROW(DateTime(0, 1, 1), ArgumentError);
    EXPECT_THROW(DateTime(10000, 1, 1), ArgumentError);
    EXPECT_THROW(DateTime(2024, 13, 1), ArgumentError);
    EXPECT_THROW(DateTime(2024, 1, 1, 24, 0, 0), ArgumentError);
    EXPECT_THROW(DateTime(2024, 1, 1, 0, 60, 0), ArgumentError);
    EXPECT_THROW(DateTime(2024, 1, 1, 0, 0, 0, 1000), ArgumentError);
    // With a single number the constructor takes ticks, so this and the next line test both ends
    // of the tick range, not a year.
    EXPECT_THROW(DateTime(-1), ArgumentError);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), ArgumentError);
    EXPECT_THROW(Date::FromDayNumber(Date::MaxDayNumber + 1), ArgumentError);
}

// One month step: the start date, the signed number of months, and the expected date.
struct MonthCase
{
    int y, m, d;
    int months;
    int ey, em, ed; // ey 0: out of range
};

class CalendarMonths : public ::testing::TestWithParam<MonthCase>
{};

// Adding months keeps the day where the target month has it and otherwise takes that month's last
// day. The time of day and the kind must come through unchanged, and a result outside years 1 to
// 9999 must throw.
TEST_P(CalendarMonths, ClampToTheEndOfTheMonth)
{
    const auto &c = GetParam();
    // A time of 10:30 plus 7 ticks and the UTC kind make it visible if the step rebuilds the value
    // from its date alone.
    const DateTime start = DateTime(c.y, c.m, c.d, 10, 30, 0, DateTimeKind::Utc).AddTicks(7);
    if (c.ey == 0) {
        EXPECT_THROW(start.AddMonths(c.months), ArgumentError);
        // Leaves before the expected date is built at the end, because 0, 0, 0 is not a valid
        // date.
        return;
    }
    const DateTime moved = start.AddMonths(c.months);
    EXPECT_EQ(moved.Year(), c.ey);
    EXPECT_EQ(moved.Month(), c.em);
    EXPECT_EQ(moved.Day(), c.ed);
    EXPECT_EQ(moved.TimeOfDaySpan(), start.TimeOfDaySpan());
    EXPECT_EQ(moved.Kind(), DateTimeKind::Utc);
    // Whole years must agree with AddYears, for negative steps too: -1200 months are -100 years. A
    // step such as -17 leaves a remainder of -5 and is skipped.
    if (c.months % 12 == 0) {
        EXPECT_EQ(start.AddYears(c.months / 12), moved);
    }
    // The date-only type has to clamp in the same way.
    EXPECT_EQ(Date(c.y, c.m, c.d).AddMonths(c.months), Date(c.ey, c.em, c.ed));
}

// Counting months from year 0, May 2024 is 2024 * 12 + 4 = 24292; minus 17 is 24275, which is 2022
// * 12 + 11, so December 2022. The 1200-month rows clamp 29 February to the 28th in 2100 and 1900,
// which are not leap years. 120000 months are 10000 years and leave the range at once.
INSTANTIATE_TEST_SUITE_P(
    Table, CalendarMonths,
    ::testing::Values(MonthCase{2024, 1, 31, 1, 2024, 2, 29}, MonthCase{2023, 1, 31, 1, 2023, 2, 28},
                      MonthCase{2024, 3, 31, -1, 2024, 2, 29}, MonthCase{2024, 3, 31, 1, 2024, 4, 30},
                      MonthCase{2024, 12, 31, 2, 2025, 2, 28}, MonthCase{2024, 5, 15, -17, 2022, 12, 15},
                      MonthCase{2024, 5, 15, 0, 2024, 5, 15}, MonthCase{2024, 2, 29, 12, 2025, 2, 28},
                      MonthCase{2024, 2, 29, 48, 2028, 2, 29}, MonthCase{2024, 2, 29, -1200, 1924, 2, 29},
                      MonthCase{2000, 2, 29, 1200, 2100, 2, 28}, MonthCase{2000, 2, 29, -1200, 1900, 2, 28},
                      MonthCase{1, 1, 31, 1, 1, 2, 28}, MonthCase{9999, 11, 30, 1, 9999, 12, 30},
                      MonthCase{9999, 12, 1, 1, 0, 0, 0}, MonthCase{1, 1, 15, -1, 0, 0, 0},
                      MonthCase{2024, 1, 1, 120000, 0, 0, 0}));

// Each row is checked four ways: adding days, subtracting the two dates, and adding and
// subtracting a span. The last row covers the whole range, 3652058 days from the first date to the
// last.
TEST(CalendarArithmetic, DaysAcrossLeapYearsAndMonthEnds)
{
    struct Case
    {
        DateTime from;
        std::int64_t days;
        DateTime to;
    };
    const Case cases[] = {
        {DateTime(2023, 12, 31), 60, DateTime(2024, 2, 29)},
        {DateTime(2024, 2, 28), 1, DateTime(2024, 2, 29)},
        {DateTime(2024, 2, 29), 1, DateTime(2024, 3, 1)},
        {DateTime(2100, 2, 28), 1, DateTime(2100, 3, 1)},
        {DateTime(2000, 2, 28), 1, DateTime(2000, 2, 29)},
        {DateTime(2024, 3, 1), -1, DateTime(2024, 2, 29)},
        {DateTime(2024, 1, 1), 366, DateTime(2025, 1, 1)},
        {DateTime(2023, 1, 1), 365, DateTime(2024, 1, 1)},
        {DateTime(1, 1, 1), 3652058, DateTime(9999, 12, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.from.ToString(u"yyyy-MM-dd")));
        EXPECT_EQ(c.from.AddDays(c.days), c.to);
        EXPECT_EQ((c.to - c.from).Ticks(), c.days * kDay);
        EXPECT_EQ(c.from + TimeSpan::FromDays(c.days), c.to);
        EXPECT_EQ(c.to - TimeSpan::FromDays(c.days), c.from);
    }
    EXPECT_THROW(DateTime::MaxValue().AddTicks(1), ArgumentError);
    EXPECT_THROW(DateTime::MinValue().AddTicks(-1), ArgumentError);
    // The day count times the ticks per day does not fit in 64 bits, so this must be refused and
    // not wrap round to a date that looks valid.
    EXPECT_THROW(DateTime::MinValue().AddDays(INT64_MAX), ArgumentError);
    // The smallest span has no positive counterpart in 64 bits, so the subtraction cannot be done
    // by simply negating it.
    EXPECT_THROW(DateTime::MaxValue() - TimeSpan::MinValue(), ArgumentError);
    EXPECT_EQ(DateTime(2024, 3, 1) - DateTime(2024, 2, 1), TimeSpan::FromDays(29));
    EXPECT_EQ(sample().DateAtMidnight(), DateTime(2024, 5, 1));
    // The time of day is what remains of the ticks after whole days are taken out.
    EXPECT_EQ(sample().TimeOnly(), TimeOfDay::FromTicks(sample().Ticks() % kDay));
}

// Moving by years never fails: past year 9999 or before year 1 the result is held at that end
// of the range, with the kind kept; inside it, it is AddYears.
TEST(CalendarArithmetic, YearsSaturateAtTheEndsOfTheRange)
{
    // A leap day shows clamping and saturation side by side: 2024 + 7975 is 9999 and still gives
    // 28 February, while 7976 more years give year 10000 and so the maximum value. Downwards,
    // -2023 reaches year 1 and -2024 goes past it.
    const DateTime leap = DateTime(2024, 2, 29, 10, 30, 0, DateTimeKind::Utc);
    EXPECT_EQ(leap.AddYearsSaturated(1), DateTime(2025, 2, 28, 10, 30, 0));
    EXPECT_EQ(leap.AddYearsSaturated(-90), DateTime(1934, 2, 28, 10, 30, 0));
    EXPECT_EQ(leap.AddYearsSaturated(7975), DateTime(9999, 2, 28, 10, 30, 0));
    EXPECT_EQ(leap.AddYearsSaturated(-2023), DateTime(1, 2, 28, 10, 30, 0));
    EXPECT_EQ(leap.AddYearsSaturated(7976), DateTime::MaxValue());
    EXPECT_EQ(leap.AddYearsSaturated(-2024), DateTime::MinValue());
    EXPECT_EQ(leap.AddYearsSaturated(INT32_MAX), DateTime::MaxValue());
    EXPECT_EQ(leap.AddYearsSaturated(INT32_MIN), DateTime::MinValue());
    EXPECT_EQ(DateTime::MaxValue().AddYearsSaturated(0), DateTime::MaxValue());
    // INT32_MIN is absent from this list because the loop also uses the negated count, and its
    // negation does not fit in an int.
    for (const int years : {1, 7976, -2024, INT32_MAX}) {
        SCOPED_TRACE(years);
        EXPECT_EQ(leap.AddYearsSaturated(years).Kind(), DateTimeKind::Utc);
        EXPECT_EQ(DateTime(2024, 2, 29, DateTimeKind::Local).AddYearsSaturated(-years).Kind(), DateTimeKind::Local);
    }
}

// The "O" text writes seven fraction digits, then nothing for an unspecified value, Z for UTC and
// the offset for local. "o" and the default text give the same form.
TEST(DateTimeText, RoundTripTextForEachKind)
{
    // May is summer time: +02:00.
    EXPECT_EQ(sample().ToString(u"O"), QStringLiteral("2024-05-01T13:45:12.1234567"));
    EXPECT_EQ(sample(DateTimeKind::Utc).ToString(u"O"), QStringLiteral("2024-05-01T13:45:12.1234567Z"));
    EXPECT_EQ(sample(DateTimeKind::Local).ToString(u"o"), QStringLiteral("2024-05-01T13:45:12.1234567+02:00"));
    EXPECT_EQ(DateTime(2024, 1, 15, 0, 0, 0, DateTimeKind::Local).ToString(),
              QStringLiteral("2024-01-15T00:00:00.0000000+01:00"));
    EXPECT_EQ(DateTime().ToString(), QStringLiteral("0001-01-01T00:00:00.0000000"));

    // Compared in UTC because parsing turns a Z text into local time: 13:45:12Z comes back as
    // 15:45:12 local, with different ticks but the same instant. Only an unspecified value keeps
    // its kind on the way back.
    for (const DateTimeKind kind : {DateTimeKind::Unspecified, DateTimeKind::Utc, DateTimeKind::Local}) {
        const DateTime original = sample(kind);
        const DateTime back = DateTime::Parse(original.ToString(u"O"));
        EXPECT_EQ(back.ToUniversalTime(), original.ToUniversalTime()) << int(kind);
        if (kind == DateTimeKind::Unspecified)
            EXPECT_EQ(back.Kind(), DateTimeKind::Unspecified);
        else
            EXPECT_EQ(back.Kind(), DateTimeKind::Local);
    }
}

// A value, a pattern and the exact text expected from it.
struct FormatCase
{
    DateTime value;
    const char16_t *format;
    const char *expected;
};

class DateTimeFormat : public ::testing::TestWithParam<FormatCase>
{};

TEST_P(DateTimeFormat, CustomPatterns)
{
    const auto &c = GetParam();
    EXPECT_EQ(str(c.value.ToString(QStringView(c.format))), c.expected);
}

// Lower-case f cuts and does not round, so 23:59:59.9999999 prints as .999. Upper-case F drops
// trailing zeros, and the point with them when no digit is left. A lone letter names a whole
// standard pattern, as "s" does, and a leading % makes it a custom one, so "%d" is the day number.
// K prints Z for UTC, the offset for local and nothing for unspecified. At midnight h gives 12 and
// H gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeFormat,
    ::testing::Values(
        FormatCase{sample(), u"yyyy-MM-dd HH:mm:ss.fff", "2024-05-01 13:45:12.123"},
        FormatCase{sample(), u"yyyyMMdd-HHmmss-fff", "20240501-134512-123"},
        FormatCase{sample(), u"yyyy-MM-ddTHH:mm:ss.fffffff", "2024-05-01T13:45:12.1234567"},
        FormatCase{sample(), u"yyyy-MM-dd HH:mm:ss.FFFFFFF", "2024-05-01 13:45:12.1234567"},
        FormatCase{DateTime(2024, 5, 1, 13, 45, 12, 500), u"yyyy-MM-dd HH:mm:ss.FFFFFFF", "2024-05-01 13:45:12.5"},
        FormatCase{DateTime(2024, 5, 1, 13, 45, 12), u"yyyy-MM-dd HH:mm:ss.FFFFFFF", "2024-05-01 13:45:12"},
        FormatCase{DateTime(2024, 5, 1, 13, 45, 12), u"yyyy-MM-ddTHH:mm:ss", "2024-05-01T13:45:12"},
        FormatCase{DateTime(2024, 5, 1, 23, 59, 59).AddTicks(9999999), u"HH:mm:ss.fff", "23:59:59.999"},
        FormatCase{DateTime(2024, 5, 1, 0, 0, 0).AddTicks(5), u"ss.ffffff|ss.fffffff", "00.000000|00.0000005"},
        FormatCase{sample(), u"yyyy-MM-dd", "2024-05-01"},
        FormatCase{sample(), u"dddd, MMMM d, yyyy h:mm tt", "Wednesday, May 1, 2024 1:45 PM"},
        FormatCase{DateTime(2009, 2, 3, 0, 5, 0), u"ddd MMM d yy y h hh H HH t", "Tue Feb 3 09 9 12 12 0 00 A"},
        FormatCase{DateTime(2009, 2, 3, 9, 5, 7), u"H:m:s M/d", "9:5:7 2/3"},
        FormatCase{sample(), u"'yyyy' \"MM\" \\y \\\\", "yyyy MM y \\"},
        FormatCase{sample(), u"%d", "1"}, FormatCase{sample(), u"s", "2024-05-01T13:45:12"},
        FormatCase{sample(DateTimeKind::Utc), u"u", "2024-05-01 13:45:12Z"},
        FormatCase{sample(DateTimeKind::Local), u"yyyy-MM-dd HH:mm:ss zzz", "2024-05-01 13:45:12 +02:00"},
        FormatCase{DateTime(2024, 1, 9, 8, 0, 0, DateTimeKind::Local), u"z zz zzz K", "+1 +01 +01:00 +01:00"},
        FormatCase{sample(DateTimeKind::Utc), u"zzz K", "+00:00 Z"}, FormatCase{sample(), u"%K", ""}));

// Eight f or F ask for more digits than the seven a tick has. The others are an open quote, a
// backslash with nothing after it, single letters that name no pattern, and a % without a letter
// to apply to.
TEST(DateTimeFormat, MalformedPatternsFail)
{
    for (const char16_t *format : {u"ffffffff", u"FFFFFFFF", u"'abc", u"yyyy\\", u"q", u"G", u"%", u"%%"}) {
        SCOPED_TRACE(str(QString::fromUtf16(format)));
        EXPECT_THROW(sample().ToString(QStringView(format)), FormatError);
    }
}

// A text with the ticks and kind it must parse to; for a refused text the kind is not looked at.
struct ParseCase
{
    const char16_t *text;
    std::int64_t ticks; // -1: refused
    DateTimeKind kind;
};

class DateTimeParse : public ::testing::TestWithParam<ParseCase>
{};

// TryParse and Parse must agree: a text refused by the first makes the second throw. The long
// fractions show the rounding on ticks: .12345675 is 1234567.5 and goes to the even 1234568,
// .12345665 is 1234566.5 and goes down to 1234566, and .123456651 is past the half and goes up to
// 1234567. Rounding can carry into the next day, and past the last day the text is refused.
TEST_P(DateTimeParse, InvariantForms)
{
    const auto &c = GetParam();
    const auto parsed = DateTime::TryParse(QStringView(c.text));
    if (c.ticks < 0) {
        // The streamed text is built only when the check fails, which is when a value is present
        // to print.
        EXPECT_FALSE(parsed.has_value()) << str(parsed->ToString());
        EXPECT_THROW(DateTime::Parse(QStringView(c.text)), FormatError);
        return;
    }
    // Ends the test when nothing was parsed, because the next lines read the value.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Ticks(), c.ticks) << str(parsed->ToString());
    EXPECT_EQ(parsed->Kind(), c.kind);
}

// Midnight on 2024-05-01, the same number as in the table of known ticks. Expected values below
// are sums on top of it, such as 13 * kH + 45 * kM for 13:45.
constexpr std::int64_t kMay1 = 638501184000000000LL;
constexpr std::int64_t kH = TimeSpan::TicksPerHour, kM = TimeSpan::TicksPerMinute, kS = TimeSpan::TicksPerSecond;
constexpr auto Unspec = DateTimeKind::Unspecified;
constexpr auto LocalKind = DateTimeKind::Local;

// A text without a zone keeps its clock time and stays unspecified; one with Z or an offset
// becomes local time. So 13:45:12-0330 is 17:15:12 UTC and, at +02:00 in May, 19:15:12. Slashed
// dates that start with a small number are read month first. Separators must not be mixed, 13
// cannot go with PM, and an offset of 15 hours is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeParse,
    ::testing::Values(
        ParseCase{u"2024-05-01", kMay1, Unspec}, ParseCase{u" 2024-5-1 ", kMay1, Unspec},
        ParseCase{u"2024/05/01", kMay1, Unspec}, ParseCase{u"05/01/2024", kMay1, Unspec},
        ParseCase{u"2024-05-01 13:45:12", kMay1 + 13 * kH + 45 * kM + 12 * kS, Unspec},
        ParseCase{u"2024-05-01T13:45", kMay1 + 13 * kH + 45 * kM, Unspec},
        ParseCase{u"2024-05-01T13:45:12.5", kMay1 + 13 * kH + 45 * kM + 12 * kS + 5000000, Unspec},
        ParseCase{u"5/1/2024 1:45 PM", kMay1 + 13 * kH + 45 * kM, Unspec},
        ParseCase{u"5/1/2024 12:05 am", kMay1 + 5 * kM, Unspec},
        ParseCase{u"2024-05-01T13:45:12.1234567Z", kMay1 + 15 * kH + 45 * kM + 12 * kS + 1234567, LocalKind},
        ParseCase{u"2024-05-01T13:45:12+02:00", kMay1 + 13 * kH + 45 * kM + 12 * kS, LocalKind},
        ParseCase{u"2024-05-01T13:45:12-0330", kMay1 + 19 * kH + 15 * kM + 12 * kS, LocalKind},
        // Fractions past seven digits round half to even.
        ParseCase{u"2024-05-01T00:00:00.12345675", kMay1 + 1234568, Unspec},
        ParseCase{u"2024-05-01T00:00:00.12345665", kMay1 + 1234566, Unspec},
        ParseCase{u"2024-05-01T00:00:00.123456651", kMay1 + 1234567, Unspec},
        ParseCase{u"2024-04-30T23:59:59.99999999", kMay1, Unspec},
        ParseCase{u"9999-12-31T23:59:59.99999999", -1, Unspec}, ParseCase{u"2024-02-30", -1, Unspec},
        ParseCase{u"2023-02-29", -1, Unspec}, ParseCase{u"2024-13-01", -1, Unspec},
        ParseCase{u"2024-05-01 24:00", -1, Unspec}, ParseCase{u"2024-05-01 13:60", -1, Unspec},
        ParseCase{u"2024-05-01 13:45:60", -1, Unspec}, ParseCase{u"2024-05-01 13 PM", -1, Unspec},
        ParseCase{u"2024-05-01 13:45 PM", -1, Unspec}, ParseCase{u"hello", -1, Unspec}, ParseCase{u"", -1, Unspec},
        ParseCase{u"2024-05-01T", -1, Unspec}, ParseCase{u"2024-05-01 13:45 +15:00", -1, Unspec},
        ParseCase{u"2024-05-01 x", -1, Unspec}, ParseCase{u"2024-05/01", -1, Unspec},
        ParseCase{u"0001-01-01T00:00:00+01:00", -1, Unspec},
        // Read as local time (+01:00 here) the instant lands beyond the range: refused, not clamped.
        ParseCase{u"9999-12-31T23:30:00Z", -1, Unspec}, ParseCase{u"9999-12-31T23:59:59-00:30", -1, Unspec},
        ParseCase{u"9999-12-31T22:59:59.9999999Z", DateTime::MaxTicks, LocalKind},
        ParseCase{u"9999-12-31T23:59:59.9999999+01:00", DateTime::MaxTicks, LocalKind}));

// A text with no date takes the current local date, so the expected date has to be read from the
// clock too.
TEST(DateTimeParse, TimeAloneTakesToday)
{
    const DateTime parsed = DateTime::Parse(u"13:45");
    EXPECT_EQ(parsed.TimeOfDaySpan(), TimeSpan(13, 45, 0));
    EXPECT_EQ(parsed.DateOnly(), Date::Today());
}

// Summer takes two hours off on the way to UTC, 13:45 to 11:45, and winter adds one on the way
// back, 12:00 to 13:00. Converting a value that already has the target kind must leave its ticks
// alone.
TEST(DateTimeZones, LocalAndUniversalConversions)
{
    const DateTime summer(2024, 5, 1, 13, 45, 0, DateTimeKind::Local);
    EXPECT_EQ(summer.ToUniversalTime(), DateTime(2024, 5, 1, 11, 45, 0));
    EXPECT_EQ(summer.ToUniversalTime().Kind(), DateTimeKind::Utc);
    const DateTime winterUtc(2024, 1, 15, 12, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(winterUtc.ToLocalTime(), DateTime(2024, 1, 15, 13, 0, 0));
    EXPECT_EQ(winterUtc.ToLocalTime().Kind(), DateTimeKind::Local);
    // An unspecified value is local time to ToUniversalTime and UTC to ToLocalTime.
    EXPECT_EQ(DateTime(2024, 5, 1, 13, 45, 0).ToUniversalTime(), DateTime(2024, 5, 1, 11, 45, 0));
    EXPECT_EQ(DateTime(2024, 5, 1, 13, 45, 0).ToLocalTime(), DateTime(2024, 5, 1, 15, 45, 0));
    EXPECT_EQ(summer.ToLocalTime().Ticks(), summer.Ticks());
    EXPECT_EQ(winterUtc.ToUniversalTime().Ticks(), winterUtc.Ticks());
    // Ticks below a millisecond survive the conversion.
    EXPECT_EQ(sample(DateTimeKind::Utc).ToLocalTime().ToUniversalTime().Ticks(), sample().Ticks());
    // Clamped at the ends of the range.
    EXPECT_EQ(DateTime(1, 1, 1, 0, 0, 0, DateTimeKind::Local).ToUniversalTime().Ticks(), 0);
    // The maximum value is read as UTC here, and adding the local offset would pass the end of the
    // range, so the result is held at the last tick. This differs from parsing, which refuses such
    // an instant.
    EXPECT_EQ(DateTime::MaxValue().ToLocalTime().Ticks(), DateTime::MaxTicks);
    // The offset function takes UTC ticks and answers in minutes, so 120 stands for +02:00.
    EXPECT_EQ(LocalOffsetMinutesAtUtc(DateTime(2024, 7, 1).Ticks()), 120);
    EXPECT_EQ(LocalOffsetMinutesAtUtc(DateTime(2024, 12, 1).Ticks()), 60);
}

// The clock cannot be fixed, so the readings are compared with a tolerance of a minute, once
// against Qt's clock and once against each other.
TEST(DateTimeZones, NowAndUtcNowAgree)
{
    const DateTime utc = DateTime::UtcNow();
    const DateTime local = DateTime::Now();
    EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    const std::int64_t qtUtc = DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()).Ticks();
    EXPECT_LT(std::abs(qtUtc - utc.Ticks()), 60 * kS);
    // Subtracting the two gives plain tick differences, kinds ignored, so it holds the zone offset
    // plus the time between the two calls. Taking the offset away should leave almost nothing.
    const std::int64_t offset = (local - utc).Ticks() - LocalOffsetMinutesAtUtc(utc.Ticks()) * kM;
    EXPECT_LT(std::abs(offset), 60 * kS);
    EXPECT_EQ(DateTime::Today().TimeOfDaySpan(), TimeSpan());
    const DateTimeOffset now = DateTimeOffset::Now();
    EXPECT_EQ(now.OffsetMinutes(), LocalOffsetMinutesAtUtc(now.UtcTicks()));
    EXPECT_EQ(DateTimeOffset::UtcNow().OffsetMinutes(), 0);
}

// A zone, a clock time in it and the whole line the probe must print for that time.
struct ZoneCase
{
    // A zone name, which needs the system's time-zone database, unlike the rule string this
    // process runs under.
    const char *zone;
    const char *clock;    // a local time repeated or skipped by a clock change
    const char *expected; // its "O" text as local time, then its UTC "O" text
};

class DateTimeZoneRules : public ::testing::TestWithParam<ZoneCase>
{};

// Each case runs in a fresh process with the zone as TZ: the clock time alone, after a summer
// date and after a winter date. The answer follows the zone's rules, never what the process
// converted before: a repeated time is standard time, a skipped time moves forward by the gap.
TEST_P(DateTimeZoneRules, RepeatedAndSkippedTimesIgnoreCallHistory)
{
    const auto &c = GetParam();
    // The child gets a copy of this process's environment with only TZ replaced, so the zone used
    // by the other tests is untouched.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(c.zone));
    const QString clock = QString::fromLatin1(c.clock);
    // Three histories: nothing, a summer date and a winter date. A conversion that leaned on the
    // last offset used would give different answers for the same clock time.
    const QStringList before[] = {{}, {QStringLiteral("2023-07-01T12:00:00")}, {QStringLiteral("2023-01-15T12:00:00")}};
    for (const QStringList &earlier : before) {
        SCOPED_TRACE(str(earlier.join(u' ')));
        // The probe handles its arguments in order within one process, so the earlier dates are
        // converted first and the clock under test comes last.
        const ProbeResult result = runProbe(QStringList{QStringLiteral("local-times")} + earlier + QStringList{clock},
                                            environment);
        ASSERT_TRUE(result.finished);
        ASSERT_EQ(result.exitCode, 0) << str(result.errors);
        // One line for each argument. This also makes sure there is a last line before it is read.
        ASSERT_EQ(result.lines.size(), earlier.size() + 1);
        EXPECT_EQ(str(result.lines.last()), c.expected);
    }
}

// In New York 01:30 on 5 November happens twice; standard time, -05:00, gives 06:30 UTC. On 12
// March 02:30 does not exist; read at -05:00 it is 07:30 UTC, which clocks there show as 03:30.
// The July row is an ordinary time, as a control.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeZoneRules,
    ::testing::Values(
        ZoneCase{"America/New_York", "2023-11-05T01:30:00",
                 "2023-11-05T01:30:00.0000000-05:00 2023-11-05T06:30:00.0000000Z"},
        ZoneCase{"America/New_York", "2023-03-12T02:30:00",
                 "2023-03-12T02:30:00.0000000-05:00 2023-03-12T07:30:00.0000000Z"},
        ZoneCase{"America/New_York", "2023-07-01T12:00:00",
                 "2023-07-01T12:00:00.0000000-04:00 2023-07-01T16:00:00.0000000Z"},
        ZoneCase{"Europe/Berlin", "2023-10-29T02:30:00",
                 "2023-10-29T02:30:00.0000000+01:00 2023-10-29T01:30:00.0000000Z"},
        ZoneCase{"Europe/Berlin", "2023-03-26T02:30:00",
                 "2023-03-26T02:30:00.0000000+01:00 2023-03-26T01:30:00.0000000Z"},
        // Chatham moves by an hour at 02:45 standard time: +12:45 in winter, +13:45 in summer.
        ZoneCase{"Pacific/Chatham", "2023-04-02T03:15:00",
                 "2023-04-02T03:15:00.0000000+12:45 2023-04-01T14:30:00.0000000Z"},
        ZoneCase{"Pacific/Chatham", "2023-09-24T03:00:00",
                 "2023-09-24T03:00:00.0000000+12:45 2023-09-23T14:15:00.0000000Z"}));

TEST(DateTimeQt, MillisecondsCrossOverAndTicksBelowAreCut)
{
    // 345 ms plus 6789 ticks is .3456789 s. Qt's type holds whole milliseconds, or 10,000 ticks,
    // so the 6789 must vanish on the way back and nothing more.
    const DateTime utc = DateTime(2024, 5, 1, 13, 45, 12, 345, DateTimeKind::Utc).AddTicks(6789);
    const QDateTime q = utc.toQDateTime();
    EXPECT_EQ(q.timeSpec(), Qt::UTC);
    EXPECT_EQ(q.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), QStringLiteral("2024-05-01 13:45:12.345"));
    const DateTime back = DateTime::fromQDateTime(q);
    EXPECT_EQ(back.Ticks(), utc.Ticks() - 6789);
    EXPECT_EQ(back.Kind(), DateTimeKind::Utc);
    const DateTime local = DateTime::fromQDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    EXPECT_EQ(local, DateTime(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    // A Qt value with a fixed offset is neither UTC nor local time, so the result has no kind to
    // carry that and comes back unspecified.
    EXPECT_EQ(DateTime::fromQDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::OffsetFromUTC, 3600)).Kind(),
              DateTimeKind::Unspecified);
    EXPECT_THROW(DateTime::fromQDateTime(QDateTime()), ArgumentError);
}

// The value pairs a clock time with an offset. Here 13:45:12 at +05:30 is 08:15:12 UTC and
// 10:15:12 in the tests' local time. Patterns print the clock time, except "u", which prints UTC.
TEST(DateTimeOffsetValue, OffsetClockAndInstant)
{
    const DateTimeOffset value(sample(), TimeSpan(5, 30, 0));
    EXPECT_EQ(value.ToString(), QStringLiteral("2024-05-01T13:45:12.1234567+05:30"));
    EXPECT_EQ(value.ToString(u"yyyy-MM-ddTHH:mm:ss.fffffffzzz"), QStringLiteral("2024-05-01T13:45:12.1234567+05:30"));
    EXPECT_EQ(value.ToString(u"yyyy-MM-dd HH:mm:ss.FFFFFFF zzz"), QStringLiteral("2024-05-01 13:45:12.1234567 +05:30"));
    EXPECT_EQ(value.ToString(u"z zz K"), QStringLiteral("+5 +05 +05:30"));
    EXPECT_EQ(value.ToString(u"u"), QStringLiteral("2024-05-01 08:15:12Z"));
    // A plain number as offset counts minutes, so -180 is -03:00.
    EXPECT_EQ(DateTimeOffset(sample(), -180).ToString(u"zzz"), QStringLiteral("-03:00"));
    EXPECT_EQ(value.UtcDateTime(), DateTime(2024, 5, 1, 8, 15, 12).AddTicks(1234567));
    EXPECT_EQ(value.UtcDateTime().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(value.ClockDateTime().Kind(), DateTimeKind::Unspecified);
    EXPECT_EQ(value.LocalDateTime(), DateTime(2024, 5, 1, 10, 15, 12).AddTicks(1234567));
    // Equal instants at different offsets are equal, but not exactly.
    const DateTimeOffset utc = value.ToUniversalTime();
    // Equality and ordering go by the instant; EqualsExact also wants the same offset.
    EXPECT_EQ(utc, value);
    EXPECT_FALSE(utc.EqualsExact(value));
    EXPECT_EQ(utc.ToString(), QStringLiteral("2024-05-01T08:15:12.1234567+00:00"));
    // 12:00 at +02:00 is 10:00 UTC, an hour before 11:00 UTC, although its clock time is later.
    EXPECT_LT(DateTimeOffset(DateTime(2024, 5, 1, 12, 0, 0), 120), DateTimeOffset(DateTime(2024, 5, 1, 11, 0, 0), 0));
    EXPECT_EQ(DateTimeOffset(DateTime(2024, 5, 1, 12, 0, 0), 120) - DateTimeOffset(DateTime(2024, 5, 1, 11, 0, 0), 0),
              TimeSpan::FromHours(-1));
    // Calendar steps work on the clock time and keep the offset.
    EXPECT_EQ(DateTimeOffset(DateTime(2024, 1, 31), 60).AddMonths(1).ToString(u"yyyy-MM-dd zzz"),
              QStringLiteral("2024-02-29 +01:00"));
    // From a date-time: UTC gets 0, local and unspecified the local offset then.
    EXPECT_EQ(DateTimeOffset(sample(DateTimeKind::Utc)).OffsetMinutes(), 0);
    EXPECT_EQ(DateTimeOffset(sample(DateTimeKind::Local)).OffsetMinutes(), 120);
    EXPECT_EQ(DateTimeOffset(DateTime(2024, 1, 1)).OffsetMinutes(), 60);
    // Offsets must be whole minutes and not reach 15 hours; the parse table below shows that even
    // 14:01 is too much.
    EXPECT_THROW(DateTimeOffset(sample(), 15 * 60), ArgumentError);
    EXPECT_THROW(DateTimeOffset(sample(), TimeSpan(0, 0, 30)), ArgumentError);
    EXPECT_THROW(DateTimeOffset(DateTime(), 60), ArgumentError); // the instant would be before year 1
    const QDateTime q = value.toQDateTime();
    EXPECT_EQ(q.offsetFromUtc(), 5 * 3600 + 1800);
    // Qt keeps 123 ms of the .1234567 s, so 4567 ticks are lost while the offset of 330 minutes
    // survives.
    EXPECT_TRUE(DateTimeOffset::fromQDateTime(q).EqualsExact(DateTimeOffset(value.ClockDateTime().AddTicks(-4567), 330)));
}

// Unlike the plain date-time, which converts to local time, this type keeps the offset written in
// the text. Without one it takes the local offset for that date, +02:00 in May and +01:00 in
// January. 23:00 at -02:00 on the last day is refused because its instant lies in year 10000.
TEST(DateTimeOffsetValue, ParseKeepsTheOffset)
{
    struct Case
    {
        const char16_t *text;
        const char *expected; // "O" text, or nullptr when refused
    };
    const Case cases[] = {
        {u"2024-05-01T13:45:12.1234567+05:30", "2024-05-01T13:45:12.1234567+05:30"},
        {u"2024-05-01T13:45:12-03:00", "2024-05-01T13:45:12.0000000-03:00"},
        {u"2024-05-01 13:45:12Z", "2024-05-01T13:45:12.0000000+00:00"},
        {u"2024-05-01 13:45", "2024-05-01T13:45:00.0000000+02:00"},
        {u"2024-01-01", "2024-01-01T00:00:00.0000000+01:00"},
        {u"2024-05-01 13:45 +14:01", nullptr},
        {u"9999-12-31T23:00:00-02:00", nullptr},
        {u"not a date", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(str(QString::fromUtf16(c.text)));
        const auto parsed = DateTimeOffset::TryParse(QStringView(c.text));
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value());
            EXPECT_THROW(DateTimeOffset::Parse(QStringView(c.text)), FormatError);
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(str(parsed->ToString()), c.expected);
        // The printed text must parse back to the same clock time and offset, not just the same
        // instant.
        EXPECT_TRUE(DateTimeOffset::Parse(parsed->ToString()).EqualsExact(*parsed));
    }
}

struct SpanTextCase
{
    std::int64_t ticks;
    const char *text;
};

class TimeSpanText : public ::testing::TestWithParam<SpanTextCase>
{};

// The default text and "c" must be the same, and parsing that text must return the exact ticks.
TEST_P(TimeSpanText, ConstantFormAndBack)
{
    const auto &c = GetParam();
    EXPECT_EQ(str(TimeSpan(c.ticks).ToString()), c.text);
    EXPECT_EQ(str(TimeSpan(c.ticks).ToString(u"c")), c.text);
    EXPECT_EQ(TimeSpan::Parse(QString::fromLatin1(c.text)).Ticks(), c.ticks);
}

// The day part appears only when it is not zero, and the fraction either has seven digits or is
// left out. The last row needs care in both directions: its magnitude is one more than the largest
// 64-bit number, so it cannot be handled by negating the ticks first.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeSpanText,
    ::testing::Values(SpanTextCase{0, "00:00:00"}, SpanTextCase{1, "00:00:00.0000001"},
                      SpanTextCase{TimeSpan(1, 2, 3, 4, 500).Ticks(), "1.02:03:04.5000000"},
                      SpanTextCase{-TimeSpan(1, 5, 0).Ticks(), "-01:05:00"},
                      SpanTextCase{TimeSpan(0, 23, 59, 59, 999).Ticks() + 9999, "23:59:59.9999999"},
                      SpanTextCase{-kDay - 1, "-1.00:00:00.0000001"},
                      SpanTextCase{INT64_MAX, "10675199.02:48:05.4775807"},
                      SpanTextCase{INT64_MIN, "-10675199.02:48:05.4775808"}));

// Letters here stand for parts of the span, and other characters need a backslash or quotes.
// Because the point is escaped it is plain text and stays even when F prints no digits, giving
// "01:05:00.". Custom patterns print no sign, so minus 1:05 comes out as "T1:5".
TEST(TimeSpanText, CustomFormats)
{
    const TimeSpan hourFive(1, 5, 0);
    EXPECT_EQ(hourFive.ToString(u"hh\\:mm\\:ss\\.FFFFFFF"), QStringLiteral("01:05:00."));
    EXPECT_EQ((hourFive + TimeSpan(5000000)).ToString(u"hh\\:mm\\:ss\\.FFFFFFF"), QStringLiteral("01:05:00.5"));
    EXPECT_EQ(TimeSpan(1, 2, 3, 4, 5).ToString(u"d\\.hh\\:mm\\:ss\\.fff"), QStringLiteral("1.02:03:04.005"));
    EXPECT_EQ(TimeSpan(-hourFive).ToString(u"'T'h':'m"), QStringLiteral("T1:5"));
    EXPECT_EQ(TimeSpan(3, 0, 0, 0).ToString(u"ddd"), QStringLiteral("003"));
    EXPECT_THROW(hourFive.ToString(u"hhh"), FormatError);
    EXPECT_THROW(hourFive.ToString(u"ffffffff"), FormatError);
    EXPECT_THROW(hourFive.ToString(u"'open"), FormatError);
}

// Two numbers are hours and minutes, one number is days, and a day part may be set off by a point
// or a colon.
TEST(TimeSpanText, ParseForms)
{
    struct Case
    {
        const char *text;
        std::int64_t ticks; // INT64_MIN: refused
    };
    // "24:00:00" cannot be hours, so it becomes 24 days, and "-29:12:18" is 29 days, 12 hours and
    // 18 minutes, negated. The second reading has limits of its own: "24:24:00" fails on 24 hours
    // and "24:00:60" on 60 minutes. "24:00" has just two numbers and gets no such second reading.
    // 10675200 days exceed what 64-bit ticks can hold.
    const Case cases[] = {
        {"1:05", TimeSpan(1, 5, 0).Ticks()},
        {" 01:05:30 ", TimeSpan(1, 5, 30).Ticks()},
        {"1:2:3.1234567", TimeSpan(1, 2, 3).Ticks() + 1234567},
        {"1:2:3.5", TimeSpan(1, 2, 3).Ticks() + 5000000},
        {"1.02:03:04", TimeSpan(1, 2, 3, 4).Ticks()},
        {"1.02:03", TimeSpan(1, 2, 3, 0).Ticks()},
        {"2:01:02:03.25", TimeSpan(2, 1, 2, 3, 250).Ticks()},
        {"-0:00:01", -kS},
        {"5", 5 * kDay},
        {"-3", -3 * kDay},
        // Three numbers beyond hours, minutes and seconds are days, hours and minutes.
        {"24:00:00", 24 * kDay},
        {"-29:12:18", -TimeSpan(29, 12, 18, 0).Ticks()},
        {"23:59:59", TimeSpan(23, 59, 59).Ticks()},
        {"1:2:60", INT64_MIN},
        {"1:60:00", INT64_MIN},
        {"24:24:00", INT64_MIN},
        {"24:00:60", INT64_MIN},
        {"10675200:00:00", INT64_MIN},
        {"24:00:00.5", INT64_MIN},
        {"24:00", INT64_MIN},
        {"1:60", INT64_MIN},
        {"1:00:60", INT64_MIN},
        {"1:2:3.12345678", INT64_MIN},
        {"10675200", INT64_MIN},
        {"10675199.23:00:00", INT64_MIN},
        {"abc", INT64_MIN},
        {"", INT64_MIN},
        {"1:", INT64_MIN},
        {":1", INT64_MIN},
        {"1.5", INT64_MIN},
        {"--1:00", INT64_MIN},
        {"1:00 x", INT64_MIN},
        {"1:2.5", INT64_MIN},
        {"1:2:3:4:5", INT64_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = TimeSpan::TryParse(QString::fromLatin1(c.text));
        // The smallest tick value marks a refusal, so it cannot be an expected result here; the
        // constant-form table covers it.
        if (c.ticks == INT64_MIN) {
            EXPECT_FALSE(parsed.has_value());
            // Accepts any exception type, as the table mixes malformed texts with numbers that are
            // out of range.
            EXPECT_ANY_THROW(TimeSpan::Parse(QString::fromLatin1(c.text)));
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->Ticks(), c.ticks);
        }
    }
}

// Each part of a negative span carries the minus sign. Arithmetic that leaves the 64-bit range
// must throw and not wrap, including the magnitude of the smallest span, which has no positive
// counterpart.
TEST(TimeSpanValue, ComponentsAndOverflow)
{
    const TimeSpan span(-1, -2, -3, -4, -5);
    EXPECT_EQ(span.Days(), -1);
    EXPECT_EQ(span.Hours(), -2);
    EXPECT_EQ(span.Minutes(), -3);
    EXPECT_EQ(span.Seconds(), -4);
    EXPECT_EQ(span.Milliseconds(), -5);
    EXPECT_DOUBLE_EQ(TimeSpan::FromHours(36).TotalDays(), 1.5);
    EXPECT_EQ(span.Duration(), -span);
    EXPECT_THROW(TimeSpan::MinValue().Duration(), OverflowError);
    EXPECT_THROW(TimeSpan::MaxValue() + TimeSpan(1), OverflowError);
    EXPECT_THROW(TimeSpan::MinValue() - TimeSpan(1), OverflowError);
    // This day count fits in 64 bits, but its ticks do not, so the multiplication has to be
    // checked.
    EXPECT_THROW(TimeSpan::FromDays(INT64_MAX / 1000), OverflowError);
    EXPECT_EQ(TimeSpan::FromMilliseconds(1500), TimeSpan(0, 0, 0, 1, 500));
    EXPECT_EQ(TimeSpan::FromMinutes(90), TimeSpan(1, 30, 0));
    EXPECT_LT(TimeSpan(-1), TimeSpan(0));
}

TEST(DateValue, DateOnly)
{
    const Date d(2024, 2, 29);
    EXPECT_EQ(d.ToString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(d.ToString(u"dd.MM.yyyy dddd"), QStringLiteral("29.02.2024 Thursday"));
    EXPECT_EQ(d.AddYears(1), Date(2025, 2, 28));
    EXPECT_EQ(d.AddDays(1), Date(2024, 3, 1));
    EXPECT_EQ(d.DayOfYear(), 60);
    EXPECT_EQ(Date::Parse(u"2024-02-29"), d);
    // A date must stand alone: a time or a zone after it is refused, not ignored.
    EXPECT_FALSE(Date::TryParse(u"2024-02-29 10:00").has_value());
    EXPECT_FALSE(Date::TryParse(u"2024-02-29Z").has_value());
    EXPECT_THROW(Date::Parse(u"2023-02-29"), FormatError);
    EXPECT_THROW(Date(2024, 2, 30), ArgumentError);
    EXPECT_THROW(Date::MaxValue().AddDays(1), ArgumentError);
    EXPECT_THROW(Date::MinValue().AddYears(-1), ArgumentError);
    EXPECT_EQ(Date::fromQDate(QDate(2024, 2, 29)), d);
    EXPECT_EQ(d.toQDate(), QDate(2024, 2, 29));
    // Qt's calendar has no year 0, so this date is invalid and must not be converted.
    EXPECT_THROW(Date::fromQDate(QDate(0, 1, 1)), ArgumentError);
    EXPECT_EQ(DateTime(d, TimeOfDay(10, 0)).DateOnly(), d);
}

// Adding to a time of day goes round the clock: 23:00 plus 2 hours is 01:00, and 00:30 minus 25
// hours is 23:30. Subtraction measures forward from the right-hand time to the left-hand one, so
// 01:00 - 23:00 is 2 hours and not -22.
TEST(TimeOfDayValue, WrapsAroundMidnight)
{
    const TimeOfDay late(23, 0);
    const TimeOfDay early(1, 0);
    EXPECT_EQ(late.Add(TimeSpan::FromHours(2)), early);
    EXPECT_EQ(early - late, TimeSpan::FromHours(2));
    EXPECT_EQ(late - early, TimeSpan::FromHours(22));
    EXPECT_EQ(TimeOfDay(0, 30).Add(TimeSpan::FromHours(-25)), TimeOfDay(23, 30));
    EXPECT_EQ(TimeOfDay(0, 30).AddMinutes(-31), TimeOfDay(23, 59));
    EXPECT_EQ(TimeOfDay(0, 30).AddHours(48), TimeOfDay(0, 30));
    EXPECT_EQ(TimeOfDay(13, 45, 12).ToString(), QStringLiteral("13:45:12.0000000"));
    EXPECT_EQ(TimeOfDay::MaxValue().ToString(u"HH:mm:ss.FFFFFFF"), QStringLiteral("23:59:59.9999999"));
    EXPECT_EQ(TimeOfDay::MaxValue().Ticks(), 863999999999LL);
    // Wrapping belongs to addition only; ticks given directly must lie from 0 to one less than a
    // full day.
    EXPECT_THROW(TimeOfDay::FromTicks(kDay), ArgumentError);
    EXPECT_THROW(TimeOfDay::FromTicks(-1), ArgumentError);
    EXPECT_THROW(TimeOfDay(24, 0), ArgumentError);
    EXPECT_EQ(TimeOfDay::Parse(u"1:45 PM"), TimeOfDay(13, 45));
    // A text that also holds a date is refused, so the date is not silently lost.
    EXPECT_FALSE(TimeOfDay::TryParse(u"2024-05-01 13:45").has_value());
    EXPECT_FALSE(TimeOfDay::TryParse(u"23:59:59.99999999").has_value()); // rounds to midnight of the next day
    EXPECT_EQ(TimeOfDay::fromQTime(QTime(13, 45, 12, 345)).toQTime(), QTime(13, 45, 12, 345));
}
