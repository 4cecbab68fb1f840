/*
 * Streams rows from a BulkRowSource into a table over an open connection, in batches. The table
 * name is parsed and quoted again, an empty select fetches the destination's columns, and the
 * source's columns are matched to them by name. The matched list drives the INSERT BULK text, the
 * column metadata and the row values, so the three agree in order. A batch sends the statement,
 * then one bulk message, and reads the server's answer before the next batch starts. A failure or
 * a cancellation ends the message early, sends an attention and then throws.
 */
#include "sql/tds/bulkcopy.h"

#include "core/error.h"
#include "sql/tds/detail/bulkwriter.h"
#include "sql/tds/detail/messagestream.h"
#include "sql/tds/detail/session.h"

#include <algorithm>

namespace vintrell::tds {

using namespace detail;

namespace {

// Bytes waiting to be sent at which a bulk copy pauses to let them go out, and how far they
// must drain before it goes on: soon enough that the writer thread never runs dry.
constexpr qint64 SendBufferHigh = 1 << 20;
// The marks are 1,048,576 and 786,432 bytes, so a pause lets about a quarter of the high mark go
// out; this one must stay the lower of the two.
constexpr qint64 SendBufferLow = 768 << 10;

struct Mapped
{
    // The column's index in the source, kept because skipped columns shift positions: if source
    // column 0 is skipped, the first entry holds 1.
    int source = 0;
    ColumnMeta column;
    /// A column of a type the client cannot write: it gets NULL.
    bool nullOnly = false;
};

} // namespace

QString quoteIdentifier(const QString &part)
{
    QString doubled = part;
    doubled.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + doubled + QLatin1Char(']');
}

// Splits a name at the dots outside brackets, undoes the quoting and quotes the parts afresh:
// [a.b].c becomes [a.b].[c]. Nothing is trimmed, so a space after a closing bracket is an error.
QString quoteMultipartName(const QString &name)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    // Remembers that the current part had brackets, which an empty current cannot tell after "[]".
    bool wasQuoted = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (quoted) {
            if (c == QLatin1Char(']')) {
                // A doubled bracket stands for one: keep it and step over its twin, so [a]]b]
                // yields a]b.
                if (i + 1 < name.size() && name[i + 1] == QLatin1Char(']')) {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('[') && current.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            parts << current;
            current.clear();
            wasQuoted = false;
        } else if (wasQuoted) {
            // Reached for [a]b, and also for [a][b], since a part may open brackets just once.
            throw core::ArgumentError(QStringLiteral("DestinationTableName"),
                                      QStringLiteral("The table name %1 has text after a closing bracket.").arg(name));
        } else {
            // A bracket inside an unquoted part is plain text, so a[b becomes [a[b].
            current += c;
        }
    }
    if (quoted)
        throw core::ArgumentError(QStringLiteral("DestinationTableName"),
                                  QStringLiteral("The table name %1 has an unclosed bracket.").arg(name));
    // The last part has no dot after it to store it. An empty name or one ending in a dot adds an
    // empty part here, which the loop below refuses, as it does a..b.
    parts << current;
    QStringList out;
    for (const QString &p : parts) {
        if (p.isEmpty())
            throw core::ArgumentError(QStringLiteral("DestinationTableName"),
                                      QStringLiteral("The table name \"%1\" has an empty part.").arg(name));
        out << quoteIdentifier(p);
    }
    return out.join(QLatin1Char('.'));
}

BulkCopy::BulkCopy(Connection &connection, BulkCopyOptions options) : m_connection(connection), m_options(options) {}

// The source is held by reference across the awaits, so it must live until the task has finished.
// Returns the number of rows sent in batches whose answers were read.
QCoro::Task<qint64> BulkCopy::WriteToServerAsync(BulkRowSource &source, core::CancellationToken token)
{
    const QString table = quoteMultipartName(DestinationTableName);
    if (!m_connection.IsOpen())
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection is not open."));

    // The destination's columns, as the server describes them.
    std::vector<ColumnMeta> destination;
    {
        // TOP 0 brings back the column descriptions without rows.
        std::unique_ptr<DataReader> reader = co_await m_connection.ExecuteReaderAsync(
            SqlCommand(QStringLiteral("SELECT TOP 0 * FROM ") + table, {}, 0), token);
        if (reader->m_columns)
            destination = *reader->m_columns;
        // Reads the answer to its end, because the same connection carries the INSERT BULK next.
        while (co_await reader->NextResultAsync(token)) {
        }
    }

    std::shared_ptr<Session> session = m_connection.m_session;
    std::vector<Mapped> mapped;
    for (int i = 0; i < source.FieldCount(); ++i) {
        const QString name = source.GetName(i);
        // Matching goes by name and ignores case, so the source may list its columns in another
        // order than the table.
        auto it = std::find_if(destination.begin(), destination.end(), [&](const ColumnMeta &c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == destination.end())
            throw core::ArgumentError(QStringLiteral("source"),
                                      QStringLiteral("The table %1 has no column %2.").arg(table, quoteIdentifier(name)));
        Mapped m{i, *it, false};
        switch (bulkColumnUse(*it)) {
        case BulkColumnUse::Skip:
            continue; // the server computes it
        case BulkColumnUse::Refuse:
            throw TdsError(TdsError::Kind::Unsupported,
                           QStringLiteral("Bulk copy cannot write the %1 column %2 of %3, and the column does not allow NULL.")
                               .arg(sqlTypeName(it->type), quoteIdentifier(it->name), table));
        case BulkColumnUse::NullOnly:
            // The column stays in the statement and the metadata, but its source value is not
            // asked for.
            m.nullOnly = true;
            break;
        case BulkColumnUse::Write:
            break;
        }
        // A sql_variant's text carries the database's collation.
        if (m.column.type.type == TypeVariant)
            m.column.type.collation = session->facts.collation;
        mapped.push_back(m);
    }
    // Also reached when the source has columns but the server computes them all.
    if (mapped.empty())
        throw core::ArgumentError(QStringLiteral("source"), QStringLiteral("The rows to copy have no columns."));

    QStringList columnList;
    for (const Mapped &m : mapped)
        columnList << quoteIdentifier(m.column.name) + QLatin1Char(' ') + bulkTypeName(m.column.type);
    QStringList hints;
    if (m_options.keepNulls) hints << QStringLiteral("KEEP_NULLS");
    if (m_options.checkConstraints) hints << QStringLiteral("CHECK_CONSTRAINTS");
    if (m_options.fireTriggers) hints << QStringLiteral("FIRE_TRIGGERS");
    if (m_options.keepIdentity) hints << QStringLiteral("KEEP_IDENTITY");
    QString insert = QStringLiteral("INSERT BULK %1 (%2)").arg(table, columnList.join(QStringLiteral(", ")));
    if (!hints.isEmpty())
        insert += QStringLiteral(" WITH (%1)").arg(hints.join(QStringLiteral(", ")));

    // Built once and put at the head of the message in every batch. Its columns must follow the
    // order of mapped, as the row values carry no names.
    ByteWriter meta;
    meta.u8(TokenColMetadata);
    meta.u16(quint16(mapped.size()));
    for (const Mapped &m : mapped) {
        meta.u32(0);
        meta.u16(m.column.flags);
        writeBulkTypeInfo(meta, m.column.type);
        if (m.column.type.lengthKind == LengthKind::Text)
            meta.usVarchar(table); // text, ntext and image name their table
        meta.bVarchar(m.column.name);
    }

    qint64 copied = 0;
    qint64 rowNumber = 0;
    // Reading one row ahead means an empty source sends no statement, and four rows in batches of
    // two make two batches with no empty third.
    bool have = source.Read();
    while (have) {
        co_await m_connection.ExecuteNonQueryAsync(SqlCommand(insert, {}, 0), token);
        if (session->broken())
            throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection is closed."));
        session->stream().beginMessage();
        // Encryption and sending run beside the encoding until the answer is read; the queue
        // stays short (see the drain below), so memory stays flat.
        session->transport().startBackgroundWrites();
        MessageStream message(session->transport(), PacketType::BulkLoad, session->transport().packetSize());
        message.append(meta.data());
        std::exception_ptr failure;
        bool cancelled = false;
        qint64 inBatch = 0;
        try {
            // A batch size of zero or less puts all rows in one batch.
            while (have && (m_options.batchSize <= 0 || inBatch < m_options.batchSize)) {
                if (token.isCancellationRequested()) {
                    cancelled = true;
                    break;
                }
                // Counts across batches: with batches of 1000, a bad third row in the second is
                // reported as row 1003.
                ++rowNumber;
                ByteWriter &row = message.writer();
                const qsizetype rowStart = row.size();
                row.u8(TokenRow);
                for (const Mapped &m : mapped) {
                    const QString why = writeBulkValue(row, m.column.type,
                                                       m.nullOnly ? SqlValue() : source.GetValue(m.source));
                    if (!why.isEmpty()) {
                        // Cuts off the half-written row; its bytes are still in the writer, since
                        // sendWhole runs after the last column.
                        message.truncate(rowStart);
                        throw core::ArgumentError(QStringLiteral("source"),
                                                  QStringLiteral("Row %1 for %2 does not fit column %3: %4.")
                                                      .arg(rowNumber).arg(table, quoteIdentifier(m.column.name), why));
                    }
                }
                message.sendWhole();
                ++inBatch;
                // Whatever cannot be sent at once waits in memory: let it drain now and then, so
                // memory stays flat however many rows stream through.
                if (session->transport().pendingBytes() > SendBufferHigh) {
                    const bool drained = co_await session->transport().drainAsync(SendBufferLow, token);
                    if (!drained) {
                        cancelled = true;
                        break;
                    }
                }
                have = source.Read();
            }
        } catch (...) {
            // Kept for later because the cleanup below has to await, which C++ does not allow
            // inside a catch handler.
            failure = std::current_exception();
        }
        if (failure || cancelled) {
            // Throw away what was sent of this batch; the server then answers the attention.
            message.finish(true);
            session->responsePending = false;
            co_await session->attentionAsync();
            if (failure)
                std::rethrow_exception(failure);
            throw core::OperationCancelled(QStringLiteral("The bulk copy was cancelled."));
        }
        ByteWriter done;
        done.u8(TokenDone);
        done.u16(0);
        done.u16(0);
        done.u64(0);
        message.append(done.data());
        message.finish(false);
        session->responsePending = true;
        std::unique_ptr<DataReader> reader(new DataReader(session, -1));
        co_await reader->pumpAsync(false, token);
        while (co_await reader->NextResultAsync(token)) {
        }
        // Added after the answer has been read, so the callback gets a running total of finished
        // batches: 2500 rows in batches of 1000 report 1000, 2000 and 2500.
        copied += inBatch;
        if (BatchCopied)
            BatchCopied(copied);
    }
    co_return copied;
}

} // namespace vintrell::tds
