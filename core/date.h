#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace vintrell::core {

/// Days of the week, Sunday first, as the system numbers them.
enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

/// A calendar date from 0001-01-01 to 9999-12-31 (proleptic Gregorian), kept as its day number.
class Date
{
public:
    static constexpr int MaxDayNumber = 3652058;

    /// 0001-01-01.
    constexpr Date() = default;
    /// ArgumentError when the parts name no date in range.
    Date(int year, int month, int day);
    /// ArgumentError outside 0..3652058.
    static Date FromDayNumber(int dayNumber);
    static Date MinValue() { return Date(); }
    static Date MaxValue() { return FromDayNumber(MaxDayNumber); }
    /// Today in the local time zone.
    static Date Today();

    /// Days since 0001-01-01.
    int DayNumber() const noexcept { return m_day; }
    int Year() const noexcept;
    int Month() const noexcept;
    int Day() const noexcept;
    core::DayOfWeek DayOfWeek() const noexcept { return core::DayOfWeek((m_day + 1) % 7); }
    int DayOfYear() const noexcept;

    /// ArgumentError when the result leaves the range.
    Date AddDays(int days) const;
    /// Adds calendar months; a day past the end of the new month becomes its last day
    /// (31 January plus one month is 28 or 29 February).
    Date AddMonths(int months) const;
    /// Adds calendar years; 29 February becomes 28 February in a common year.
    Date AddYears(int years) const;

    /// "yyyy-MM-dd".
    QString ToString() const;
    /// A custom format (see DateTime::ToString); the time fields are zero.
    QString ToString(QStringView format) const;
    /// Reads the invariant date forms of DateTime::Parse without a time of day.
    static Date Parse(QStringView text);
    static std::optional<Date> TryParse(QStringView text);

    QDate toQDate() const;
    /// ArgumentError for an invalid QDate or one out of range.
    static Date fromQDate(QDate date);

    friend constexpr bool operator==(Date a, Date b) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(Date a, Date b) noexcept = default;

private:
    int m_day = 0;
};

} // namespace vintrell::core
