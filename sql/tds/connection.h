#pragma once

#include "core/cancellation.h"
#include "sql/tds/command.h"
#include "sql/tds/connectionoptions.h"
#include "sql/tds/datareader.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vintrell::tds {

namespace detail {
class Session;
}

/// One connection to SQL Server or Azure SQL over TDS 7.4, always encrypted. Not thread-safe:
/// use it from one thread, one command at a time (a new command drains an unfinished reader).
class Connection
{
public:
    explicit Connection(ConnectionOptions options);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /// Connects, secures the channel, signs in (following a routing answer once) and sets the
    /// session options. The connect time-out covers every step, the token callback included.
    QCoro::Task<void> OpenAsync(core::CancellationToken token = {});
    /// Runs a command and positions the reader on its first result set.
    QCoro::Task<std::unique_ptr<DataReader>> ExecuteReaderAsync(SqlCommand command, core::CancellationToken token = {});
    /// Runs a command to its end; returns the rows it counted.
    QCoro::Task<qint64> ExecuteNonQueryAsync(SqlCommand command, core::CancellationToken token = {});
    /// The first column of the first row, or NULL when there is none.
    QCoro::Task<SqlValue> ExecuteScalarAsync(SqlCommand command, core::CancellationToken token = {});

    /// Begins a transaction; every later request carries its descriptor until it ends.
    QCoro::Task<void> BeginTransactionAsync(core::CancellationToken token = {});
    QCoro::Task<void> CommitAsync(core::CancellationToken token = {});
    /// Rolls back; a harmless no-op when the server already ended the transaction.
    QCoro::Task<void> RollbackAsync(core::CancellationToken token = {});
    bool InTransaction() const;

    /// The server's product version from LOGINACK ("16.0.4135").
    QString ServerVersion() const;
    /// The database the session is in, as the server names it.
    QString Database() const;
    bool IsOpen() const;
    void Close();

private:
    friend class BulkCopy;
    QCoro::Task<void> loginAsync(QString host, quint16 port, std::shared_ptr<detail::Session> session,
                                 detail::WaitBudget *budget, QString *routedHost, quint16 *routedPort);
    QCoro::Task<void> transactionAsync(int request, core::CancellationToken token);
    qint64 timeoutMsOf(const SqlCommand &command) const;

    ConnectionOptions m_options;
    int m_hop = 0; // routing hops taken while opening
    std::shared_ptr<detail::Session> m_session;
};

} // namespace vintrell::tds
