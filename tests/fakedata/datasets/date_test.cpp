/*
 * Checks the Date data set with its two inputs, randomness and the current time, under the test's
 * control. ScriptedDate supplies the draws and the clock, so that an expected date can be worked
 * out by hand, and the recorded calls show how many draws a value takes. A drawn fraction is
 * scaled by the length of the range and rounded to whole ticks, while date-only values draw a day
 * number. Other tests cover the limits of the calendar, UTC offsets, localized names and equal
 * results across threads.
 */
#include "fakedata/datasets/date.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

#include "tests/fakedata/onthreads.h"
#include "tests/fakedata/scriptedsource.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using vintrell::core::DateTime;
using vintrell::core::DateTimeKind;
using vintrell::core::DateTimeOffset;
using vintrell::core::TimeOfDay;
using vintrell::core::TimeSpan;
using vintrell::fakedata::testing::ScriptedSource;
using CoreDate = vintrell::core::Date;
using vintrell::fakedata::testing::runOnThreads;

namespace {

// A Date data set over a scripted generator, with its clock fixed at the reference.
struct ScriptedDate
{
    // The clock lambda keeps its own copy of the reference. The source is shared with the
    // Randomizer, so a test may set doubles or rangeOffsets at any time before the draw.
    explicit ScriptedDate(DateTime reference = DateTime(2000, 1, 1))
    {
        source = std::make_shared<ScriptedSource>();
        date.SetRandom(std::make_shared<Randomizer>(source));
        date.LocalSystemClock = [reference] { return reference; };
    }
    std::shared_ptr<ScriptedSource> source;
    Date date;
};

TEST(DateSpan, RoundsTheProductHalfToEvenAndKeepsItsSign)
{
    struct Case
    {
        double drawn;
        std::int64_t total;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0.0, 1000, 0},       {0.5, 1000, 500},       {0.25, 10, 2} /* 2.5 -> 2 */,
        {0.75, 10, 8} /* 7.5 -> 8 */, {0.5, -1000, -500}, {0.999, 7, 7},
    };
    for (const Case &c : cases) {
        ScriptedDate s;
        s.source->doubles = {c.drawn};
        EXPECT_EQ(s.date.RandomTimeSpanFromTicks(c.total).Ticks(), c.expected) << c.drawn << " " << c.total;
        EXPECT_EQ(s.source->calls, QStringList{"double"});
    }
}

TEST(DateSpan, ProductPast64BitsIsAnOverflow)
{
    ScriptedDate s;
    // INT64_MAX has no exact double and rounds up to 2^63, one more than a signed 64-bit tick
    // count holds. The product must therefore be refused, not converted.
    s.source->doubles = {1.0};
    EXPECT_THROW(s.date.RandomTimeSpanFromTicks(INT64_MAX), OverflowError);
}

TEST(DateBetween, EitherOrderReachesBothEndsWithTheKindOfStart)
{
    const DateTime early(2001, 5, 6, 7, 8, 9, DateTimeKind::Local);
    const DateTime late(2003, 1, 2, 3, 4, 5, DateTimeKind::Utc);
    struct Case
    {
        DateTime start, end;
        double drawn;
        DateTime expected;
    };
    // A reversed pair still starts at the earlier moment but takes the kind of its first argument:
    // late, early with 0.0 gives early's ticks as Utc. The fraction just below 1 rounds up to the
    // full span, so the end itself can be reached.
    const Case cases[] = {
        {early, late, 0.0, early},
        {late, early, 0.0, DateTime(early.Ticks(), DateTimeKind::Utc)},
        {early, late, 0.9999999999999999, DateTime(late.Ticks(), DateTimeKind::Local)},
        {early, early, 0.7, early},
    };
    for (const Case &c : cases) {
        ScriptedDate s;
        s.source->doubles = {c.drawn};
        const DateTime got = s.date.Between(c.start, c.end);
        EXPECT_EQ(got.Ticks(), c.expected.Ticks()) << got.ToString().toStdString();
        EXPECT_EQ(got.Kind(), c.start.Kind());
        EXPECT_EQ(s.source->calls, QStringList{"double"});
    }
}

