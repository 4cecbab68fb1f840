#pragma once

// The small reading interface the catalog code works over: a command runner and a reader over
// several result sets with strict getters by ordinal. The TDS client serves it on a live
// connection; fixture files serve it in tests and benchmarks.

#include "core/cancellation.h"
#include "core/error.h"
#include "core/record.h"
#include "sql/schemalist.h"

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <variant>

namespace vintrell::sql {

/// One column value: NULL (monostate), bit, tinyint, smallint, int, bigint, float, text,
/// date-time or binary.
using SqlValue = std::variant<std::monostate, bool, quint8, qint16, qint32, qint64, double, QString,
                              DateTime, QByteArray>;

/// The value as invariant text: integers as plain digits, bits as "True"/"False"; null for NULL.
std::optional<QString> invariantText(const SqlValue &value);

/// A failure of reading a reply: a NULL or a value of another type where a column is read
/// strictly, or a reply of the wrong shape (an invalid operation).
class ResultReadError : public core::Error
{
public:
    enum class Kind { NullValue, WrongType, InvalidOperation };
    ResultReadError(Kind kind, QString message);
    Kind kind() const noexcept { return m_kind; }
    QString typeName() const override;

private:
    Kind m_kind;
};

/// An error the server reported for a statement (its number, class and state), or a command
/// time-out the client reports as one.
class SqlServerError : public core::Error
{
public:
    SqlServerError(int number, int errorClass, int state, QString message,
                   std::exception_ptr inner = nullptr);
    int number() const noexcept { return m_number; }
    int errorClass() const noexcept { return m_class; }
    int state() const noexcept { return m_state; }
    QString typeName() const override;

private:
    int m_number;
    int m_class;
    int m_state;
};

/// A forward-only reader over the result sets of one command. It starts on the first result
/// set, before its first row. Getters read the current row by ordinal and are strict: a NULL or
/// a value of another SQL type fails with a `ResultReadError` naming the result set and column.
class ResultReader
{
public:
    virtual ~ResultReader();

    /// Moves to the next row of the current result set; false at its end.
    virtual QCoro::Task<bool> ReadAsync(core::CancellationToken cancellation) = 0;
    /// Moves to the next result set; false when there is none.
    virtual QCoro::Task<bool> NextResultAsync(core::CancellationToken cancellation) = 0;
    /// Releases the reader; the connection is free for the next command afterwards. Reading
    /// after it fails.
    virtual QCoro::Task<void> CloseAsync() = 0;

    /// The number of columns of the current result set.
    virtual int FieldCount() const = 0;
    /// A column's name in the current result set (may be empty).
    virtual QString GetName(int ordinal) const = 0;
    /// A column's SQL type in the current result set ("int", "nvarchar(128)").
    virtual QString GetDataTypeName(int ordinal) const = 0;
    /// The value of a column of the current row.
    virtual SqlValue GetValue(int ordinal) const = 0;

    bool IsDBNull(int ordinal) const;
    bool GetBoolean(int ordinal) const;
    quint8 GetByte(int ordinal) const;
    qint16 GetInt16(int ordinal) const;
    qint32 GetInt32(int ordinal) const;
    qint64 GetInt64(int ordinal) const;
    QString GetString(int ordinal) const;
    DateTime GetDateTime(int ordinal) const;
    /// Null when the column is NULL, else its text (which must be text).
    std::optional<QString> GetOptionalString(int ordinal) const;

    /// Names the result set being read in failures ("set 5, table columns").
    void SetResultSetLabel(QString label) { m_label = std::move(label); }
    const QString &resultSetLabel() const { return m_label; }

protected:
    template<class T>
    T strict(int ordinal, const char *sqlType) const;
    /// The value as T; null for a NULL when nullable, else the failures of `strict`.
    template<class T>
    std::optional<T> typed(int ordinal, const char *sqlType, bool nullable) const;
    [[noreturn]] void fail(ResultReadError::Kind kind, int ordinal, const QString &detail) const;

private:
    QString m_label;
};

/// An open connection that runs one command at a time.
class QueryConnection
{
public:
    virtual ~QueryConnection();
    /// The server as the connection names it (its data source).
    virtual QString DataSource() const = 0;
    /// Runs a text command without parameters and returns a reader on its first result set.
    virtual QCoro::Task<std::unique_ptr<ResultReader>> ExecuteReaderAsync(
        QString commandText, int commandTimeoutSeconds, core::CancellationToken cancellation) = 0;
};

} // namespace vintrell::sql
