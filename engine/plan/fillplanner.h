#pragma once

// Turns a schema, the user's fill settings and a reference date into a plan: which tables are
// filled and in which order, how every column gets its values, and why anything is left out.

#include "core/datetime.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "sql/databaseschema.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintrell::engine {

namespace detail {
struct PlanningRun;
struct PlanMemo;
}

/// Whether `codePage` holds every letter that `column`'s generator makes in `language`. The
/// planner notes each generated char, varchar or text column whose code page does not, but it
/// runs no generator itself: whoever plans passes the value makers' check (`HoldsLanguage`).
using CodePageCheck = std::function<bool(const ColumnFill &column, const QString &language, int codePage)>;

/// The planner: a pure function of its inputs, safe to call on several threads at once.
class FillPlanner
{
public:
    /// The plan for `options` over `schema`, with a note for each column whose code page, by
    /// `holds`, can not hold the letters its generator makes. Never throws for anything in the
    /// options or the schema: every objection becomes a left-out table or a problem.
    static FillPlan Plan(const sql::DatabaseSchema &schema, const FillOptions &options,
                         core::DateTime referenceDate, const CodePageCheck &holds);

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
                             core::DateTime referenceDate, const CodePageCheck &holds, const KeySteps &steps);
};

/// A planner for one schema whose settings change a little at a time, as in the fill editor:
/// each plan takes from the one before it every table whose settings did not change and whose
/// keys came out as before, and works out afresh only the rest (the changed tables, and the
/// tables whose keys or loops the change reaches). Its plans equal `FillPlanner::Plan`'s for the
/// same inputs. A change of schema, reference date or language starts afresh. Not for use on
/// several threads at once.
class FillReplanner
{
public:
    /// A replanner whose every plan asks `holds` about code pages, as `FillPlanner::Plan` does.
    explicit FillReplanner(CodePageCheck holds);
    ~FillReplanner();
    FillReplanner(const FillReplanner &) = delete;
    FillReplanner &operator=(const FillReplanner &) = delete;

    /// The plan for `options` over `schema`, as `FillPlanner::Plan` makes it.
    FillPlan Plan(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate);
    /// `Plan`, with the key steps swapped as `FillPlanner::PlanWith` does.
    FillPlan PlanWith(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate,
                      const FillPlanner::KeySteps &steps);

    /// The tables the last plan worked out afresh, in fill order; the others it took as they were.
    const std::vector<QString> &Redone() const { return m_redone; }
    /// Drops what the last plan kept: the next plan works out every table.
    void Forget();

private:
    CodePageCheck m_holds;
    std::unique_ptr<detail::PlanMemo> m_memo;
    std::vector<QString> m_redone;
};

} // namespace vintrell::engine