TEST(DateRelative, KnownResultsForAFixedReference)
{
    // Each row: the method, the drawn double, and the date it must give for the reference.
    struct Case
    {
        const char *name;
        std::function<DateTime(Date &)> call;
        DateTime reference;
        double drawn;
        DateTime expected;
    };
    // In "future half" the year has 365 days and half is 182.5, so the result is noon on 2 July.
    // In "recent today" 0 days means back to midnight: half of the twelve hours before noon gives
    // 06:00. The explicit reference takes the place of the clock.
    const Case cases[] = {
        // 1999-03-01 .. 2000-03-01 is 366 days; half of it is 183 days.
        {"past half", [](Date &d) { return d.Past(1); }, DateTime(2000, 3, 1), 0.5, DateTime(1999, 8, 31)},
        // 29 February moved back a year becomes 28 February: 366 days again.
        {"past leap", [](Date &d) { return d.Past(1); }, DateTime(2000, 2, 29), 0.5, DateTime(1999, 8, 30)},
        {"past none", [](Date &d) { return d.Past(5); }, DateTime(2000, 3, 1), 0.0, DateTime(2000, 3, 1)},
        {"future half", [](Date &d) { return d.Future(1); }, DateTime(2001, 1, 1), 0.5,
         DateTime(2001, 7, 2, 12, 0, 0)},
        {"soon", [](Date &d) { return d.Soon(10); }, DateTime(2001, 1, 1), 0.5, DateTime(2001, 1, 6)},
        {"recent", [](Date &d) { return d.Recent(10); }, DateTime(2001, 1, 11), 0.5, DateTime(2001, 1, 6)},
        {"recent today", [](Date &d) { return d.Recent(0); }, DateTime(2001, 1, 11, 12, 0, 0), 0.5,
         DateTime(2001, 1, 11, 6, 0, 0)},
        {"explicit ref", [](Date &d) { return d.Past(1, DateTime(1990, 3, 1)); }, DateTime(2000, 1, 1), 0.0,
         DateTime(1990, 3, 1)},
    };
    for (const Case &c : cases) {
        ScriptedDate s(c.reference);
        s.source->doubles = {c.drawn};
        const DateTime got = c.call(s.date);
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.ToString().toStdString();
        EXPECT_EQ(s.source->calls, QStringList{"double"}) << c.name;
    }
}

TEST(DateRelative, PastOfOneYearStaysInTheYearBeforeTheClock)
{
    Date date;
    date.SetRandom(std::make_shared<Randomizer>(42));
    date.LocalSystemClock = [] { return DateTime(2000, 1, 1); };
    for (int i = 0; i < 500; ++i) {
        const DateTime past = date.Past(1);
        EXPECT_GE(past, DateTime(1999, 1, 1));
        EXPECT_LE(past, DateTime(2000, 1, 1));
        const DateTime recent = date.Recent(0);
        EXPECT_GE(recent, DateTime(2000, 1, 1));
        EXPECT_LE(recent, DateTime(2000, 1, 1));
        const TimeSpan span = date.Timespan();
        EXPECT_GE(span.Ticks(), 0);
        EXPECT_LE(span.Ticks(), TimeSpan::FromDays(7).Ticks());
    }
}

TEST(DateRelative, WithoutLocalClockTheProcessClockIsUsed)
{
    // SystemClock returns a reference to a function shared by the process. It is put back right
    // after the draw, before the checks, so that other tests do not see 1980.
    Date::Clock saved = Date::SystemClock();
    Date::SystemClock() = [] { return DateTime(1980, 6, 1); };
    Date date;
    date.SetRandom(std::make_shared<Randomizer>(3));
    const DateTime past = date.Past(2);
    Date::SystemClock() = saved;
    EXPECT_GE(past, DateTime(1978, 6, 1));
    EXPECT_LE(past, DateTime(1980, 6, 1));
}

TEST(DateRelative, BeyondTheCalendarIsOutOfRange)
{
    ScriptedDate s(DateTime(9999, 6, 1));
    // A year after 1 June 9999 lies past the last date. The empty call list shows that the range
    // is checked before anything is drawn.
    EXPECT_THROW(s.date.Future(1), vintrell::core::ArgumentError);
    EXPECT_TRUE(s.source->calls.isEmpty());
}

