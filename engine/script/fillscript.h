#pragma once

// The T-SQL fill script: the same rows a fill makes, written as INSERT ... VALUES batches that
// run as one transaction in a query tool. Each batch after the opening ones starts with a guard
// that switches execution off once a batch failed; the closing lines roll back when the commit
// was never reached.

#include "core/cancellation.h"
#include "core/datetime.h"
#include "engine/fill/fillresults.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/fillvalue.h"
#include "sql/databaseschema.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace vintrell::engine {

class FillState;
class ScriptWriter;

/// Writes fill scripts. Static: it keeps no state between calls. The writer and the state are
/// intentionally references: their owner (the engine front) keeps both alive until the task ends.
class FillScript
{
public:
    /// Rows per INSERT statement.
    static constexpr qsizetype RowsPerInsert = 1000;

    /// Writes the whole script and gives one result per planned table, in plan order. Refuses,
    /// before the first line, a plan whose statement lines would hold a name with a line break
    /// and an emptying that a loop of keys would stop.
    static QCoro::Task<std::vector<TableResult>> WriteAsync(ScriptWriter &writer, FillHeader header,
                                                            sql::DatabaseSchema schema, FillPlan plan,
                                                            FillOptions options, FillState &state,
                                                            core::DateTime reference, core::CancellationToken token);
    /// `WriteAsync` on the calling thread, which it keeps until the last line: the engine front
    /// runs it on a thread of its own. The token is checked before every line.
    static std::vector<TableResult> Write(ScriptWriter &writer, const FillHeader &header,
                                          const sql::DatabaseSchema &schema, const FillPlan &plan,
                                          const FillOptions &options, FillState &state,
                                          const core::DateTime &reference, const core::CancellationToken &token);
    /// Writes the part of one table: its comment, the switch-off batch, the INSERT batches and
    /// the switch-on batch.
    static QCoro::Task<TableResult> WriteTableAsync(ScriptWriter &writer, sql::DatabaseSchema schema, TableFill table,
                                                    FillOptions options, FillState &state, core::DateTime reference,
                                                    core::CancellationToken token);
    /// One INSERT batch: head, the row texts ending "," and the last ";"; then empties `rows`.
    static QCoro::Task<> InsertAsync(ScriptWriter &writer, QString head, std::vector<QString> &rows,
                                     core::CancellationToken token);
    /// The lines, then "GO" and the guard line.
    static QCoro::Task<> BatchAsync(ScriptWriter &writer, QStringList lines, core::CancellationToken token);

    /// The opening comment, SET lines and the transaction's start.
    static QStringList StartLines(const FillHeader &header, const FillPlan &plan, const FillOptions &options);
    /// The commit and the rollback of a script whose batch failed.
    static QStringList EndLines();
    /// [schema].[name] of a table.
    static QString Name(const sql::TableInfo &table);
    /// The literal of one value of one planned column; the column's base type (of an alias type)
    /// or its type picks datetime forms and the N prefix. Every value kind has a literal.
    static QString Literal(const FillValue &value, const ColumnFill &column);
    /// A comment line's text with every control character shown as a space, so no name can end
    /// the comment and put the rest of itself into the script as SQL.
    static QString CommentText(QString text);
};

} // namespace vintrell::engine
