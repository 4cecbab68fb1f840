#pragma once

// The planner's step for text the columns can not hold: a char, varchar or text column keeps its
// values in the code page of its collation, and SQL Server stores each letter the page lacks as
// "?". With a language written in another script (Russian text in code page 1252, say) the
// column's values come out as rows of question marks, which the plan says beside the table.

#include "engine/plan/tabledraft.h"

#include <QtCore/QString>

namespace vintrell::engine::detail {

/// Adds a note for each generated char, varchar or text column whose code page can not hold
/// every letter its generator makes in `language`.
void PlanCodePages(TableDraft &draft, const QString &language);

/// Whether the code page holds every letter of a fixed sample of what the column's generator
/// makes in `language`: true for generators that make no text of the language's own (numbers,
/// dates, the user's values) and when the sample can not be made. Remembered for the process
/// per language, generator and code page.
bool HoldsLanguage(const ColumnFill &column, const QString &language, int codePage);

} // namespace vintrell::engine::detail
