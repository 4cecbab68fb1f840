#pragma once

#include "core/date.h"
#include "core/datetime.h"
#include "core/datetimeoffset.h"
#include "core/decimal.h"
#include "core/guid.h"
#include "core/timeofday.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <variant>

namespace vintrell::tds {

/// A value that arrived whole but has no faithful form among the value types (a decimal of
/// more than 28 digits, a CLR type). `DataReader::GetValue` never returns it: it throws with
/// `reason` instead, so the rest of the row stays readable.
struct SqlUnreadable
{
    QString reason;
    bool operator==(const SqlUnreadable &) const = default;
};

/// One value read from or sent to the server. `std::monostate` is NULL. tinyint is quint8,
/// money and smallmoney are decimals of scale 4, char/varchar/text/xml are text, and every
/// date-time without an offset (datetime, smalldatetime, datetime2) is a `core::DateTime` of
/// unspecified kind.
using SqlValue = std::variant<std::monostate, bool, quint8, qint16, qint32, qint64, float, double, core::Decimal,
                              QString, QByteArray, core::Guid, core::Date, core::TimeOfDay, core::DateTime,
                              core::DateTimeOffset, SqlUnreadable>;

inline bool isNull(const SqlValue &v) { return std::holds_alternative<std::monostate>(v); }

/// The invariant text of a value: "NULL" for null, "true"/"false", numbers in the C locale
/// (floats in their shortest round-trip form, decimals with their scale), binary as upper-case
/// hex, GUIDs upper-case, dates "yyyy-MM-dd", times "HH:mm:ss.fffffff", date-times joined by
/// "T", offsets "+hh:mm".
QString toText(const SqlValue &value);

} // namespace vintrell::tds