TEST(DateOffset, KeepsTheReferenceOffset)
{
    const DateTimeOffset ref(DateTime(2000, 3, 1, 10, 0, 0), 330);
    ScriptedDate s;
    // One double for each of the four calls, in order. The past year has 366 days, so half moves
    // back 183 days at the same hour; the coming one has 365, and 182.5 days move 10:00 to 22:00.
    s.source->doubles = {0.5, 0.5, 0.0, 0.5};
    const DateTimeOffset past = s.date.PastOffset(1, ref);
    EXPECT_EQ(past.OffsetMinutes(), 330);
    EXPECT_EQ(past.ClockDateTime(), DateTime(1999, 8, 31, 10, 0, 0));
    const DateTimeOffset future = s.date.FutureOffset(1, ref);
    EXPECT_EQ(future.OffsetMinutes(), 330);
    EXPECT_EQ(future.ClockDateTime(), DateTime(2000, 8, 30, 22, 0, 0));
    // Between compares clock times and takes start's offset.
    const DateTimeOffset other(DateTime(2000, 3, 5, 10, 0, 0), -300);
    // With 0.0 the earlier clock time is returned, which is ref's 1 March, but the offset is -300
    // because other is the first argument.
    EXPECT_TRUE(s.date.BetweenOffset(other, ref).EqualsExact(DateTimeOffset(DateTime(2000, 3, 1, 10, 0, 0), -300)));
    const DateTimeOffset soon = s.date.SoonOffset(2, ref);
    EXPECT_TRUE(soon.EqualsExact(DateTimeOffset(DateTime(2000, 3, 2, 10, 0, 0), 330)));
    EXPECT_EQ(s.source->calls.size(), 4);
}

TEST(DateOnly, EveryDayOfTheRangeWithOneDraw)
{
    ScriptedDate s(DateTime(2020, 2, 29, 13, 0, 0));
    // Offset 0 gives the first day and an offset far past the range its last, b. The third counts
    // on from 28 February 2019, a year with no 29th: three days later is 3 March.
    s.source->rangeOffsets = {0, 1000000, 3};
    const CoreDate a(2020, 1, 10), b(2020, 1, 20);
    EXPECT_EQ(s.date.BetweenDateOnly(b, a), a);
    EXPECT_EQ(s.date.BetweenDateOnly(a, b), b);
    EXPECT_EQ(s.date.PastDateOnly(1), CoreDate(2019, 3, 3)); // from 2019-02-28
    // The recorded upper ends are one past the last day number, because the range excludes its end
    // and the last day has to be possible.
    EXPECT_EQ(s.source->calls,
              (QStringList{QString("range(%1,%2)").arg(a.DayNumber()).arg(b.DayNumber() + 1),
                           QString("range(%1,%2)").arg(a.DayNumber()).arg(b.DayNumber() + 1),
                           QString("range(%1,%2)").arg(CoreDate(2019, 2, 28).DayNumber())
                               .arg(CoreDate(2020, 2, 29).DayNumber() + 1)}));
}

TEST(DateOnly, DaysPastTheCalendarAreOutOfRange)
{
    ScriptedDate s;
    s.source->rangeOffsets = {5, 0};
    EXPECT_THROW(s.date.SoonDateOnly(10, CoreDate::MaxValue()), ArgumentOutOfRangeError);
    EXPECT_THROW(s.date.RecentDateOnly(10, CoreDate::MinValue()), ArgumentOutOfRangeError);
    // Such a day count passes the calendar and, added to a day number, 32 bits as well; it must be
    // refused and not wrap round to an early date.
    EXPECT_THROW(s.date.SoonDateOnly(INT32_MAX, CoreDate::MaxValue()), ArgumentOutOfRangeError);
    const CoreDate soon = s.date.SoonDateOnly(10, CoreDate(2000, 1, 1));
    EXPECT_GE(soon, CoreDate(2000, 1, 1));
    EXPECT_LE(soon, CoreDate(2000, 1, 11));
}

