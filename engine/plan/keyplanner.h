#pragma once

// The foreign-key steps of the planner: plan each table's keys against the tables being
// filled, order the tables parents first, break loops through nullable keys, and give every
// key column its final reason.

#include "engine/plan/tabledraft.h"

#include <optional>
#include <vector>

namespace vintrell::engine::detail {

/// Plans the keys of draft `index` afresh against the drafts now alive; returns the reason the
/// table must be left out, or nothing.
std::optional<QString> PlanTableKeys(PlanningRun &run, int index);

/// Plans the keys of every alive draft, leaving out tables until none more must go. Gives the
/// results and left-out order of repeated passes over the map in name order, while replanning
/// only the children of tables it removed.
void PlanKeys(PlanningRun &run);

/// Whether the key `key` of a draft waits for a parent in the waiting set.
bool WaitsFor(const PlanningRun &run, const KeyFill &key, const std::vector<bool> &waiting);

/// When draft `index` has keys that close a loop through the waiting set and are all nullable,
/// leaves them empty with a note and returns true.
bool BreakLoopAt(PlanningRun &run, int index, const std::vector<bool> &waiting);

/// Leaves out every draft in `waiting` (ascending draft indices) as pointing at the others
/// through keys that can not be empty.
void LeaveOutLoop(PlanningRun &run, const std::vector<int> &waiting);

/// The alive drafts in fill order (every parent before its children), breaking loops and
/// leaving out what can not be ordered. Works by levels: level k holds exactly the tables that
/// pass k of a pass-by-pass ordering makes ready, in name order.
std::vector<int> Order(PlanningRun &run);

/// Gives the key columns of a draft their final role and reason.
void FinishKeys(TableDraft &draft);

} // namespace vintrell::engine::detail
