#pragma once

#include "core/cancellation.h"
#include "sql/tds/error.h"
#include "sql/tds/sqlvalue.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vintrell::tds {

namespace detail {
class Session;
struct ColumnMeta;
struct WaitBudget;
struct TokenRef;
}

/// Reads the result sets of one command as they arrive; only the current row is held.
/// Closing it early (or destroying it) leaves the connection usable: the rest of the response is
/// cancelled with an attention and drained, at once by `CloseAsync` or before the next request.
class DataReader
{
public:
    ~DataReader();
    DataReader(const DataReader &) = delete;
    DataReader &operator=(const DataReader &) = delete;

    /// Moves to the next row of the current result set; false at its end.
    QCoro::Task<bool> ReadAsync(core::CancellationToken token = {});
    /// Moves to the next result set (the rest of this one is skipped); false when none is left.
    QCoro::Task<bool> NextResultAsync(core::CancellationToken token = {});
    /// Cancels what is left of the response and drains it.
    QCoro::Task<void> CloseAsync();

    int FieldCount() const { return m_state != State::Finished ? m_fieldCount : 0; }
    QString GetName(int ordinal) const;
    /// The SQL type of a column ("int", "nvarchar(50)", "decimal(18,2)").
    QString GetDataTypeName(int ordinal) const;
    /// The value of a column of the current row; throws `TdsError` (Unsupported) for a CLR
    /// user-defined type and `core::ArgumentError` for an ordinal out of range.
    const SqlValue &GetValue(int ordinal) const
    {
        // Called for every value of every row: a readable value is handed out here, anything
        // else (no row, no such column, a CLR type, an unreadable value) fails in `checkedValue`.
        if (m_rowReady && m_plainColumns && size_t(ordinal) < m_values.size()
            && !std::holds_alternative<SqlUnreadable>(m_values[size_t(ordinal)]))
            return m_values[size_t(ordinal)];
        return checkedValue(ordinal);
    }
    bool IsDBNull(int ordinal) const { return isNull(GetValue(ordinal)); }
    /// The rows counted by the statements so far (inserted, updated, deleted or selected).
    qint64 RecordsAffected() const { return m_recordsAffected; }
    std::optional<qint32> ReturnStatus() const { return m_returnStatus; }
    const QList<ServerMessage> &InfoMessages() const { return m_infos; }
    bool HasRows() const { return m_hasRows; }

private:
    friend class Connection;
    friend class BulkCopy;
    enum class State { BeforeResult, InResult, AfterResult, Finished };
    DataReader(std::shared_ptr<detail::Session> session, qint64 timeoutMs);

    /// Reads tokens until a row, the end of a result set, or the end of the response.
    QCoro::Task<void> pumpAsync(bool wantRow, core::CancellationToken token);
    /// Handles the tokens already received; true when the pump is done (a row, the end of the
    /// result set or of the response), false when it must wait for more.
    bool pumpBuffered(bool wantRow);
    bool handle(const detail::TokenRef &token, bool wantRow);
    QCoro::Task<void> interruptedAsync(bool cancelled);
    const SqlValue &checkedValue(int ordinal) const;
    void finish();

    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<const std::vector<detail::ColumnMeta>> m_columns;
    int m_fieldCount = 0;       // of `m_columns`
    bool m_plainColumns = true; // no column of `m_columns` is of a CLR type
    std::vector<SqlValue> m_values;
    State m_state = State::BeforeResult;
    std::unique_ptr<detail::WaitBudget> m_budget;
    qint64 m_recordsAffected = 0;
    std::optional<qint32> m_returnStatus;
    QList<ServerMessage> m_errors;
    QList<ServerMessage> m_infos;
    bool m_hasRows = false;
    bool m_rowReady = false;
};

} // namespace vintrell::tds
