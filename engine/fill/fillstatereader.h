#pragma once

// How a fill reads its state from the database before it makes a single row: where identities
// and "sequence" columns go on, the unique values already present, the key rows of parent tables
// and the values of the user's own queries and CSV files.

#include "core/cancellation.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/fillstate.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vintrell::tds {
class Connection;
}

namespace vintrell::engine {

/// The reads of a fill state. Static: it keeps no state between calls.
class FillStateReader
{
public:
    /// Reads the state for a plan over an open connection. Inside the connection's open
    /// transaction when it has one (a fill); otherwise (a preview or a script) inside one of its
    /// own that is always rolled back, so no user query can change the database. Only
    /// `options.EmptyFirst` is read: what the emptying clears is not read at all.
    static QCoro::Task<FillState> ReadAsync(tds::Connection *connection, FillPlan plan, FillOptions options,
                                            core::CancellationToken token);

    static QCoro::Task<IdentityFacts> ReadIdentityAsync(tds::Connection *connection, sql::TableInfo table,
                                                        QString column, core::CancellationToken token);
    /// A scalar query cast to bigint: none for no row or NULL.
    static QCoro::Task<std::optional<qint64>> ReadLongAsync(tds::Connection *connection, QString text,
                                                            core::CancellationToken token);
    /// Up to `FillState::MaxRows` rows of the columns; `withoutNulls` leaves out rows with a NULL
    /// in any of them and orders by them, so a pool reads the same every time.
    static QCoro::Task<ParentPool> ReadRowsAsync(tds::Connection *connection, QString quotedTable, TextList columns,
                                                 bool withoutNulls, core::CancellationToken token);
    /// The first non-NULL column values of the column's query, at most `FillState::MaxRows`.
    /// Fails when the query fails, returns nothing, or changes the transaction.
    static QCoro::Task<std::vector<FillValue>> ReadQueryAsync(tds::Connection *connection, TableFill table,
                                                              ColumnFill column, core::CancellationToken token);
    /// The values of the column's CSV file; fails when it has none.
    static std::vector<FillValue> ReadFile(const TableFill &table, const ColumnFill &column);

    /// The quoted two-part name of a table.
    static QString Name(const sql::TableInfo &table);
};

} // namespace vintrell::engine
