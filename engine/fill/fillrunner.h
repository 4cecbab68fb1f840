#pragma once

// Writes a planned fill into the database: the connection settings, one transaction, the
// optional emptying of the planned tables, the fill state, one bulk copy per table fed by the row
// maker, and the commit. Any failure rolls everything back; a SQL Server error comes back as one
// sentence that says nothing was changed.

#include "core/cancellation.h"
#include "core/datetime.h"
#include "engine/fill/fillresults.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "sql/databaseschema.h"
#include "sql/tds/bulkcopy.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace vintrell::tds {
class Connection;
class TdsError;
} // namespace vintrell::tds

namespace vintrell::engine {

class FillState;
class RowMaker;

class FillRunner
{
public:
    /// Takes one line ("Emptying …", "Filling …") and is awaited before the step it announces.
    using Progress = std::function<QCoro::Task<void>(QString)>;

    /// Rows per bulk-copy batch.
    static constexpr int BatchSize = 10000;

    /// Fills every plan table inside one transaction of the open connection; the results in plan
    /// order. `schema` is the one the plan was made from (its triggers are switched off where a
    /// statement would fire them against the options). Emptying first clears the keys that point
    /// from a table emptied later to one emptied before it, then deletes children before
    /// parents. The token is checked once more just before the commit, which itself runs without
    /// it: a cancellation that reaches the server after it committed would report kept rows as
    /// rolled back.
    static QCoro::Task<std::vector<TableResult>> RunAsync(tds::Connection *connection, sql::DatabaseSchema schema,
                                                          FillPlan plan, FillOptions options, core::DateTime reference,
                                                          Progress progress, core::CancellationToken token);
    /// `INSERT ... DEFAULT VALUES` statements per request for a table with no written column.
    static constexpr int DefaultRowsPerBatch = 1000;

    /// Bulk-copies one table's rows as the row maker makes them, inside the connection's
    /// transaction. A table with no written column (every column left to SQL Server) has nothing
    /// a bulk copy could send, so each of its rows is an `INSERT ... DEFAULT VALUES` statement;
    /// as those fire triggers whatever a load is told, `triggers` (each "[schema].[name]") are
    /// switched off around them and on again, inside the transaction.
    static QCoro::Task<TableResult> CopyAsync(tds::Connection *connection, TableFill table, FillOptions options,
                                              QStringList triggers, FillState *state, core::DateTime reference,
                                              core::CancellationToken token);
    /// Inserts one default row per row the maker makes into `name` (quoted), in batches of
    /// `DefaultRowsPerBatch` statements.
    static QCoro::Task<void> InsertDefaultsAsync(tds::Connection *connection, QString name, RowMaker &maker,
                                                 core::CancellationToken token);
    /// The load options of a table: keep identity (only with an identity column), check
    /// constraints and fire triggers (as the options say), keep nulls always; batches of
    /// `BatchSize`.
    static tds::BulkCopyOptions Choices(const TableFill &table, const FillOptions &options);
    /// The one sentence a SQL Server error of a fill becomes; `table` is the table last taken up,
    /// null before any.
    static QString Explain(const tds::TdsError &error, const TableFill *table);
    /// Rolls the connection's transaction back without a token. A rollback that fails is
    /// swallowed, so the failure that caused it is what the caller sees.
    static QCoro::Task<void> RollBackAsync(tds::Connection *connection);
    /// The triggers switched off around a table's rows, each as [schema].[name]: none when the
    /// options let triggers fire, else the table's enabled triggers in schema order. A fill
    /// switches them off where its statements would fire them; a script around every table.
    static QStringList TriggersOff(const sql::DatabaseSchema &schema, const TableFill &table, const FillOptions &options);
    /// "[schema].[name]" with "]" doubled.
    static QString Name(const sql::TableInfo &table);
    /// Matches the row values SQL Server quotes after a duplicate key, across line breaks.
    static const QRegularExpression &DuplicateValue();
    /// The failure of a commit that ended without the server's answer.
    static QString LostCommit();
};

} // namespace vintrell::engine
