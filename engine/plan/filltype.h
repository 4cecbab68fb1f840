#pragma once

// The engine's reading of one column's SQL Server type text: base name, family, declared size,
// and the bounds that generated numbers and dates must respect.

#include "core/datetime.h"
#include "core/decimal.h"
#include "core/record.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace vintrell::engine {

/// The family of a SQL Server type: decides which generators fit and how values are converted.
enum class FillFamily : qint32 {
    Integer = 0,
    Decimal = 1,
    Float = 2,
    Bit = 3,
    Text = 4,
    Binary = 5,
    Date = 6,
    DateTime = 7,
    DateTimeOffset = 8,
    Time = 9,
    Guid = 10,
    Xml = 11,
    Variant = 12,
    RowVersion = 13,
    Unsupported = 14,
};

QString enumName(FillFamily family);

/// The family of a type name (ignoring case); `Unsupported` for a name the engine does not fill.
FillFamily familyOf(QStringView name);

/// One column's type as the engine reads it.
class FillType
{
#define VINTRELL_FIELDS(F)                          \
    F(QString, Name)                                \
    F(FillFamily, Family, FillFamily::Unsupported)  \
    F(std::optional<qint32>, Length)                \
    F(qint32, Precision, 0)                         \
    F(qint32, Scale, 0)
#define VINTRELL_COMPUTED(F) \
    F(IsUnicode)             \
    F(IsNumber)              \
    F(IsDate)                \
    F(IsText)                \
    F(MinValue)              \
    F(MaxValue)              \
    F(MinDate)               \
    F(MaxDate)
    VINTRELL_RECORD(FillType, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// Reads a type text such as "nvarchar(50)", "decimal(18,2)", "varchar(max)" or
    /// "datetime2(7)". Never fails: an unknown name gives `Unsupported`, a missing or unreadable
    /// argument its default.
    static FillType Parse(QStringView text);

    /// The largest value of decimal(precision, scale) that keeps within 28 significant digits:
    /// 10^d − 10^−f with d = precision − scale in 0..27 and f = min(27 − d, scale).
    static core::Decimal DecimalMax(int precision, int scale);
    /// 10 to the power `count`, exact; a negative count gives a 1 at that scale (0.001 for −3).
    /// The count is held to −28..28, the range a decimal can carry.
    static core::Decimal Pow10(int count);

    /// nchar, nvarchar or ntext.
    bool IsUnicode() const;
    /// `Integer`, `Decimal` or `Float` (a bit is not a number).
    bool IsNumber() const;
    /// `Date`, `DateTime` or `DateTimeOffset` (a time of day is not a date).
    bool IsDate() const;
    /// `Text`, `Xml` or `Variant`.
    bool IsText() const;
    /// The bounds of generated numbers.
    core::Decimal MinValue() const;
    core::Decimal MaxValue() const;
    /// The bounds of generated dates, at midnight.
    core::DateTime MinDate() const;
    core::DateTime MaxDate() const;
};

} // namespace vintrell::engine
