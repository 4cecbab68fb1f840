#pragma once

// The planner's step for text the columns can not hold: a char, varchar or text column keeps its
// values in the code page of its collation, and SQL Server stores each letter the page lacks as
// "?". With a language written in another script (Russian text in code page 1252, say) the
// column's values come out as rows of question marks, which the plan says beside the table.

#include "engine/plan/fillplanner.h"
#include "engine/plan/tabledraft.h"

#include <QtCore/QString>

namespace vintrell::engine::detail {

/// Adds a note for each generated char, varchar or text column whose code page, by `holds`,
/// can not hold every letter its generator makes in `language`. An empty `holds` adds none.
void PlanCodePages(TableDraft &draft, const QString &language, const CodePageCheck &holds);

} // namespace vintrell::engine::detail
