#pragma once

// What a fill of a generated database must leave behind, judged from the rows that reached the
// TDS test server, independently of the engine: every foreign key names a parent row, unique
// sets hold under a case-insensitive collation, identity values go on without repeating, check
// constraints hold (read by a small evaluator of the forms the generator writes), NULL shares
// match what was asked, and every table got its rows or a note saying why not.

#include "engine/fill/fillresults.h"
#include "engine/plan/fillplan.h"
#include "tests/engine/support/schemagenerator.h"
#include "tests/tds/server/testserver.h"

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

/// Whether a row keeps a check constraint written in the generator's forms: bounds against a
/// number or a quoted literal, an OR chain of equalities, and an order between two columns,
/// joined by AND. A comparison with NULL keeps it, as SQL Server judges. None when the text is
/// not in those forms.
std::optional<bool> KeepsCheck(const QString &definition, const tds::testserver::StoredRow &row);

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
