#pragma once

// What a fill of a generated database must leave behind, judged from the rows that reached the
// TDS test server or from a fill script's values, independently of the engine: every foreign key
// names a parent row, unique sets hold as SQL Server compares them (NULLs alike, letter case
// ignored under a _CI_ collation, varchar text in the form its code page stores, filtered indexes
// holding only the rows their filter is true for), identity values go on without repeating,
// check constraints hold (read by a small evaluator of the forms the generator writes), every
// value fits its type, NULL shares match what was asked, and every table got its rows or a note
// saying why not.

#include "engine/fill/fillresults.h"
#include "engine/plan/fillplan.h"
#include "tests/engine/support/schemagenerator.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <vector>

namespace vintrell::engine::testing {

using StoredRows = std::vector<tds::testserver::StoredRow>;
/// The committed rows of every table of a description, by full name ("schema.table").
using DatabaseRows = std::map<QString, StoredRows>;

DatabaseRows ReadDatabase(const tds::testserver::TestServer &server, const SchemaDescription &description);

/// The value of `column` in a stored row (names compared ignoring case); none when the row was
/// loaded without that column.
std::optional<tds::SqlValue> ValueOf(const tds::testserver::StoredRow &row, const QString &column);

/// The value as a case-insensitive collation compares it: text without trailing blanks and
/// upper-cased unit by unit, decimals without trailing zeros, everything else its invariant
/// text; none for NULL.
std::optional<QString> Folded(const tds::SqlValue &value);

/// The value as the named collation compares it: as `Folded`, but a case-sensitive or binary
/// collation ("_CS", "_BIN") keeps the letter case.
std::optional<QString> Folded(const tds::SqlValue &value, const QString &collation);

/// Whether a row is inside a filtered index: its filter, in the forms SQL Server stores
/// (comparisons with a literal, IS [NOT] NULL, joined by AND and OR), is true for the row; a
/// comparison with NULL is unknown and leaves the row out. None when the filter is not in those
/// forms.
std::optional<bool> InsideFilter(const QString &filter, const tds::testserver::StoredRow &row);

/// Why a value does not fit a column of SQL type `type` in `collation` (a whole number beyond
/// its type, a decimal beyond its precision or scale, a date before or after its type's years,
/// text longer than the column, counted in bytes of the code page for char and varchar); none
/// when it fits.
std::optional<QString> OutOfRange(const tds::SqlValue &value, const QString &type, const QString &collation);

/// Whether a row keeps a check constraint written in the generator's forms: bounds against a
/// number or a quoted literal, an OR chain of equalities, and an order between two columns,
/// joined by AND. A comparison with NULL keeps it, as SQL Server judges. None when the text is
/// not in those forms.
std::optional<bool> KeepsCheck(const QString &definition, const tds::testserver::StoredRow &row);

/// The rows of every table of the description after a fill script ran on `before`: the old
/// rows, then each INSERT row of the script, its literals as the columns store them. Fails for
/// a script whose rows do not read as the writer's forms.
DatabaseRows ScriptDatabase(const QString &script, const SchemaDescription &description, const DatabaseRows &before);

/// One fill to judge: the rows before and after it and what the engine reported.
struct FillOutcome
{
    const GeneratedSchema *schema = nullptr;
    const FillPlan *plan = nullptr;
    std::vector<TableResult> results;
    DatabaseRows before;
    DatabaseRows after;
    bool emptied = false;
};

/// Every broken promise of the fill, one sentence each; empty when it kept them all.
QStringList CheckFill(const FillOutcome &outcome);

} // namespace vintrell::engine::testing
