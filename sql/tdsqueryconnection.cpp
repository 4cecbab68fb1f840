/*
 * Lets the schema reader run its queries through the TDS client. A query connection sends the
 * command text over a borrowed connection and wraps the data reader it gets back; the wrapper
 * forwards reads, result changes and column questions to that reader and converts values on the
 * way out. Failures from starting a command, reading a row or moving to the next result are
 * caught, carried out of the handler and translated in one place. The free function at the end
 * builds such a connection for a single schema read.
 */
#include "sql/tdsqueryconnection.h"

#include "sql/schemareader.h"
#include "sql/tds/connection.h"
#include "sql/tds/error.h"

namespace vintrell::sql {

namespace {

// A server error or a command time-out is what the schema read may carry on after (for the
// server batch); every other client failure passes unchanged.
[[noreturn]] void rethrowClientError(std::exception_ptr failure)
{
    // Rethrowing is how the type behind an exception_ptr is found out. Exceptions other than
    // TdsError match no handler here and leave unchanged, and the translated ones carry `failure`
    // as their cause.
    try {
        std::rethrow_exception(failure);
    } catch (const tds::TdsError &error) {
        // Severity and state come from the first listed error. With an empty list they fall back
        // to 16 and 0, because first() must not be called on an empty list.
        if (error.kind() == tds::TdsError::Kind::Server)
            throw SqlServerError(error.serverNumber(),
                                 error.errors().isEmpty() ? 16 : error.errors().first().severity,
                                 error.errors().isEmpty() ? 0 : error.errors().first().state,
                                 error.message(), failure);
        if (error.kind() == tds::TdsError::Kind::Timeout)
            throw SqlServerError(-2, 11, 0, error.message(), failure);
        throw;
    }
}

SqlValue convert(const tds::SqlValue &value)
{
    // The lambda also captures the whole variant, because toText takes that and not the single
    // alternative.
    return std::visit(
        [&value](const auto &v) -> SqlValue {
            using T = std::decay_t<decltype(v)>;
            // The branches must be `if constexpr`: building a DateTime from `v`, for instance,
            // would not compile for the other alternatives.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, bool>
                          || std::is_same_v<T, quint8> || std::is_same_v<T, qint16>
                          || std::is_same_v<T, qint32> || std::is_same_v<T, qint64>
                          || std::is_same_v<T, double> || std::is_same_v<T, QString>
                          || std::is_same_v<T, QByteArray>)
                return v;
            else if constexpr (std::is_same_v<T, float>)
                return double(v);
            else if constexpr (std::is_same_v<T, core::DateTime>)
                return v;
            else if constexpr (std::is_same_v<T, core::Date>)
                return DateTime(v, core::TimeOfDay());
            else
                return tds::toText(value); // decimal, GUID, time, offset date-time: invariant text
        },
        value);
}

class TdsResultReader : public ResultReader
{
public:
    explicit TdsResultReader(std::unique_ptr<tds::DataReader> reader) : m_reader(std::move(reader)) { }

    QCoro::Task<bool> ReadAsync(core::CancellationToken cancellation) override
    {
        std::exception_ptr failure;
        bool row = false;
        try {
            row = co_await m_reader->ReadAsync(cancellation);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            rethrowClientError(failure);
        co_return row;
    }

    QCoro::Task<bool> NextResultAsync(core::CancellationToken cancellation) override
    {
        std::exception_ptr failure;
        bool found = false;
        try {
            found = co_await m_reader->NextResultAsync(cancellation);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            rethrowClientError(failure);
        co_return found;
    }

    QCoro::Task<void> CloseAsync() override { co_await m_reader->CloseAsync(); }

    int FieldCount() const override { return m_reader->FieldCount(); }
    QString GetName(int ordinal) const override { return m_reader->GetName(ordinal); }
    QString GetDataTypeName(int ordinal) const override { return m_reader->GetDataTypeName(ordinal); }
    SqlValue GetValue(int ordinal) const override { return convert(m_reader->GetValue(ordinal)); }

private:
    std::unique_ptr<tds::DataReader> m_reader;
};

} // namespace

TdsQueryConnection::TdsQueryConnection(tds::Connection *connection, QString dataSource)
    : m_connection(connection), m_dataSource(std::move(dataSource))
{
}

// The arguments are taken by value so that the coroutine frame owns them while it is suspended.
QCoro::Task<std::unique_ptr<ResultReader>> TdsQueryConnection::ExecuteReaderAsync(
    QString commandText, int commandTimeoutSeconds, core::CancellationToken cancellation)
{
    std::exception_ptr failure;
    std::unique_ptr<tds::DataReader> reader;
    try {
        reader = co_await m_connection->ExecuteReaderAsync(
            tds::SqlCommand(std::move(commandText), {}, commandTimeoutSeconds), cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    // This covers failures up to the moment the reader exists; those met while reading rows are
    // translated by the reader wrapper.
    if (failure)
        rethrowClientError(failure);
    co_return std::make_unique<TdsResultReader>(std::move(reader));
}

QCoro::Task<DatabaseSchema> ReadSchemaOverTdsAsync(tds::Connection *connection, QString dataSource,
                                                    core::CancellationToken cancellation)
{
    // `queries` lives in this coroutine's frame and is passed on by address. Awaiting the read
    // here, rather than returning its task, keeps the object alive until the schema is complete.
    TdsQueryConnection queries(connection, std::move(dataSource));
    co_return co_await SchemaReader::ReadAsync(&queries, cancellation);
}

} // namespace vintrell::sql
