#pragma once

// The conversion of made and read values to exactly what a column's SQL type takes, cut or
// clamped so that SQL Server accepts them, and the comparison key and texts of every value.

#include "engine/plan/filltype.h"
#include "engine/values/columnform.h"
#include "engine/values/fillvalue.h"
#include "sql/tds/sqlvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <span>

namespace vintrell::engine {

/// Stateless conversions of fill values. Every failure that a value can cause is a
/// `PlentorException` naming the column and its type; nothing else escapes.
class FillValues
{
public:
    /// The value as the column's type takes it, or null for null. Numbers and dates beyond the
    /// type's range are clamped; text and bytes are cut to the column's length. Throws
    /// `PlentorException` "A value for column X is not a T." for a value that cannot be
    /// converted, and "Plentor can not make values for column X." for rowversion and types the
    /// engine does not fill. `column` is used only in those messages.
    static FillValue Convert(const FillValue &value, const ColumnForm &form, QStringView column);
    /// The same, taking the value over: a text that fits its column is handed on without a copy.
    static FillValue Convert(FillValue &&value, const ColumnForm &form, QStringView column);
    /// The kind that `Convert` gives for a column type.
    static ValueKind FieldKind(const FillType &type);

    /// The comparison key of a value in a column: two values get the same key exactly when the
    /// column's comparison may count them as one (folding more than SQL Server is safe, folding
    /// less would let a clash through). Pass the value as `Convert` gave it or as it was read.
    static QString Key(const FillValue &value, const ColumnForm &form);
    /// The keys of a row's values of a unique set or a parent-key tuple, each with its column's
    /// form, joined by U+0001. `forms` has one form per value.
    static QString Key(std::span<const FillValue> values, std::span<const ColumnForm> forms);

    /// The preview text of a value; no text for null.
    static std::optional<QString> Display(const FillValue &value);
    /// The invariant text form of a value (empty for null).
    static QString Text(const FillValue &value);

    /// A value read from SQL Server as a fill value: a date becomes midnight (unspecified kind),
    /// a time of day a time span, the rest as they are.
    static FillValue FromSql(const tds::SqlValue &value);
    /// A fill value as bulk copy sends it: a time span becomes a time of day (a span outside
    /// one day throws `PlentorException`), the rest as they are.
    static tds::SqlValue ToSql(const FillValue &value);

    // The steps of `Convert`. Each throws core failures (FormatError, OverflowError,
    // ArgumentError) that `Convert` turns into its message.

    /// A whole number of the integer kind that `FieldKind` names, rounded half away from zero
    /// and clamped to the type.
    static FillValue Integer(const FillValue &value, const FillType &type);
    /// The value as an exact decimal (floats at 15 or 7 significant digits, text parsed).
    static core::Decimal Decimal(const FillValue &value);
    /// The number held within the type's bounds.
    static core::Decimal Clamp(const core::Decimal &number, const FillType &type);
    static bool Boolean(const FillValue &value);
    /// The value as a date-time; text without a date takes 1900-01-01, and text with "Z" or an
    /// offset keeps its clock time, so no clock or time zone of this machine counts.
    static core::DateTime Date(const FillValue &value);
    static core::DateTime ClampDate(const core::DateTime &value, const FillType &type);
    /// The ticks cut (never rounded up) to the type's step, the kind kept.
    static core::DateTime Round(const core::DateTime &value, const FillType &type);
    /// A time of day of the type's scale; a span outside 0..one day is a failure.
    static core::TimeSpan Time(const FillValue &value, const FillType &type);
    static QByteArray Bytes(const FillValue &value, std::optional<qint32> length);
    /// The text cut to what the column holds: its length in UTF-16 units, or in bytes of its
    /// code page when the form counts bytes; whole characters only, then trailing white space
    /// removed. sql_variant holds at most 4000 units.
    static QString Cut(const QString &text, const ColumnForm &form);
};

} // namespace vintrell::engine
