#include "sql/tds/detail/tokenstream.h"

#include "sql/tds/detail/valuecodec.h"

#include <cstring>

namespace vintrell::tds::detail {

void TokenStream::compact()
{
    // What is left is at most a part of one token or value: moved to the front, the array
    // keeps its capacity for the next packet.
    if (m_pos == 0)
        return;
    const qsizetype rest = m_buf.size() - m_pos;
    std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(rest));
    m_buf.resize(rest);
    m_pos = 0;
}

void TokenStream::beginMessage()
{
    compact();
    m_messageDone = false;
    m_endReported = false;
    m_lastToken = 0;
}

void TokenStream::feed(const QByteArray &payload, bool last)
{
    compact();
    m_buf.append(payload);
    m_messageDone = last;
}

bool TokenStream::tryNext(Token &out)
{
    try {
        return decode(out);
    } catch (const NeedMoreData &) {
        if (m_messageDone)
            throw MalformedData("The response ended in the middle of a token.");
        return false;
    }
}

QCoro::Task<Token> TokenStream::nextAsync(WaitBudget *budget)
{
    for (;;) {
        Token out;
        bool done = false;
        try {
            done = tryNext(out);
        } catch (const MalformedData &e) {
            m_transport.close();
            throw TdsError(TdsError::Kind::Protocol,
                           QStringLiteral("The server's response could not be read: %1 The connection was closed.")
                               .arg(QString::fromUtf8(e.what())));
        }
        if (done)
            co_return out;
        // The payload goes straight after what is left of the last one.
        compact();
        const qsizetype before = m_buf.size();
        const PacketHeader header = co_await m_transport.readPacketIntoAsync(budget, &m_buf);
        if (header.type != PacketType::TabularResult) {
            m_buf.resize(before);
            m_transport.close();
            throw TdsError(TdsError::Kind::Protocol,
                           QStringLiteral("The server answered with a packet of type %1. The connection was closed.")
                               .arg(int(header.type)));
        }
        m_messageDone = header.status & StatusEndOfMessage;
    }
}

bool TokenStream::needMore() const
{
    if (m_messageDone)
        throw MalformedData("The response ended in the middle of a token.");
    return false;
}

bool TokenStream::decode(Token &out)
{
    // A row split by a packet boundary is the common case of a long result: it returns false
    // rather than unwinding an exception per packet.
    if (m_row.active) {
        if (!continueRow())
            return needMore();
        out = RowToken{};
        return true;
    }
    // Tokens this client does not use are stepped over in a loop: a response made of many of
    // them must not use stack in proportion.
    for (;;) {
        ByteReader r = here();
        if (r.remaining() == 0) {
            if (!m_messageDone)
                return false;
            if (m_endReported)
                throw MalformedData("A token was asked for after the response ended.");
            // Every response ends with a DONE token; the login's token request and a security
            // token asking for another round of Windows sign-in stand alone.
            if (m_lastToken != TokenDone && m_lastToken != TokenDoneProc && m_lastToken != TokenDoneInProc
                && m_lastToken != TokenFedAuthInfo && m_lastToken != TokenSspi)
                throw MalformedData("The response ended before its final DONE token.");
            m_endReported = true;
            out = EndOfMessage{};
            return true;
        }
        const quint8 token = r.u8();
        m_lastToken = token;
        switch (token) {
        case TokenRow: case TokenNbcRow: {
            if (!m_columns || m_columns->empty())
                throw MalformedData("A row came before its column metadata.");
            m_row.nbc = token == TokenNbcRow;
            if (m_row.nbc) {
                const qsizetype bitmapBytes = qsizetype((m_columns->size() + 7) / 8);
                if (r.remaining() < bitmapBytes)
                    return needMore();
                // Kept between rows: a row costs no allocation for its bitmap.
                m_row.nullBitmap.resize(bitmapBytes);
                std::memcpy(m_row.nullBitmap.data(), r.current(), size_t(bitmapBytes));
                r.skip(bitmapBytes);
            }
            commit(r);
            m_row.active = true;
            m_row.column = 0;
            // The slots of the row before last are decoded over: their text and bytes keep
            // their storage for this row's values when nothing else holds them.
            m_row.values.resize(m_columns->size());
            m_row.large = LargeValue{};
            if (!continueRow())
                return needMore();
            out = RowToken{};
            return true;
        }
        case TokenColMetadata:
            m_columns = readColMetadata(r);
            out = m_columns;
            break;
        case TokenDone: case TokenDoneProc: case TokenDoneInProc:
            out = readDone(r, token);
            break;
        case TokenEnvChange:
            out = readEnvChange(r);
            break;
        case TokenError: case TokenInfo:
            out = MessageToken{token == TokenError, readMessage(r)};
            break;
        case TokenLoginAck:
            out = readLoginAck(r);
            break;
        case TokenReturnStatus:
            out = ReturnStatusToken{r.i32()};
            break;
        case TokenReturnValue:
            out = readReturnValue(r);
            break;
        case TokenFedAuthInfo:
            out = readFedAuthInfo(r);
            break;
        case TokenFeatureExtAck:
            out = FeatureExtAckToken{readFeatureExtAck(r)};
            break;
        case TokenSspi:
            out = readSspi(r);
            break;
        case TokenAltMetadata: case TokenAltRow:
            throw MalformedData("The server sent COMPUTE results, which this client cannot read.");
        default:
            skipToken(r, token);
            commit(r);
            continue;
        }
        commit(r);
        return true;
    }
}

