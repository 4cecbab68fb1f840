/*
 * Implements a calendar date as a single day count in which 0 is 0001-01-01. Year, month and day
 * are worked out from that count when asked for, and arithmetic produces a new count that is
 * checked before a Date is returned. Range failures go through outOfRange, while text is formatted
 * by DateTime and read by ParseDateTime.
 */
#include "core/date.h"

#include "core/datetime.h"
#include "core/detail/calendar.h"
#include "core/datetimetext.h"
#include "core/valueerrors.h"

namespace vintrell::core {

using namespace detail;

namespace {

[[noreturn]] void outOfRange(const char *argument, const QString &message)
{
    throw ArgumentError(QString::fromLatin1(argument), message);
}

} // namespace

Date::Date(int year, int month, int day)
{
    if (!isValidDate(year, month, day))
        outOfRange("day", QStringLiteral("%1-%2-%3 is not a date from 0001-01-01 to 9999-12-31.")
                              .arg(year)
                              .arg(month)
                              .arg(day));
    m_day = int(dayNumber(year, month, day));
}

Date Date::FromDayNumber(int dayNumber)
{
    if (dayNumber < 0 || dayNumber > MaxDayNumber)
        outOfRange("dayNumber", QStringLiteral("The day number %1 is outside 0 to 3652058.").arg(dayNumber));
    Date d;
    d.m_day = dayNumber;
    return d;
}

Date Date::Today()
{
    return DateTime::Now().DateOnly();
}

// Each part accessor repeats the whole conversion; code that needs several parts calls civilDate
// once, as AddMonths does.
int Date::Year() const noexcept
{
    return civilDate(m_day).year;
}

int Date::Month() const noexcept
{
    return civilDate(m_day).month;
}

int Date::Day() const noexcept
{
    return civilDate(m_day).day;
}

int Date::DayOfYear() const noexcept
{
    // Counts from 1: 1 February is 31 days after 1 January, giving 32.
    return m_day - int(dayNumber(Year(), 1, 1)) + 1;
}

Date Date::AddDays(int days) const
{
    // Widened first, since the sum can exceed an int when days is large.
    const long long n = static_cast<long long>(m_day) + days;
    if (n < 0 || n > MaxDayNumber)
        outOfRange("days", QStringLiteral("Adding %1 days leaves the range of dates.").arg(days));
    return FromDayNumber(int(n));
}

Date Date::AddMonths(int months) const
{
    const CivilDate c = civilDate(m_day);
    // Months counted from year 0, so that division splits them again. 2024-01-31 plus one month is
    // 24288 + 0 + 1 = 24289, giving year 2024, remainder 1, thus February, and the day is cut to
    // 29.
    const long long index = static_cast<long long>(c.year) * 12 + (c.month - 1) + months;
    const long long year = index / 12;
    const int month = int(index % 12) + 1;
    // Index 12 is January of year 1. Negative indexes, whose remainder would give no real month,
    // are caught here too, before the day is computed.
    if (index < 12 || year > 9999)
        outOfRange("months", QStringLiteral("Adding %1 months leaves the range of dates.").arg(months));
    const int day = std::min(c.day, daysInMonth(int(year), month));
    return Date(int(year), month, day);
}

Date Date::AddYears(int years) const
{
    // Larger shifts leave the range from any date, and the bound keeps years * 12 from
    // overflowing.
    if (years < -10000 || years > 10000)
        outOfRange("years", QStringLiteral("Adding %1 years leaves the range of dates.").arg(years));
    return AddMonths(years * 12);
}

QString Date::ToString() const
{
    return ToString(u"yyyy-MM-dd");
}

QString Date::ToString(QStringView format) const
{
    return DateTime(*this, TimeOfDay()).ToString(format);
}

std::optional<Date> Date::TryParse(QStringView text)
{
    const auto parsed = ParseDateTime(text);
    // Refuses a time alone, text with a zone or offset, and a clock reading that is not a whole
    // number of days.
    if (!parsed || !parsed->hasDate || parsed->zone != ParsedDateTime::Zone::None
        || parsed->clockTicks % TicksPerDay != 0)
        return std::nullopt;
    return FromDayNumber(int(parsed->clockTicks / TicksPerDay));
}

Date Date::Parse(QStringView text)
{
    if (auto d = TryParse(text))
        return *d;
    // Quotes at most 64 characters, so long input cannot swell the message.
    throw FormatError(QStringLiteral("text"), QStringLiteral("The text \"%1\" is not a date.").arg(text.left(64)));
}

QDate Date::toQDate() const
{
    const CivilDate c = civilDate(m_day);
    return QDate(c.year, c.month, c.day);
}

Date Date::fromQDate(QDate date)
{
    // QDate can hold years outside 1 to 9999, so being valid is not enough.
    if (!date.isValid() || !isValidDate(date.year(), date.month(), date.day()))
        outOfRange("date", QStringLiteral("The date is not from 0001-01-01 to 9999-12-31."));
    return Date(date.year(), date.month(), date.day());
}

} // namespace vintrell::core
