#include "sql/tds/detail/packet.h"

namespace vintrell::tds::detail {

PacketHeader parseHeader(const char *data)
{
    PacketHeader h;
    h.type = PacketType(quint8(data[0]));
    h.status = quint8(data[1]);
    h.length = quint16((quint8(data[2]) << 8) | quint8(data[3]));
    h.spid = quint16((quint8(data[4]) << 8) | quint8(data[5]));
    h.packetId = quint8(data[6]);
    return h;
}

QByteArray packetize(PacketType type, const QByteArray &payload, quint32 packetSize)
{
    const qsizetype chunk = qsizetype(packetSize) - PacketHeaderSize;
    QByteArray out;
    out.reserve(payload.size() + (payload.size() / chunk + 1) * PacketHeaderSize);
    qsizetype pos = 0;
    quint8 id = 1;
    do {
        const qsizetype n = qMin(chunk, payload.size() - pos);
        const bool last = pos + n >= payload.size();
        const quint16 len = quint16(n + PacketHeaderSize);
        const char header[PacketHeaderSize] = {char(type), char(last ? StatusEndOfMessage : 0),
                                               char(len >> 8), char(len & 0xff), 0, 0, char(id++), 0};
        out.append(header, PacketHeaderSize);
        out.append(payload.constData() + pos, n);
        pos += n;
    } while (pos < payload.size());
    return out;
}

} // namespace vintrell::tds::detail
