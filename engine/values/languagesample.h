#pragma once

// Whether a column's code page can hold the text its generator makes: a char, varchar or text
// column keeps its values in the code page of its collation, and SQL Server stores each letter
// the page lacks as "?". Only a value maker knows what a generator makes, so the question is
// answered here, from a fixed sample of made values; the planner asks it through
// `CodePageCheck` and turns each "no" into a note beside the table.

#include "engine/plan/fillplan.h"

#include <QtCore/QString>

namespace vintrell::engine {

/// Whether the code page holds every letter of a fixed sample of what the column's generator
/// makes in `language`: true for generators that make no text of the language's own (numbers,
/// dates, the user's values) and when the sample can not be made. Remembered for the process
/// per language, generator and code page. The check that whoever plans passes the planner.
bool HoldsLanguage(const ColumnFill &column, const QString &language, int codePage);

} // namespace vintrell::engine
