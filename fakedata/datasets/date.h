#pragma once

#include "core/date.h"
#include "core/datetime.h"
#include "core/datetimeoffset.h"
#include "core/timeofday.h"
#include "core/timespan.h"
#include "fakedata/dataset.h"

#include <functional>
#include <optional>

namespace vintrell::fakedata::datasets {

/// Random date-times, dates, times of day and time spans relative to a reference clock, and the
/// locale's month, weekday and time-zone names. Every method takes its reference first (no
/// draw), then draws the counts it chooses, then the span or day.
class Date : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Date";
    using Clock = std::function<core::DateTime()>;

    explicit Date(const QString &locale = QStringLiteral("en"));

    /// The process-wide clock, by default the local "now". Replace it before data sets are in
    /// use on other threads; it is read without a lock.
    static Clock &SystemClock();
    /// This data set's own clock; when set, it replaces `SystemClock` here.
    Clock LocalSystemClock;

    /// `LocalSystemClock()` when set, else `SystemClock()()`.
    core::DateTime GetTimeReference() const;

    // Date-times.

    /// A date-time between the two (either order, both reachable) with the kind of start.
    core::DateTime Between(core::DateTime start, core::DateTime end);
    /// A date-time between yearsToGoBack calendar years before refDate and refDate.
    core::DateTime Past(int yearsToGoBack = 1, std::optional<core::DateTime> refDate = std::nullopt);
    /// A date-time between refDate and yearsToGoForward calendar years after it.
    core::DateTime Future(int yearsToGoForward = 1, std::optional<core::DateTime> refDate = std::nullopt);
    /// `Between(ref, ref + days)`.
    core::DateTime Soon(int days = 1, std::optional<core::DateTime> refDate = std::nullopt);
    /// A date-time between ref minus days (midnight of ref's day for 0) and ref.
    core::DateTime Recent(int days = 1, std::optional<core::DateTime> refDate = std::nullopt);
    /// A span between zero and maxSpan (7 days when absent).
    core::TimeSpan Timespan(std::optional<core::TimeSpan> maxSpan = std::nullopt);

    // Date-times with offset: clock arithmetic on the reference, whose offset the result keeps.

    core::DateTimeOffset BetweenOffset(core::DateTimeOffset start, core::DateTimeOffset end);
    core::DateTimeOffset PastOffset(int yearsToGoBack = 1, std::optional<core::DateTimeOffset> refDate = std::nullopt);
    core::DateTimeOffset FutureOffset(int yearsToGoForward = 1,
                                      std::optional<core::DateTimeOffset> refDate = std::nullopt);
    core::DateTimeOffset SoonOffset(int days = 1, std::optional<core::DateTimeOffset> refDate = std::nullopt);
    core::DateTimeOffset RecentOffset(int days = 1, std::optional<core::DateTimeOffset> refDate = std::nullopt);

    // Dates and times of day.

    /// Each day of the range equally likely, both ends included.
    core::Date BetweenDateOnly(core::Date start, core::Date end);
    core::Date PastDateOnly(int yearsToGoBack = 1, std::optional<core::Date> refDate = std::nullopt);
    core::Date FutureDateOnly(int yearsToGoForward = 1, std::optional<core::Date> refDate = std::nullopt);
    /// A date up to days after ref; a day past 9999-12-31 is an out-of-range error.
    core::Date SoonDateOnly(int days = 1, std::optional<core::Date> refDate = std::nullopt);
    /// A date up to days before ref; a day before 0001-01-01 is an out-of-range error.
    core::Date RecentDateOnly(int days = 1, std::optional<core::Date> refDate = std::nullopt);
    /// A time from start to end, wrapping around midnight when end is earlier.
    core::TimeOfDay BetweenTimeOnly(core::TimeOfDay start, core::TimeOfDay end);
    core::TimeOfDay SoonTimeOnly(int mins = 60, std::optional<core::TimeOfDay> refTime = std::nullopt);
    core::TimeOfDay RecentTimeOnly(int mins = 60, std::optional<core::TimeOfDay> refTime = std::nullopt);

    // Names.

    /// A month name, abbreviated or wide; the context form only where the locale itself has it.
    QString Month(bool abbreviation = false, bool useContext = false);
    /// A weekday name, abbreviated or wide; the context form only where the locale itself has it.
    QString Weekday(bool abbreviation = false, bool useContext = false);
    /// An IANA time-zone name of the locale's address data.
    QString TimeZoneString();

    /// `Double(0, 1)` times totalTimeSpanTicks rounded half to even to a whole tick; a negative
    /// total gives a negative span, a product beyond 64 bits an overflow error.
    core::TimeSpan RandomTimeSpanFromTicks(std::int64_t totalTimeSpanTicks);

private:
    core::DateTimeOffset referenceOffset() const;

    // Fixed for the locale given at construction.
    bool hasMonthWideContext = false;
    bool hasMonthAbbrContext = false;
    bool hasWeekdayWideContext = false;
    bool hasWeekdayAbbrContext = false;
};

} // namespace vintrell::fakedata::datasets
