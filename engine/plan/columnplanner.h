#pragma once

// The planner's decisions for one column: its planned role, generator, rule and reason, and the
// user's choices applied and checked on top of them.

#include "core/datetime.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace vintrell::engine::detail {

/// A planned column, and the reason its table must be left out when its values can not be made
/// and nothing else can fill it.
struct PlannedColumn
{
    ColumnFill Fill;
    std::optional<QString> LeaveOut;
};

/// The column as the planner fills it when the user chose nothing.
PlannedColumn PlanColumn(const sql::TableInfo &table, const sql::ColumnInfo &column, bool inForeignKey,
                         core::DateTime referenceDate);

/// The planned column with the user's `settings` applied; every objection goes to `problems`.
/// `q` names the column in messages ("schema.table.column").
ColumnFill Choose(const QString &q, const ColumnFill &planned, const ColumnSettings &settings,
                  std::vector<QString> &problems);

/// Adds a problem for each bound pair out of order and each source the generator lacks.
void CheckRule(const QString &q, const QString &generator, const ValueRule &rule, std::vector<QString> &problems);

} // namespace vintrell::engine::detail
