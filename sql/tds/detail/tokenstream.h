#pragma once

#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/transport.h"

#include <variant>

namespace vintrell::tds::detail {

struct MessageToken
{
    bool isError = false;
    ServerMessage message;
};
struct RowToken
{
};
struct ReturnStatusToken
{
    qint32 value = 0;
};
struct FeatureExtAckToken
{
    std::map<quint8, QByteArray> features;
};
/// The response message ended (its last packet was read and every token in it taken).
struct EndOfMessage
{
};

using Token = std::variant<DoneToken, EnvChangeToken, MessageToken, LoginAckToken, ColumnList, RowToken,
                           ReturnStatusToken, ReturnValueToken, FedAuthInfoToken, FeatureExtAckToken,
                           SspiToken, EndOfMessage>;

/// Decodes the tokens of response messages as their packets arrive. Rows are decoded column by
/// column, and long values (max types, text) chunk by chunk, so a value split over many packets
/// is never decoded twice and nothing but the current row is held.
class TokenStream
{
public:
    explicit TokenStream(Transport &transport) : m_transport(transport) {}

    /// The next token. Throws `TdsError` (Protocol: the connection is closed; Io) or
    /// `WaitInterrupted`; an interrupted call may be repeated and resumes where it stopped.
    QCoro::Task<Token> nextAsync(WaitBudget *budget);
    /// Decodes from bytes already received only; false when more are needed. For tests and
    /// the fuzz target.
    bool tryNext(Token &out);
    /// Feeds one packet's payload (tests and the fuzz target use this directly).
    void feed(const QByteArray &payload, bool last);
    /// Starts on the next response message.
    void beginMessage();

    const ColumnList &columns() const { return m_columns; }
    /// The values of the row announced by the last `RowToken`; the caller may move them out.
    std::vector<SqlValue> &row() { return m_row.values; }
    bool messageDone() const { return m_messageDone && m_pos == m_buf.size() && !m_row.active; }

private:
    bool decode(Token &out);
    /// False, for a token that continues in the next packet; a failure when there is none.
    bool needMore() const;
    /// Moves what is left to the front of the buffer.
    void compact();
    bool continueRow();
    bool largeStep(const TypeInfo &type, SqlValue &out);
    void commit(const ByteReader &r) { m_pos += r.offset(); }
    ByteReader here() const { return ByteReader(m_buf.constData() + m_pos, m_buf.size() - m_pos); }

    Transport &m_transport;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_messageDone = false;
    bool m_endReported = false;
    quint8 m_lastToken = 0; // of the current message
    ColumnList m_columns;

    struct LargeValue
    {
        bool started = false;
        bool isNull = false;
        bool singleChunk = false; // text/image: one run of bytes, no chunk headers
        quint64 declared = 0;
        quint64 chunkLeft = 0;
        QByteArray bytes;
    };
    struct RowState
    {
        bool active = false;
        bool nbc = false;
        QByteArray nullBitmap;
        size_t column = 0;
        std::vector<SqlValue> values;
        LargeValue large;
    } m_row;
};

} // namespace vintrell::tds::detail
