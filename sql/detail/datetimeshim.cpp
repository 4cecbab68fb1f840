/*
 * Converts a date-time between 100-ns ticks and its text form. Both directions go through Julian
 * day numbers, with FirstJulianDay as day zero, so they must share the same constants. Text
 * written by toString can be read back by parse.
 */
#include "sql/detail/datetimeshim.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>

namespace vintrell::sql {

namespace {
constexpr qint64 TicksPerSecond = 10'000'000;
constexpr qint64 TicksPerDay = 86'400 * TicksPerSecond;
// Julian day number of 0001-01-01 in the proleptic Gregorian calendar.
constexpr qint64 FirstJulianDay = 1'721'426;
} // namespace

QString DateTime::toString() const
{
    // Splits the ticks into whole days and the time within the day. 1'236'305'000'000 ticks are 1
    // day, 37'230 seconds and a fraction of 5'000'000, shown as "0001-01-02T10:20:30.5000000".
    const qint64 days = m_ticks / TicksPerDay;
    qint64 rest = m_ticks % TicksPerDay;
    const QDate date = QDate::fromJulianDay(FirstJulianDay + days);
    const qint64 seconds = rest / TicksPerSecond;
    const qint64 fraction = rest % TicksPerSecond;
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(fraction, 7, 10, QLatin1Char('0'));
}

std::optional<DateTime> DateTime::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,7}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    // Groups missing from a date-only text are empty and convert to 0, which means midnight.
    const int hours = match.captured(4).toInt();
    const int minutes = match.captured(5).toInt();
    const int seconds = match.captured(6).toInt();
    if (hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    QString fraction = match.captured(7);
    // Pads on the right, since the digits are decimal places: "5" becomes "5000000" ticks, half a
    // second, and no fraction becomes zero.
    fraction = fraction.leftJustified(7, QLatin1Char('0'));
    const qint64 ticks = (date.toJulianDay() - FirstJulianDay) * TicksPerDay
        + (qint64(hours) * 3600 + minutes * 60 + seconds) * TicksPerSecond + fraction.toLongLong();
    return DateTime(ticks);
}

} // namespace vintrell::sql
