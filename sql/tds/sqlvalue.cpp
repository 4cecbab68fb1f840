/*
 * Renders an `SqlValue` as text. `toText` picks a branch by the type held, and dates and times go
 * through helpers that work on day numbers and 100 ns ticks with integer arithmetic alone, so no
 * locale or time zone plays a part.
 */
#include "sql/tds/sqlvalue.h"

#include <charconv>

namespace vintrell::tds {

namespace {

constexpr qint64 TicksPerDay = core::TimeSpan::TicksPerDay;

QString pad(qint64 v, int width)
{
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

QString dateText(qint64 dayNumber)
{
    // Civil date from days since 0001-01-01 (proleptic Gregorian).
    const qint64 z = dayNumber + 306;
    // Years are counted from 1 March, which puts the leap day last; the 306 days lead back to
    // 0000-03-01. An era is 400 years, 146097 days.
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    // The corrections take out the leap days, so the last day of a leap year stays in its year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them have 153 days. Day number 0 gives `doy` 306,
    // `mp` 10, day 1, month 1 and, with the 1 added for January and February, year 1.
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 d = doy - (153 * mp + 2) / 5 + 1;
    const qint64 m = mp < 10 ? mp + 3 : mp - 9;
    const qint64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return pad(y, 4) + QLatin1Char('-') + pad(m, 2) + QLatin1Char('-') + pad(d, 2);
}

QString timeText(qint64 ticks)
{
    const qint64 s = ticks / 10000000;
    return pad(s / 3600, 2) + QLatin1Char(':') + pad(s / 60 % 60, 2) + QLatin1Char(':') + pad(s % 60, 2)
           + QLatin1Char('.') + pad(ticks % 10000000, 7);
}

QString dateTimeText(qint64 ticks)
{
    return dateText(ticks / TicksPerDay) + QLatin1Char('T') + timeText(ticks % TicksPerDay);
}

} // namespace

QString toText(const SqlValue &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // `bool` is tested before the integers because it is an integral type too and would
            // print as 1 or 0.
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // `std::to_chars` writes the shortest text that reads back as the same value, so a
                // float 0.1 is not widened to a double's digits.
                char buf[64];
                auto r = std::to_chars(buf, buf + sizeof buf, v);
                return QString::fromLatin1(buf, r.ptr - buf);
            } else if constexpr (std::is_integral_v<T>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(v.toHex().toUpper());
            else if constexpr (std::is_same_v<T, core::Decimal>)
                return v.ToString();
            else if constexpr (std::is_same_v<T, core::Guid>)
                return v.ToString().toUpper();
            else if constexpr (std::is_same_v<T, core::Date>)
                return dateText(v.DayNumber());
            else if constexpr (std::is_same_v<T, core::TimeOfDay>)
                return timeText(v.Ticks());
            else if constexpr (std::is_same_v<T, core::DateTime>)
                return dateTimeText(v.Ticks());
            else if constexpr (std::is_same_v<T, core::DateTimeOffset>) {
                // The sign is written separately, since an offset of -30 has 0 hours and would
                // lose it: -330 gives -05:30.
                const int off = v.OffsetMinutes() < 0 ? -v.OffsetMinutes() : v.OffsetMinutes();
                return dateTimeText(v.Ticks()) + (v.OffsetMinutes() < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                       + pad(off / 60, 2) + QLatin1Char(':') + pad(off % 60, 2);
            } else
                return QStringLiteral("<unreadable: %1>").arg(v.reason);
        },
        value);
}

} // namespace vintrell::tds
