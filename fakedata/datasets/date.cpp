/*
 * Produces random moments, days, times of day and spans around a reference, plus localized month,
 * weekday and time-zone names. A method takes the caller's reference or else reads the clock,
 * derives the other end of the range, and draws once within it. Tick-based ranges go through
 * RandomTimeSpanFromTicks, which scales the range by a random fraction, while date-only ranges
 * draw a whole day number. The name methods pick from locale lists, guided by flags the
 * constructor reads from the locale.
 */
#include "fakedata/datasets/date.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

#include <cmath>
#include <limits>

namespace vintrell::fakedata::datasets {

using core::DateTime;
using core::DateTimeOffset;
using core::TimeOfDay;
using core::TimeSpan;

namespace {

// Takes 64 bits so that a day number too large for int is still reported with its true value; the
// narrowing cast comes only after the range check.
core::Date dateFromDayNumber(std::int64_t dayNumber)
{
    if (dayNumber < 0 || dayNumber > core::Date::MaxDayNumber)
        throw ArgumentOutOfRangeError(QStringLiteral("dayNumber"),
                                      QStringLiteral("The date lies outside 0001-01-01 to 9999-12-31."),
                                      QString::number(dayNumber));
    return core::Date::FromDayNumber(static_cast<int>(dayNumber));
}

} // namespace

namespace {

// The constructor fills these by position, so the order of the fields must match the order of its
// four look-ups.
struct ContextFacts
{
    bool monthWide;
    bool monthAbbr;
    bool weekdayWide;
    bool weekdayAbbr;
};

} // namespace

Date::Date(const QString &locale) : DataSet(locale, ResolveCategory<Date>())
{
    const ContextFacts &facts = SharedData()->Facts<ContextFacts>([this] {
        return ContextFacts{HasKey(QStringLiteral("month.wide_context"), false),
                            HasKey(QStringLiteral("month.abbr_context"), false),
                            HasKey(QStringLiteral("weekday.wide_context"), false),
                            HasKey(QStringLiteral("weekday.abbr_context"), false)};
    });
    // Copied into members so that Month and Weekday test a bool instead of looking up a key on
    // each call.
    hasMonthWideContext = facts.monthWide;
    hasMonthAbbrContext = facts.monthAbbr;
    hasWeekdayWideContext = facts.weekdayWide;
    hasWeekdayAbbrContext = facts.weekdayAbbr;
}

Date::Clock &Date::SystemClock()
{
    // Returned by reference, so assigning to the result replaces the clock for the data sets that
    // have no LocalSystemClock of their own.
    static Clock clock = [] { return DateTime::Now(); };
    return clock;
}

DateTime Date::GetTimeReference() const
{
    // An unset std::function tests as false. The second pair of parentheses calls the clock that
    // SystemClock returns.
    return LocalSystemClock ? LocalSystemClock() : SystemClock()();
}

DateTimeOffset Date::referenceOffset() const
{
    return DateTimeOffset(GetTimeReference());
}

TimeSpan Date::RandomTimeSpanFromTicks(std::int64_t totalTimeSpanTicks)
{
    // The total is converted to double, so beyond 2^53 ticks the result can no longer hit each
    // single tick.
    const double product = Random()->Double(0.0, 1.0) * static_cast<double>(totalTimeSpanTicks);
    // nearbyint follows the current floating-point rounding mode, which by default sends halves to
    // even: a fraction of 0.25 over 10 ticks is 2.5 and becomes 2. The range check must precede
    // the cast, because converting a double that does not fit an integer is undefined.
    const double rounded = std::nearbyint(product);
    // 2^63 is the first double past the 64-bit range; -2^63 itself still fits.
    if (!(rounded < 9223372036854775808.0 && rounded >= -9223372036854775808.0))
        throw OverflowError(QStringLiteral("The time span is too long."));
    return TimeSpan(static_cast<std::int64_t>(rounded));
}

DateTime Date::Between(DateTime start, DateTime end)
{
    // Sorting the ends makes the span non-negative whichever order the caller used. The kind still
    // comes from start, even when end is the earlier one.
    const std::int64_t lo = std::min(start.Ticks(), end.Ticks());
    const std::int64_t hi = std::max(start.Ticks(), end.Ticks());
    const TimeSpan span = RandomTimeSpanFromTicks(hi - lo);
    return DateTime(lo, start.Kind()).Add(span);
}

DateTime Date::Past(int yearsToGoBack, std::optional<DateTime> refDate)
{
    const DateTime ref = refDate ? *refDate : GetTimeReference();
    // Calendar years, so the range for one year is 365 or 366 days long depending on the
    // reference.
    const DateTime from = ref.AddYears(-yearsToGoBack);
    // A fraction of 0 gives ref itself. With negative years from lies after ref, the span turns
    // negative and the result moves past ref.
    return ref - RandomTimeSpanFromTicks((ref - from).Ticks());
}

DateTime Date::Future(int yearsToGoForward, std::optional<DateTime> refDate)
{
    const DateTime ref = refDate ? *refDate : GetTimeReference();
    const DateTime to = ref.AddYears(yearsToGoForward);
    return ref + RandomTimeSpanFromTicks((to - ref).Ticks());
}

DateTime Date::Soon(int days, std::optional<DateTime> refDate)
{
    const DateTime ref = refDate ? *refDate : GetTimeReference();
    // Between sorts its ends, so negative days give a moment before ref.
    return Between(ref, ref.AddDays(days));
}

DateTime Date::Recent(int days, std::optional<DateTime> refDate)
{
    const DateTime ref = refDate ? *refDate : GetTimeReference();
    // For 0 days the range is the part of ref's day already gone: a reference of 15:00 gives a
    // time from 00:00 to 15:00. The cast to 64 bits comes before the minus, so negating the
    // smallest int cannot overflow.
    const DateTime low = days == 0 ? ref.DateAtMidnight() : ref.AddDays(-static_cast<std::int64_t>(days));
    return ref - RandomTimeSpanFromTicks((ref - low).Ticks());
}

TimeSpan Date::Timespan(std::optional<TimeSpan> maxSpan)
{
    const TimeSpan total = maxSpan ? *maxSpan : TimeSpan::FromDays(7);
    // A negative maxSpan is passed on as it is and gives a span between it and zero.
    return RandomTimeSpanFromTicks(total.Ticks());
}

DateTimeOffset Date::BetweenOffset(DateTimeOffset start, DateTimeOffset end)
{
    // The clock times are compared, not the instants; the result takes start's offset.
    const std::int64_t lo = std::min(start.Ticks(), end.Ticks());
    const std::int64_t hi = std::max(start.Ticks(), end.Ticks());
    const TimeSpan span = RandomTimeSpanFromTicks(hi - lo);
    return DateTimeOffset(DateTime(lo).Add(span), start.OffsetMinutes());
}

DateTimeOffset Date::PastOffset(int yearsToGoBack, std::optional<DateTimeOffset> refDate)
{
    // The clock is read only when no reference is given, and the years are then counted from that
    // same value.
    const DateTimeOffset ref = refDate ? *refDate : referenceOffset();
    const DateTimeOffset from = ref.AddYears(-yearsToGoBack);
    return ref.Add(-RandomTimeSpanFromTicks((ref - from).Ticks()));
}

DateTimeOffset Date::FutureOffset(int yearsToGoForward, std::optional<DateTimeOffset> refDate)
{
    const DateTimeOffset ref = refDate ? *refDate : referenceOffset();
    const DateTimeOffset to = ref.AddYears(yearsToGoForward);
    return ref.Add(RandomTimeSpanFromTicks((to - ref).Ticks()));
}

DateTimeOffset Date::SoonOffset(int days, std::optional<DateTimeOffset> refDate)
{
    const DateTimeOffset ref = refDate ? *refDate : referenceOffset();
    return BetweenOffset(ref, ref.AddDays(days));
}

DateTimeOffset Date::RecentOffset(int days, std::optional<DateTimeOffset> refDate)
{
    const DateTimeOffset ref = refDate ? *refDate : referenceOffset();
    // Midnight of the reference's calendar date, taken in the local time zone.
    const DateTimeOffset low =
        days == 0 ? DateTimeOffset(DateTime(ref.ClockDateTime().DateAtMidnight().Ticks(), core::DateTimeKind::Local))
                  : ref.AddDays(-static_cast<std::int64_t>(days));
    return ref.Add(-RandomTimeSpanFromTicks((ref - low).Ticks()));
}

core::Date Date::BetweenDateOnly(core::Date start, core::Date end)
{
    // Works on whole day numbers, not ticks, so a single integer draw covers the range; equal ends
    // give that day.
    const int lo = std::min(start.DayNumber(), end.DayNumber());
    const int hi = std::max(start.DayNumber(), end.DayNumber());
    return core::Date::FromDayNumber(Random()->Number(lo, hi));
}

core::Date Date::PastDateOnly(int yearsToGoBack, std::optional<core::Date> refDate)
{
    const core::Date ref = refDate ? *refDate : GetTimeReference().DateOnly();
    return BetweenDateOnly(ref.AddYears(-yearsToGoBack), ref);
}

core::Date Date::FutureDateOnly(int yearsToGoForward, std::optional<core::Date> refDate)
{
    const core::Date ref = refDate ? *refDate : GetTimeReference().DateOnly();
    return BetweenDateOnly(ref, ref.AddYears(yearsToGoForward));
}

core::Date Date::SoonDateOnly(int days, std::optional<core::Date> refDate)
{
    const core::Date ref = refDate ? *refDate : GetTimeReference().DateOnly();
    // Added in 64 bits, as a day number plus a large days value can exceed int.
    const std::int64_t other = static_cast<std::int64_t>(ref.DayNumber()) + days;
    // Such a day lies far outside the calendar, so dateFromDayNumber throws here and no draw is
    // made. A milder overshoot passes on, and then the drawn day decides.
    if (other > std::numeric_limits<int>::max() || other < std::numeric_limits<int>::min())
        return dateFromDayNumber(other);
    const int lo = std::min(ref.DayNumber(), static_cast<int>(other));
    const int hi = std::max(ref.DayNumber(), static_cast<int>(other));
    return dateFromDayNumber(Random()->Number(lo, hi));
}

core::Date Date::RecentDateOnly(int days, std::optional<core::Date> refDate)
{
    const core::Date ref = refDate ? *refDate : GetTimeReference().DateOnly();
    const std::int64_t other = static_cast<std::int64_t>(ref.DayNumber()) - days;
    if (other > std::numeric_limits<int>::max() || other < std::numeric_limits<int>::min())
        return dateFromDayNumber(other);
    // With ref at day number 2 and days 5, other is -3 and the draw runs from -3 to 2. A negative
    // result makes dateFromDayNumber throw, while 0 to 2 give a date.
    const int lo = std::min(ref.DayNumber(), static_cast<int>(other));
    const int hi = std::max(ref.DayNumber(), static_cast<int>(other));
    return dateFromDayNumber(Random()->Number(lo, hi));
}

TimeOfDay Date::BetweenTimeOnly(TimeOfDay start, TimeOfDay end)
{
    // An end earlier on the clock counts as the next day: 23:00 to 01:00 is -22 hours, plus 24
    // makes 2. Equal times give a zero range and so return start.
    std::int64_t diff = end.Ticks() - start.Ticks();
    if (diff < 0)
        diff += TimeSpan::TicksPerDay;
    return start.Add(RandomTimeSpanFromTicks(diff));
}

TimeOfDay Date::SoonTimeOnly(int mins, std::optional<TimeOfDay> refTime)
{
    const TimeOfDay ref = refTime ? *refTime : GetTimeReference().TimeOnly();
    return BetweenTimeOnly(ref, ref.AddMinutes(mins));
}

TimeOfDay Date::RecentTimeOnly(int mins, std::optional<TimeOfDay> refTime)
{
    const TimeOfDay ref = refTime ? *refTime : GetTimeReference().TimeOnly();
    // The earlier time goes first, because BetweenTimeOnly treats its arguments as a direction and
    // does not sort them.
    return BetweenTimeOnly(ref.AddMinutes(-static_cast<std::int64_t>(mins)), ref);
}

QString Date::Month(bool abbreviation, bool useContext)
{
    QString path = abbreviation ? QStringLiteral("month.abbr") : QStringLiteral("month.wide");
    // The flag is chosen to match the list. Without a context list the plain path stays, so asking
    // for the context form never fails on that account.
    if (useContext && (abbreviation ? hasMonthAbbrContext : hasMonthWideContext))
        path += QStringLiteral("_context");
    return GetRandomArrayItem(path);
}

QString Date::Weekday(bool abbreviation, bool useContext)
{
    QString path = abbreviation ? QStringLiteral("weekday.abbr") : QStringLiteral("weekday.wide");
    if (useContext && (abbreviation ? hasWeekdayAbbrContext : hasWeekdayWideContext))
        path += QStringLiteral("_context");
    return GetRandomArrayItem(path);
}

QString Date::TimeZoneString()
{
    // Time zones are kept under the address category, so the category is named instead of using
    // this data set's own.
    return GetRandomArrayItem(QStringLiteral("address"), QStringLiteral("time_zone"), std::nullopt, std::nullopt);
}

} // namespace vintrell::fakedata::datasets
