/*
 * Turns the token stream of one command's response into result sets and rows. ReadAsync and
 * NextResultAsync run the same pump: pumpBuffered takes the tokens already received, pumpAsync
 * waits for more, and handle updates the reader and says whether to stop, with wantRow telling
 * which of the two is asking. The state moves between InResult and AfterResult once per result set
 * and ends in Finished, after which the pump reads nothing more. The session is shared, and its
 * responsePending flag is cleared here only once the end of the message has been read.
 */
#include "sql/tds/datareader.h"

#include "sql/tds/detail/session.h"

#include <algorithm>

namespace vintrell::tds {

using namespace detail;

namespace detail {
// A struct can be forward-declared in the header, so handle can be declared there without the
// definition of the Token variant. It only borrows the token and must not outlive the call.
struct TokenRef
{
    const Token &token;
};
} // namespace detail

DataReader::DataReader(std::shared_ptr<Session> session, qint64 timeoutMs)
    : m_session(std::move(session)), m_budget(std::make_unique<WaitBudget>(WaitBudget{timeoutMs, {}}))
{
}

// Defaulted here because the unique_ptr needs the complete WaitBudget to delete it. Nothing is
// sent or drained: an unread response stays marked as pending in the session.
DataReader::~DataReader() = default;

QString DataReader::GetName(int ordinal) const
{
    if (!m_columns || ordinal < 0 || size_t(ordinal) >= m_columns->size())
        throw core::ArgumentError(QStringLiteral("ordinal"), QStringLiteral("There is no column %1.").arg(ordinal));
    return (*m_columns)[size_t(ordinal)].name;
}

QString DataReader::GetDataTypeName(int ordinal) const
{
    // Called only for its range check, which throws before the columns are indexed.
    GetName(ordinal);
    return sqlTypeName((*m_columns)[size_t(ordinal)].type);
}

const SqlValue &DataReader::checkedValue(int ordinal) const
{
    if (!m_rowReady || ordinal < 0 || size_t(ordinal) >= m_values.size())
        throw core::ArgumentError(QStringLiteral("ordinal"),
                                  QStringLiteral("There is no value %1 in the current row.").arg(ordinal));
    const TypeInfo &type = (*m_columns)[size_t(ordinal)].type;
    if (type.type == TypeUdt)
        throw TdsError(TdsError::Kind::Unsupported,
                       QStringLiteral("Column \"%1\" is of the CLR type %2, which this client cannot read. Convert it "
                                      "in the query (for example with CAST(... AS nvarchar(max))).")
                           .arg((*m_columns)[size_t(ordinal)].name, type.udtName));
    const SqlValue &value = m_values[size_t(ordinal)];
    if (const auto *unreadable = std::get_if<SqlUnreadable>(&value))
        throw TdsError(TdsError::Kind::Unsupported,
                       QStringLiteral("Column \"%1\": %2").arg((*m_columns)[size_t(ordinal)].name, unreadable->reason));
    return value;
}

// Applies one token to the reader; true tells the pump to stop. With wantRow it stops at a row or
// at the end of the current result set, without it at the columns of the next one, and in both
// cases at the end of the response.
bool DataReader::handle(const TokenRef &ref, bool wantRow)
{
    const Token &t = ref.token;
    if (auto *cols = std::get_if<ColumnList>(&t)) {
        if ((*cols)->empty())
            return false;
        m_columns = *cols;
        m_fieldCount = int(m_columns->size());
        m_plainColumns = std::none_of(m_columns->begin(), m_columns->end(),
                                      [](const ColumnMeta &c) { return c.type.type == TypeUdt; });
        m_state = State::InResult;
        m_hasRows = false;
        m_rowReady = false;
        return !wantRow;
    }
    if (std::holds_alternative<RowToken>(t)) {
        // The swap takes the row without copying its values and gives the stream the previous
        // vector back. A reference from GetValue therefore belongs to the old row and must not be
        // used after the next read.
        m_values.swap(m_session->stream().row());
        m_hasRows = true;
        m_rowReady = true;
        return wantRow;
    }
    if (auto *done = std::get_if<DoneToken>(&t)) {
        // The row count of a DONE token has a meaning only when this bit is set.
        if (done->status & DoneCount)
            m_recordsAffected += qint64(done->rowCount);
        // Errors arrive as messages before the DONE of their statement and are thrown together
        // here. The response has not ended yet, so responsePending stays set and the rest must
        // still be drained.
        if (!m_errors.isEmpty()) {
            m_state = State::Finished;
            throw TdsError(m_errors);
        }
        // Only a DONE that closes a result set can stop the pump. After "SELECT ...; UPDATE ..."
        // the second DONE finds AfterResult, adds its count and lets the pump go on.
        if (m_state == State::InResult) {
            m_state = State::AfterResult;
            m_rowReady = false;
            return wantRow;
        }
        return false;
    }
    if (auto *env = std::get_if<EnvChangeToken>(&t)) {
        m_session->apply(*env);
        return false;
    }
    if (auto *msg = std::get_if<MessageToken>(&t)) {
        (msg->isError ? m_errors : m_infos).append(msg->message);
        return false;
    }
    if (auto *status = std::get_if<ReturnStatusToken>(&t)) {
        m_returnStatus = status->value;
        return false;
    }
    if (std::holds_alternative<EndOfMessage>(t)) {
        m_state = State::Finished;
        m_rowReady = false;
        // Cleared before the throw below: the response has been read to its end even when it
        // brought errors, so nothing is left to drain.
        m_session->responsePending = false;
        if (!m_errors.isEmpty())
            throw TdsError(m_errors);
        return true;
    }
    return false; // return values and login tokens do not concern a reader
}

bool DataReader::pumpBuffered(bool wantRow)
{
    TokenStream &stream = m_session->stream();
    while (m_state != State::Finished) {
        Token t;
        bool have = false;
        try {
            have = stream.tryNext(t);
        } catch (const MalformedData &e) {
            // After a malformed token the place of the next one is unknown, so the session cannot
            // be used further. Finished makes later calls on this reader return false at once.
            m_state = State::Finished;
            m_session->markBroken();
            throw TdsError(TdsError::Kind::Protocol,
                           QStringLiteral("The server's response could not be read: %1 The connection was closed.")
                               .arg(QString::fromUtf8(e.what())));
        }
        if (!have)
            return false;
        if (handle(TokenRef{t}, wantRow))
            return true;
    }
    return true;
}

QCoro::Task<void> DataReader::pumpAsync(bool wantRow, core::CancellationToken token)
{
    m_budget->token = token;
    // Rows that keep arriving never make the transport wait, so the token is checked here too.
    if (token.isCancellationRequested() && m_state != State::Finished) {
        co_await interruptedAsync(true);
        co_return;
    }
    TokenStream &stream = m_session->stream();
    while (m_state != State::Finished) {
        if (pumpBuffered(wantRow))
            co_return;
        Token t;
        // C++ forbids co_await inside a catch block, so the handler only notes the interruption
        // and the attention is sent after it.
        std::optional<bool> interrupted;
        try {
            t = co_await stream.nextAsync(m_budget.get());
        } catch (const WaitInterrupted &w) {
            interrupted = w.cancelled;
        } catch (const TdsError &) {
            m_state = State::Finished;
            throw;
        }
        if (interrupted) {
            co_await interruptedAsync(*interrupted);
            co_return;
        }
        if (handle(TokenRef{t}, wantRow))
            co_return;
    }
}

// Ends in an exception in every case. The attention comes first, so that the cancelled response is
// dealt with before the caller learns of the time-out or cancellation.
QCoro::Task<void> DataReader::interruptedAsync(bool cancelled)
{
    m_state = State::Finished;
    m_rowReady = false;
    co_await m_session->attentionAsync();
    if (cancelled)
        throw core::OperationCancelled(QStringLiteral("The SQL command was cancelled."));
    throw TdsError(TdsError::Kind::Timeout,
                   QStringLiteral("The SQL command did not finish within its time-out and was cancelled."));
}

QCoro::Task<bool> DataReader::ReadAsync(core::CancellationToken token)
{
    if (m_state != State::InResult)
        co_return false;
    m_rowReady = false;
    // A row already received is taken here, without a coroutine of the pump's own per row.
    if (token.isCancellationRequested() || !pumpBuffered(true))
        co_await pumpAsync(true, token);
    // The pump also stops at the end of the result set or response; the state has then left
    // InResult and the answer is false.
    co_return m_state == State::InResult && m_rowReady;
}

QCoro::Task<bool> DataReader::NextResultAsync(core::CancellationToken token)
{
    if (m_state == State::Finished)
        co_return false;
    m_rowReady = false;
    if (m_state == State::InResult)
        m_state = State::AfterResult; // rows left in it are skipped by the pump
    co_await pumpAsync(false, token);
    co_return m_state == State::InResult;
}

QCoro::Task<void> DataReader::CloseAsync()
{
    if (m_state == State::Finished)
        co_return;
    // Set before anything is awaited, so the reader counts as closed even if the attention fails.
    m_state = State::Finished;
    m_rowReady = false;
    if (!m_session->responsePending || m_session->broken())
        co_return;
    // What has already arrived is read through first: when the response ends there, no
    // attention (and no round trip) is needed. Its session changes still apply.
    TokenStream &stream = m_session->stream();
    bool ended = false;
    try {
        Token t;
        // Rows, counts and messages, errors included, are dropped here; only session changes are
        // kept.
        while (!ended && stream.tryNext(t)) {
            if (auto *env = std::get_if<EnvChangeToken>(&t))
                m_session->apply(*env);
            ended = std::holds_alternative<EndOfMessage>(t);
        }
    } catch (const MalformedData &) {
        m_session->markBroken();
        co_return;
    }
    if (ended) {
        m_session->responsePending = false;
        co_return;
    }
    co_await m_session->attentionAsync();
}

} // namespace vintrell::tds
