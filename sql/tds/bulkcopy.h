#pragma once

#include "core/cancellation.h"
#include "sql/tds/connection.h"
#include "sql/tds/sqlvalue.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace vintrell::tds {

/// The rows a bulk copy writes, pulled one at a time: `Read` moves to the next row (false at
/// the end), `GetValue` reads a column of the current row. Columns are matched to the
/// destination's by name, ignoring case.
class BulkRowSource
{
public:
    virtual ~BulkRowSource() = default;
    virtual int FieldCount() const = 0;
    virtual QString GetName(int ordinal) const = 0;
    virtual bool Read() = 0;
    virtual SqlValue GetValue(int ordinal) const = 0;
};

struct BulkCopyOptions
{
    bool keepIdentity = false;
    bool checkConstraints = false;
    bool keepNulls = false;
    bool fireTriggers = false;
    /// Rows per INSERT BULK exchange; 0 sends every row in one.
    int batchSize = 0;
};

/// Writes rows into one table over an open connection, inside whatever transaction the
/// connection has. Values travel in the destination columns' own types; a value that does not
/// fit its column fails before any byte of its row is sent. Text for char, varchar and text
/// columns goes in the code page of the column's collation, its length counted in bytes, with
/// "?" for a character the code page cannot hold. Computed and rowversion columns are never
/// sent; a column of a type the client cannot write (a CLR type such as geography) gets NULL,
/// and one that does not allow NULL fails the copy before it starts. There is no time-out: the
/// token cancels, and the connection stays usable for a rollback.
class BulkCopy
{
public:
    BulkCopy(Connection &connection, BulkCopyOptions options = {});

    /// The destination ("table", "schema.table" or "[odd.name].[t]"); each part is quoted again
    /// before it goes into a statement.
    QString DestinationTableName;
    /// Called after each batch with the rows copied so far.
    std::function<void(qint64)> BatchCopied;

    /// Copies every row of `source`; returns the number of rows copied.
    QCoro::Task<qint64> WriteToServerAsync(BulkRowSource &source, core::CancellationToken token = {});

private:
    Connection &m_connection;
    BulkCopyOptions m_options;
};

/// Bracket-quotes each part of a multi-part name, doubling "]". Throws `core::ArgumentError` for
/// an empty part or an unbalanced bracket.
QString quoteMultipartName(const QString &name);
QString quoteIdentifier(const QString &part);

} // namespace vintrell::tds