TEST(TimeOnly, WrapsAroundMidnight)
{
    Date date;
    date.SetRandom(std::make_shared<Randomizer>(9));
    const TimeOfDay start(23, 0), end(1, 0);
    for (int i = 0; i < 300; ++i) {
        const TimeOfDay t = date.BetweenTimeOnly(start, end);
        // Midnight splits the range from 23:00 to 01:00, so a time belongs to it if it lies in
        // either part; no time could satisfy both conditions.
        EXPECT_TRUE(t >= start || t <= end) << t.ToString().toStdString();
    }
    ScriptedDate s;
    // Half of the two hours from 23:00 is midnight, half of 120 minutes after 23:30 is 00:30, and
    // half of 60 minutes before 00:10 is 23:40.
    s.source->doubles = {0.5, 0.5, 0.5};
    EXPECT_EQ(s.date.BetweenTimeOnly(start, end), TimeOfDay(0, 0));
    EXPECT_EQ(s.date.SoonTimeOnly(120, TimeOfDay(23, 30)), TimeOfDay(0, 30));
    EXPECT_EQ(s.date.RecentTimeOnly(60, TimeOfDay(0, 10)), TimeOfDay(23, 40));
}

// Reads a list straight from the data set, without a draw, to have something to compare drawn
// names with. A missing path gives an empty list, so a caller has to check for that before
// trusting a comparison.
QStringList listAt(const Date &date, const QString &category, const QString &path)
{
    QStringList items;
    if (const BArrayPtr list = date.GetArray(category, path)) {
        for (qsizetype i = 0; i < list->Count(); ++i)
            items << (*list)[i]->StringValue();
    }
    return items;
}

QStringList listAt(const Date &date, const QString &path)
{
    return listAt(date, "date", path);
}

TEST(DateNames, ContextListsOnlyWhereTheLocaleHasThem)
{
    // "ru" has its own context names (genitive forms, unlike the plain ones); "el" has none, so
    // asking for context still picks the plain lists.
    struct Case
    {
        const char *locale;
        bool abbreviation, useContext, weekday;
        const char *path;
    };
    const Case cases[] = {
        {"ru", false, true, false, "month.wide_context"}, {"ru", true, true, false, "month.abbr_context"},
        {"ru", true, false, false, "month.abbr"},         {"ru", false, false, false, "month.wide"},
        {"el", false, true, false, "month.wide"},         {"el", true, true, false, "month.abbr"},
        {"ru", false, true, true, "weekday.wide_context"}, {"el", true, true, true, "weekday.abbr"},
    };
    Date ru("ru");
    const QStringList plain = listAt(ru, "month.wide");
    // If a context name also stood in the plain list, a row could pass although the wrong list was
    // used, so the two must share no name.
    for (const QString &contextName : listAt(ru, "month.wide_context"))
        ASSERT_FALSE(plain.contains(contextName)) << "the fixture rows need distinct lists";
    for (const Case &c : cases) {
        Date date(c.locale);
        date.SetRandom(std::make_shared<Randomizer>(1));
        const QStringList allowed = listAt(date, c.path);
        ASSERT_FALSE(allowed.isEmpty()) << c.locale << " " << c.path;
        for (int i = 0; i < 30; ++i) {
            const QString name = c.weekday ? date.Weekday(c.abbreviation, c.useContext)
                                           : date.Month(c.abbreviation, c.useContext);
            EXPECT_TRUE(allowed.contains(name)) << c.locale << " " << c.path << " " << name.toStdString();
        }
    }
    Date en;
    en.SetRandom(std::make_shared<Randomizer>(5));
    EXPECT_TRUE(listAt(en, "address", "time_zone").contains(en.TimeZoneString()));
}

TEST(DateRepeatability, SameSeedSameValuesOnEveryThread)
{
    // Each run has its own Date, Randomizer and fixed clock, so the texts depend on the seed
    // alone. Without the fixed clock, Past and PastDateOnly would follow the real time and could
    // differ between runs.
    const auto run = [] {
        Date date("de");
        date.SetRandom(std::make_shared<Randomizer>(20240601));
        date.LocalSystemClock = [] { return DateTime(2024, 6, 1); };
        QStringList out;
        for (int i = 0; i < 200; ++i) {
            out << date.Between(DateTime(1950, 1, 1), DateTime(2024, 1, 1)).ToString();
            out << date.Past(3).ToString() << date.PastDateOnly(2).ToString() << date.Month();
        }
        return out;
    };
    const QStringList expected = run();
    for (const QStringList &r : runOnThreads(4, run))
        EXPECT_EQ(r, expected);
}

} // namespace
