#include "sql/tds/sqlvalue.h"

#include <charconv>

namespace vintrell::tds {

namespace {

QString pad(qint64 v, int width)
{
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

// Days since 0001-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 days, int &y, int &m, int &d)
{
    // Shift to days since 0000-03-01, then the usual era arithmetic.
    qint64 z = days + 306;
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    qint64 year = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(m <= 2 ? year + 1 : year);
}

constexpr qint64 TicksPerDay = 864000000000LL;

QString timeText(qint64 ticks)
{
    const qint64 s = ticks / 10000000;
    return pad(s / 3600, 2) + QLatin1Char(':') + pad(s / 60 % 60, 2) + QLatin1Char(':') + pad(s % 60, 2)
           + QLatin1Char('.') + pad(ticks % 10000000, 7);
}

} // namespace

QString SqlDecimal::toString() const
{
    QString digits;
    unsigned __int128 v = magnitude;
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    if (scale > 0) {
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - scale, QLatin1Char('.'));
    }
    return negative && magnitude != 0 ? QLatin1Char('-') + digits : digits;
}

QString SqlDate::toString() const
{
    int y, m, d;
    civilFromDays(days, y, m, d);
    return pad(y, 4) + QLatin1Char('-') + pad(m, 2) + QLatin1Char('-') + pad(d, 2);
}

QString SqlTime::toString() const { return timeText(ticks); }

QString SqlDateTime::toString() const
{
    return SqlDate{qint32(ticks / TicksPerDay)}.toString() + QLatin1Char('T') + timeText(ticks % TicksPerDay);
}

QString SqlDateTimeOffset::toString() const
{
    const int off = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return SqlDateTime{localTicks}.toString() + (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + pad(off / 60, 2) + QLatin1Char(':') + pad(off % 60, 2);
}

QString SqlGuid::toString() const
{
    const auto &b = bytes;
    auto hex = [](quint64 v, int w) { return QString::number(v, 16).rightJustified(w, QLatin1Char('0')).toUpper(); };
    const quint32 a = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    const quint16 c1 = quint16(b[4] | b[5] << 8);
    const quint16 c2 = quint16(b[6] | b[7] << 8);
    QString tail;
    for (int i = 8; i < 16; ++i) {
        if (i == 10)
            tail += QLatin1Char('-');
        tail += hex(b[i], 2);
    }
    return hex(a, 8) + QLatin1Char('-') + hex(c1, 4) + QLatin1Char('-') + hex(c2, 4) + QLatin1Char('-') + tail;
}

QString toText(const SqlValue &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                char buf[64];
                auto r = std::to_chars(buf, buf + sizeof buf, v);
                return QString::fromLatin1(buf, r.ptr - buf);
            } else if constexpr (std::is_integral_v<T>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(v.toHex().toUpper());
            else
                return v.toString();
        },
        value);
}

} // namespace vintrell::tds
