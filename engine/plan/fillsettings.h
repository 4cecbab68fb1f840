#pragma once

// The user's fill settings (what to fill, how, with which seed and language) and `ValueRule`,
// their planned counterpart for one column. All are immutable value records: the fill editor
// builds new ones on every edit, the project file and the saved-fills store read and write them.

#include "core/datetime.h"
#include "core/decimal.h"
#include "core/record.h"
#include "engine/plan/namemap.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::engine {

using OptionalText = std::optional<QString>;
using OptionalDecimal = std::optional<core::Decimal>;
using OptionalDateTime = std::optional<core::DateTime>;
/// A read-only list of texts, equal only to the same list object.
using TextList = core::RecordList<QString>;

/// The user's choices for one column; an absent field means the user chose nothing for it.
class ColumnSettings
{
#define VINTRELL_FIELDS(F)                 \
    F(OptionalText, Generator)             \
    F(OptionalDecimal, Min)                \
    F(OptionalDecimal, Max)                \
    F(OptionalDateTime, From)              \
    F(OptionalDateTime, To)                \
    F(TextList, Values)                    \
    F(OptionalText, Pattern)               \
    F(OptionalText, Query)                 \
    F(OptionalText, File)                  \
    F(OptionalText, FileColumn)            \
    F(std::optional<qint32>, NullPercent)
    VINTRELL_RECORD(ColumnSettings, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// How one table is filled: rows to add (below 1: not filled) and the choices for its columns,
/// keyed by column name ignoring case.
class TableSettings
{
#define VINTRELL_FIELDS(F)   \
    F(qint32, Rows, 1000)    \
    F(NameMap<ColumnSettings>, Columns)
    VINTRELL_RECORD(TableSettings, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// Everything the user decides about one fill. `Tables` is keyed by `TableInfo.FullName`
/// ("schema.table") ignoring case.
class FillOptions
{
#define VINTRELL_FIELDS(F)                           \
    F(NameMap<TableSettings>, Tables)                \
    F(qint32, Seed, 1)                               \
    F(QString, Locale, QStringLiteral("en"))         \
    F(bool, EmptyFirst, false)                       \
    F(bool, FireTriggers, false)                     \
    F(bool, CheckConstraints, true)
    VINTRELL_RECORD(FillOptions, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// The limits and sources with which the row maker fills one planned column. The planner keeps
/// `NullPercent` in 0..100 and at 0 for a column that is not nullable.
class ValueRule
{
#define VINTRELL_FIELDS(F)                 \
    F(OptionalDecimal, Min)                \
    F(OptionalDecimal, Max)                \
    F(OptionalDateTime, From)              \
    F(OptionalDateTime, To)                \
    F(TextList, Values)                    \
    F(OptionalText, Pattern)               \
    F(qint32, NullPercent, 0)              \
    F(bool, Unique, false)                 \
    F(OptionalText, Query)                 \
    F(OptionalText, File)                  \
    F(OptionalText, FileColumn)
    VINTRELL_RECORD(ValueRule, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

} // namespace vintrell::engine
