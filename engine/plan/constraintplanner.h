#pragma once

// The planner's steps for unique indexes, check constraints and empty-first fills: rows keep
// every unique set, follow what can be read of the check constraints, and a fill that empties
// its tables first is refused when other tables' rows point into them.

#include "engine/plan/checkrules.h"
#include "engine/plan/tabledraft.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::engine::detail {

/// Records the table's unique sets, marks their columns and numbers a planned integer primary
/// key on from the table's highest value.
void PlanUniques(TableDraft &draft);

/// Applies the table's enabled check constraints: value lists, narrowed bounds and column
/// orderings, and a note for each constraint not read completely.
void PlanChecks(TableDraft &draft);

/// The fill with one bound of the constraint `name` applied, or nothing when the bound's
/// literal can not be read for the column's type. A bound on other types leaves the fill as it
/// is.
std::optional<ColumnFill> Bound(const ColumnFill &fill, const CheckBound &bound, const QString &name);

/// The why, followed by ", inside the check constraint " and the name unless it names it already.
QString Inside(const QString &why, const QString &name);

/// The rule's number bounds narrowed by `op` and `value`, `unit` being the type's smallest step;
/// sums beyond the decimal range are held at its ends.
ValueRule Narrow(const ValueRule &rule, QStringView op, const core::Decimal &value, const core::Decimal &unit);

/// The rule's date bounds narrowed by `op` and `date`; sums beyond the date range are held at
/// its ends. Comparisons use the point in time and ignore the kind.
ValueRule NarrowDates(const ValueRule &rule, QStringView op, core::DateTime date, core::TimeSpan unit);

/// A date literal as SQL Server stores one: yyyy-MM-dd, yyyy/MM/dd or yyyyMMdd, optionally with
/// a time (a "T" or a blank, then HH:mm[:ss[.fraction]]); the date and time as written, UTC.
std::optional<core::DateTime> ReadDateLiteral(QStringView text);

/// Whether the fill can keep a bound on a column of `type` when it picks values for it: a number
/// against a number column, a date against a date column.
bool CanFollow(const CheckBound &bound, const FillType &type);
/// Whether the fill can keep a list on a column of `type`: numbers, dates, texts or GUIDs that
/// all read as the column's kind.
bool CanFollow(const CheckList &list, const FillType &type);

/// Adds a problem for each filled table that other, unfilled tables with rows point at, when
/// the fill empties its tables first.
void FindEmptyProblems(const PlanningRun &run, std::vector<QString> &problems);

} // namespace vintrell::engine::detail
