/*
 * Decodes server messages and the tokens of the login. Where a token states its length, its fields
 * are read from a slice of just that size: running out of bytes while slicing means more must
 * arrive, while running out inside the slice means the token is malformed.
 */
#include "sql/tds/detail/tokens.h"

namespace vintrell::tds::detail {

ServerMessage readMessage(ByteReader &outer)
{
    ByteReader r = sliceOf(outer, outer.u16());
    ServerMessage m;
    try {
        m.number = r.i32();
        m.state = r.u8();
        m.severity = r.u8();
        m.message = r.usVarchar();
        m.server = r.bVarchar();
        m.procedure = r.bVarchar();
        m.line = r.i32();
    } catch (const NeedMoreData &) {
        throw MalformedData("An ERROR or INFO token is shorter than its fields.");
    }
    return m;
}

LoginAckToken readLoginAck(ByteReader &outer)
{
    ByteReader r = sliceOf(outer, outer.u16());
    LoginAckToken a;
    try {
        a.interface = r.u8();
        // The version comes as two big-endian halves: 0x7400 and 0x0004 give 0x74000004.
        a.tdsVersion = r.u16be() << 16;
        a.tdsVersion |= r.u16be();
        a.programName = r.bVarchar();
        a.major = r.u8();
        a.minor = r.u8();
        a.build = r.u16be();
    } catch (const NeedMoreData &) {
        throw MalformedData("A LOGINACK token is shorter than its fields.");
    }
    return a;
}

FedAuthInfoToken readFedAuthInfo(ByteReader &outer)
{
    const quint32 length = outer.u32();
    // Refused at once, rather than waiting for a huge token to arrive.
    if (length > 65536)
        throw MalformedData("A FEDAUTHINFO token is longer than any can be.");
    ByteReader r = sliceOf(outer, length);
    FedAuthInfoToken info;
    try {
        const quint32 count = r.u32();
        if (count > 16)
            throw MalformedData("A FEDAUTHINFO token has too many options.");
        for (quint32 i = 0; i < count; ++i) {
            const quint8 id = r.u8();
            const quint32 len = r.u32();
            const quint32 offset = r.u32();
            // Offsets count from the start of CountOfInfoIDs, the start of this slice.
            if (qint64(offset) + len > length || len % 2 != 0)
                throw MalformedData("A FEDAUTHINFO option points outside the token.");
            // `current() - offset()` is the start of the slice. An option with offset 58 and
            // length 20 covers bytes 58 to 77 and holds 10 UTF-16 units.
            ByteReader data(r.current() - r.offset() + offset, len);
            const QString text = data.utf16(len / 2);
            if (id == 0x01)
                info.stsUrl = text;
            else if (id == 0x02)
                info.spn = text;
        }
    } catch (const NeedMoreData &) {
        throw MalformedData("A FEDAUTHINFO token is shorter than its fields.");
    }
    return info;
}

// The list has no total length or count and ends at the id 0xFF, so a list cut short asks for more
// data. An id that comes twice keeps its later value.
std::map<quint8, QByteArray> readFeatureExtAck(ByteReader &r)
{
    std::map<quint8, QByteArray> out;
    for (;;) {
        const quint8 id = r.u8();
        if (id == 0xFF)
            return out;
        const quint32 len = r.u32();
        if (len > 65536)
            throw MalformedData("A FEATUREEXTACK option is longer than any can be.");
        out[id] = r.bytes(len);
    }
}

} // namespace vintrell::tds::detail
