#pragma once

// The catalog reader's reading interface served by our TDS client, and the schema read over
// one open TDS connection.

#include "sql/databaseschema.h"
#include "sql/resultreader.h"

namespace vintrell::tds {
class Connection;
}

namespace vintrell::sql {

/// Runs commands on an open TDS connection, which must outlive it; server errors and command
/// time-outs surface as `SqlServerError` with the client's error inside.
class TdsQueryConnection : public QueryConnection
{
public:
    /// `dataSource` is the server as the connection settings name it.
    TdsQueryConnection(tds::Connection *connection, QString dataSource);

    QString DataSource() const override { return m_dataSource; }
    QCoro::Task<std::unique_ptr<ResultReader>> ExecuteReaderAsync(
        QString commandText, int commandTimeoutSeconds, core::CancellationToken cancellation) override;

private:
    tds::Connection *m_connection;
    QString m_dataSource;
};

/// Reads the whole schema over an open TDS connection: the server-properties batch, then the
/// catalog batch. The connection stays open; `connection` must outlive the call.
QCoro::Task<DatabaseSchema> ReadSchemaOverTdsAsync(tds::Connection *connection, QString dataSource,
                                                    core::CancellationToken cancellation);

} // namespace vintrell::sql
