/*
 * Runs the two query batches of a schema read on one connection and turns their result sets into a
 * `DatabaseSchema`. `ReadAsync` first asks `ReadServerAsync` for the server's properties, which
 * may come back null, then walks the catalog batch with one `CatalogSets` entry per result set.
 * Each entry's handler files the current row in a `Catalog` local to the call, and the model is
 * built only after the reader has closed without error. Sets and handlers are matched by position
 * alone, so the batch text and the entry list must keep the same order.
 */
#include "sql/schemareader.h"

#include "sql/detail/catalogtext.h"

namespace vintrell::sql {

namespace {

const QString FewerResultSets = QStringLiteral("The catalog query returned fewer result sets than expected.");

// Failures after which a schema read carries on without the server's properties.
bool isServerBatchFailure(std::exception_ptr failure)
{
    // An `exception_ptr` cannot be inspected directly, so it is thrown again for the catch clauses
    // to sort by type; `failure` must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const SqlServerError &) {
        return true;
    } catch (const ResultReadError &error) {
        // `ReadNextAsync` throws this kind too, so a server batch that lacks its second result set
        // also ends as null properties.
        return error.kind() == ResultReadError::Kind::InvalidOperation;
    } catch (...) {
        return false;
    }
}

} // namespace

const QString &SchemaReader::CatalogBatch()
{
    return detail::catalogBatchText();
}

const QString &SchemaReader::ServerBatch()
{
    return detail::serverBatchText();
}

// The handler gets no row: it reads the current one through the reader it captured, before the
// next `ReadAsync` moves on. Label and handler are taken by value so that the coroutine frame owns
// them across suspensions, while `reader` is borrowed and must outlive the task.
QCoro::Task<void> SchemaReader::ReadRowsAsync(ResultReader *reader, QString label,
                                              std::function<void()> handler,
                                              core::CancellationToken cancellation)
{
    reader->SetResultSetLabel(std::move(label));
    // Awaited results go into a variable first: with g++ 12 a task awaited inside a while or
    // if condition leaked its coroutine frame (LeakSanitizer showed one per result set).
    for (;;) {
        const bool row = co_await reader->ReadAsync(cancellation);
        if (!row)
            break;
        handler();
    }
}

QCoro::Task<void> SchemaReader::ReadNextAsync(ResultReader *reader, QString label,
                                              std::function<void()> handler,
                                              core::CancellationToken cancellation)
{
    // The new label is set only after this move, so an error raised by the move itself occurs
    // under the previous set's label.
    const bool found = co_await reader->NextResultAsync(cancellation);
    if (!found)
        throw ResultReadError(ResultReadError::Kind::InvalidOperation, FewerResultSets);
    co_await ReadRowsAsync(reader, std::move(label), std::move(handler), cancellation);
}

QCoro::Task<std::optional<ServerInfo>> SchemaReader::ReadServerAsync(
    QueryConnection *connection, core::CancellationToken cancellation)
{
    std::unique_ptr<ResultReader> reader;
    std::optional<ServerInfo> result;
    std::exception_ptr failure;
    try {
        reader = co_await connection->ExecuteReaderAsync(ServerBatch(), CommandTimeoutSeconds,
                                                         cancellation);
        reader->SetResultSetLabel(QStringLiteral("server set 1 (properties)"));
        const bool hasRow = co_await reader->ReadAsync(cancellation);
        if (hasRow) {
            const ResultReader &r = *reader;
            // These values must be taken before `ReadNextAsync` moves the same reader on to the
            // settings; `Settings` is filled in afterwards.
            ServerInfo::Fields fields{
                .Name = r.GetOptionalString(0).value_or(connection->DataSource()),
                .ProductVersion = r.GetOptionalString(1).value_or(QString()),
                .ProductLevel = r.GetOptionalString(2),
                .UpdateLevel = r.GetOptionalString(3),
                .Edition = r.GetOptionalString(4),
                .EngineEdition = r.IsDBNull(5) ? 0 : r.GetInt32(5),
                .Collation = r.GetOptionalString(6),
                .Settings = {},
            };
            std::vector<ServerSetting> settings;
            co_await ReadNextAsync(
                reader.get(), QStringLiteral("server set 2 (configuration)"),
                [&] {
                    settings.emplace_back(ServerSetting::Fields{
                        .Name = r.GetString(0), .Value = r.GetOptionalString(1).value_or(QString())});
                },
                cancellation);
            fields.Settings = SchemaList<ServerSetting>(std::move(settings));
            result.emplace(std::move(fields));
        }
    } catch (...) {
        // `co_await` is not allowed inside a catch handler, so the exception is kept and the
        // reader is closed after the handler has ended.
        failure = std::current_exception();
    }

    // The reader is still null when executing the batch itself failed.
    if (reader) {
        try {
            co_await reader->CloseAsync();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure) {
        // A failure to close is judged like a failed read, so it discards even properties that
        // were read completely.
        if (isServerBatchFailure(failure))
            co_return std::nullopt;
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<DatabaseSchema> SchemaReader::ReadAsync(QueryConnection *connection,
                                                    core::CancellationToken cancellation)
{
    std::optional<ServerInfo> serverInfo = co_await ReadServerAsync(connection, cancellation);
    // If a cancelled server batch ended in an error that became null above, this still stops the
    // read before the catalog batch starts.
    cancellation.throwIfCancellationRequested();

    std::unique_ptr<ResultReader> reader = co_await connection->ExecuteReaderAsync(
        CatalogBatch(), CommandTimeoutSeconds, cancellation);
    Catalog catalog;
    std::exception_ptr failure;
    try {
        const std::vector<CatalogSet> &sets = CatalogSets();
        for (size_t i = 0; i < sets.size(); ++i) {
            const CatalogSet &set = sets[i];
            ResultReader *r = reader.get();
            auto handler = [r, &set, &catalog] { set.Handle(*r, catalog); };
            // A fresh reader already stands on its first result set, so only later sets need a
            // move: 24 sets take 23.
            if (i == 0)
                co_await ReadRowsAsync(r, QString::fromLatin1(set.Label), handler, cancellation);
            else
                co_await ReadNextAsync(r, QString::fromLatin1(set.Label), handler, cancellation);
            cancellation.throwIfCancellationRequested();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // The reader is released on every path; a failure to close after a failed read is not the
    // failure worth reporting.
    try {
        co_await reader->CloseAsync();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);

    co_return catalog.Build(connection->DataSource()).withServerInfo(std::move(serverInfo));
}

} // namespace vintrell::sql
