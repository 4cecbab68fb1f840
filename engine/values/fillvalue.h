#pragma once

// The values a fill makes, reads and writes. A value is null (SQL NULL) or one of the kinds
// below; a row is a vector of them in the order of the table's written columns.

#include "core/datetime.h"
#include "core/datetimeoffset.h"
#include "core/decimal.h"
#include "core/guid.h"
#include "core/timespan.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <variant>
#include <vector>

namespace vintrell::engine {

/// One value; `std::monostate` is SQL NULL. The alternatives are in the order of `ValueKind`.
using FillValue = std::variant<std::monostate, QString, quint8, qint16, qint32, qint64, core::Decimal, float,
                               double, bool, QByteArray, core::DateTime, core::DateTimeOffset, core::TimeSpan,
                               core::Guid>;

/// One row's values, in the order of `TableFill::Written`.
using FillRow = std::vector<FillValue>;

/// The kind of a value; each is the index of its alternative in `FillValue`.
enum class ValueKind : qint32 {
    Null = 0,
    Text = 1,
    Byte = 2,    ///< 8-bit unsigned
    Int16 = 3,
    Int32 = 4,
    Int64 = 5,
    Decimal = 6,
    Single = 7,  ///< 32-bit float
    Double = 8,  ///< 64-bit float
    Boolean = 9,
    Bytes = 10,
    DateTime = 11,
    DateTimeOffset = 12,
    TimeSpan = 13,
    Guid = 14,
};

inline ValueKind kindOf(const FillValue &value)
{
    return static_cast<ValueKind>(value.index());
}

inline bool isNull(const FillValue &value)
{
    return std::holds_alternative<std::monostate>(value);
}

} // namespace vintrell::engine
