/*
 * Reads the DONE family and passes over tokens by their length field, 16 or 32 bits wide depending
 * on the token.
 */
#include "sql/tds/detail/tokens.h"

namespace vintrell::tds::detail {

DoneToken readDone(ByteReader &r, quint8 token)
{
    DoneToken d;
    d.token = token;
    d.status = r.u16();
    d.command = r.u16();
    d.rowCount = r.u64();
    return d;
}

ByteReader sliceOf(ByteReader &r, qsizetype length)
{
    // Comes before the slice is made, so that it never covers bytes that have not arrived.
    r.need(length);
    ByteReader inner(r.current(), length);
    r.skip(length);
    return inner;
}

void skipToken(ByteReader &r, quint8 token)
{
    switch (token) {
    case TokenOrder: case TokenColInfo: case TokenTabName: case TokenSspi: case TokenOffset:
        r.skip(r.u16());
        return;
    case TokenSessionState:
        r.skip(r.u32());
        return;
    default:
        // Without a known length there is no way to find the next token.
        throw MalformedData(QStringLiteral("The server sent the unknown token 0x%1.")
                                .arg(token, 2, 16, QLatin1Char('0')).toStdString());
    }
}

} // namespace vintrell::tds::detail
