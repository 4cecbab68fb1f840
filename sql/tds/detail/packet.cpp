/*
 * Reads packet headers and frames complete messages, either into a new buffer or within the
 * message's own. The framing routines cut the payload into chunks of the packet size less the
 * header, so that size must be greater than 8. Size calculation and in-place framing use the same
 * rounding, which lets a caller reserve the exact room beforehand.
 */
#include "sql/tds/detail/packet.h"

#include <cstring>

namespace vintrell::tds::detail {

PacketHeader parseHeader(const char *data)
{
    PacketHeader h;
    h.type = PacketType(quint8(data[0]));
    h.status = quint8(data[1]);
    // Lengths are big-endian. The casts stop a signed char from spreading its sign bit: bytes 0x01
    // and 0xF0 give 496.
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

qsizetype framedSize(qsizetype payload, quint32 packetSize)
{
    const qsizetype chunk = qsizetype(packetSize) - PacketHeaderSize;
    // Rounds up to whole packets, at least one: 10000 bytes at size 4096 need three headers, 10024
    // bytes in all.
    return payload + qMax<qsizetype>(1, (payload + chunk - 1) / chunk) * PacketHeaderSize;
}

void frameInPlace(QByteArray &message, PacketType type, quint32 packetSize)
{
    const qsizetype payload = message.size();
    const qsizetype chunk = qsizetype(packetSize) - PacketHeaderSize;
    const qsizetype packets = qMax<qsizetype>(1, (payload + chunk - 1) / chunk);
    message.resize(payload + packets * PacketHeaderSize);
    // From the last packet back, each part moves right to make room for the headers before it.
    for (qsizetype k = packets - 1; k >= 0; --k) {
        // For 10000 bytes at size 4096, the last part moves from 8176 to 8200, the next from 4088
        // to 4104, the first from 0 to 8. Going forwards, the first move would overwrite the start
        // of the second part.
        const qsizetype from = k * chunk;
        const qsizetype n = qMin(chunk, payload - from);
        char *packet = message.data() + k * qsizetype(packetSize);
        std::memmove(packet + PacketHeaderSize, message.constData() + from, size_t(n));
        const quint16 len = quint16(n + PacketHeaderSize);
        const char header[PacketHeaderSize] = {char(type), char(k == packets - 1 ? StatusEndOfMessage : 0),
                                               char(len >> 8), char(len & 0xff), 0, 0, char(k + 1), 0};
        // Written after the move, because the header's place can still hold payload of this same
        // part.
        std::memcpy(packet, header, PacketHeaderSize);
    }
}

} // namespace vintrell::tds::detail
