#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <variant>

namespace vintrell::tds {

/// A decimal as the server sends it: an unsigned magnitude of up to 38 digits, a scale and a
/// sign. Exact; `toString` gives the invariant text with exactly `scale` fraction digits.
struct SqlDecimal
{
    unsigned __int128 magnitude = 0;
    quint8 scale = 0;
    bool negative = false;
    QString toString() const;
    bool operator==(const SqlDecimal &) const = default;
};

/// A date: days since 0001-01-01 in the proleptic Gregorian calendar.
struct SqlDate
{
    qint32 days = 0;
    QString toString() const; // "yyyy-MM-dd"
    bool operator==(const SqlDate &) const = default;
};

/// A time of day in 100-ns ticks since midnight.
struct SqlTime
{
    qint64 ticks = 0;
    QString toString() const; // "HH:mm:ss.fffffff"
    bool operator==(const SqlTime &) const = default;
};

/// A date and time without offset, in 100-ns ticks since 0001-01-01 00:00.
struct SqlDateTime
{
    qint64 ticks = 0;
    QString toString() const; // "yyyy-MM-ddTHH:mm:ss.fffffff"
    bool operator==(const SqlDateTime &) const = default;
};

/// A local date and time with its offset from UTC in minutes.
struct SqlDateTimeOffset
{
    qint64 localTicks = 0;
    qint16 offsetMinutes = 0;
    QString toString() const; // "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm"
    bool operator==(const SqlDateTimeOffset &) const = default;
};

/// A GUID's 16 bytes in wire order (first three groups little-endian).
struct SqlGuid
{
    std::array<quint8, 16> bytes{};
    QString toString() const; // upper-case 8-4-4-4-12
    bool operator==(const SqlGuid &) const = default;
};

/// One value read from or sent to the server. `std::monostate` is NULL. tinyint is quint8,
/// money is a decimal of scale 4, char/varchar/text/xml are text, every date-time without an
/// offset (datetime, smalldatetime, datetime2) is `SqlDateTime`.
using SqlValue = std::variant<std::monostate, bool, quint8, qint16, qint32, qint64, float, double,
                              SqlDecimal, QString, QByteArray, SqlGuid, SqlDate, SqlTime,
                              SqlDateTime, SqlDateTimeOffset>;

inline bool isNull(const SqlValue &v) { return std::holds_alternative<std::monostate>(v); }

/// The invariant text of a value: "NULL" for null, "true"/"false", numbers in the C locale
/// (floats in their shortest round-trip form), binary as upper-case hex, GUIDs upper-case.
QString toText(const SqlValue &value);

} // namespace vintrell::tds
