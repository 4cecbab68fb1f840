#pragma once

// Turns a schema, the user's fill settings and a reference date into a plan: which tables are
// filled and in which order, how every column gets its values, and why anything is left out.

#include "core/datetime.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "sql/databaseschema.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace vintrell::engine {

namespace detail {
struct PlanningRun;
}

/// The planner: a pure function of its inputs, safe to call on several threads at once.
class FillPlanner
{
public:
    /// The plan for `options` over `schema`. Never throws for anything in the options or the
    /// schema: every objection becomes a left-out table or a problem.
    static FillPlan Plan(const sql::DatabaseSchema &schema, const FillOptions &options,
                         core::DateTime referenceDate);

    /// Why `table` can never be filled (graph edge, external, FileTable, history table), or
    /// nothing.
    static std::optional<QString> WhyNot(const sql::TableInfo &table);

    /// The key steps `Plan` runs; tests swap in a pass-by-pass version to compare.
    struct KeySteps
    {
        std::function<void(detail::PlanningRun &)> planKeys;
        std::function<std::vector<int>(detail::PlanningRun &)> order;
    };
    static FillPlan PlanWith(const sql::DatabaseSchema &schema, const FillOptions &options,
                             core::DateTime referenceDate, const KeySteps &steps);
};

} // namespace vintrell::engine