bool TokenStream::continueRow()
{
    const auto &cols = *m_columns;
    while (m_row.column < cols.size()) {
        const size_t i = m_row.column;
        if (m_row.nbc && (quint8(m_row.nullBitmap[qsizetype(i / 8)]) >> (i % 8)) & 1) {
            m_row.values[i] = std::monostate{};
            ++m_row.column;
            continue;
        }
        const TypeInfo &type = cols[i].type;
        if (type.lengthKind == LengthKind::Plp || type.lengthKind == LengthKind::Text) {
            SqlValue v;
            if (!largeStep(type, v))
                return false;
            m_row.values[i] = std::move(v);
        } else {
            // Whether the whole value is here is told from its length prefix: a value cut by
            // the end of a packet waits for the next one without an exception. Short kinds
            // with room for their longest value need no look.
            const qsizetype left = m_buf.size() - m_pos;
            const bool surelyWhole = (type.lengthKind == LengthKind::Fixed && left >= qsizetype(type.maxLength))
                                     || (type.lengthKind == LengthKind::Byte && left > 0xFF);
            if (!surelyWhole && !hasWholeValue(m_buf.constData() + m_pos, left, type))
                return false;
            ByteReader r = here();
            readValueInto(r, type, m_row.values[i]);
            commit(r);
        }
        ++m_row.column;
    }
    m_row.active = false;
    return true;
}

bool TokenStream::largeStep(const TypeInfo &type, SqlValue &out)
{
    LargeValue &v = m_row.large;
    if (!v.started) {
        ByteReader r = here();
        try {
            if (type.lengthKind == LengthKind::Plp) {
                v.declared = r.u64();
                v.isNull = v.declared == PlpNull;
            } else {
                const quint8 ptrLen = r.u8();
                v.isNull = ptrLen == 0;
                if (!v.isNull) {
                    r.skip(qsizetype(ptrLen) + 8);
                    v.declared = r.u32();
                    v.chunkLeft = v.declared;
                    v.singleChunk = true;
                }
            }
        } catch (const NeedMoreData &) {
            return false;
        }
        if (!v.isNull && v.declared != PlpUnknownLength && v.declared > quint64(MaxValueBytes))
            throw MalformedData("A value is longer than any can be.");
        commit(r);
        v.started = true;
        // Reserve what was declared, but never trust a length for more than a modest start.
        if (!v.isNull && v.declared != PlpUnknownLength)
            v.bytes.reserve(qsizetype(qMin<quint64>(v.declared, 1 << 20)));
    }
    while (!v.isNull) {
        if (v.chunkLeft == 0) {
            if (v.singleChunk)
                break;
            ByteReader r = here();
            quint32 chunk = 0;
            try {
                chunk = r.u32();
            } catch (const NeedMoreData &) {
                return false;
            }
            commit(r);
            if (chunk == 0) {
                if (v.declared != PlpUnknownLength && v.declared != quint64(v.bytes.size()))
                    throw MalformedData("A value's chunks do not add up to its length.");
                break;
            }
            if (quint64(v.bytes.size()) + chunk > quint64(MaxValueBytes))
                throw MalformedData("A value is longer than any can be.");
            v.chunkLeft = chunk;
        }
        const qsizetype take = qsizetype(qMin<quint64>(v.chunkLeft, quint64(m_buf.size() - m_pos)));
        if (take == 0)
            return false;
        v.bytes.append(m_buf.constData() + m_pos, take);
        m_pos += take;
        v.chunkLeft -= quint64(take);
    }
    out = v.isNull ? SqlValue(std::monostate{}) : decodeLarge(type, v.bytes);
    v = LargeValue{};
    return true;
}

} // namespace vintrell::tds::detail
