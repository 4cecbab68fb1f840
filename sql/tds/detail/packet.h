#pragma once

#include <QtCore/QByteArray>

#include <cstdint>

namespace vintrell::tds::detail {

/// Message types of the packet header.
enum class PacketType : quint8 {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    BulkLoad = 0x07,
    FedAuthToken = 0x08,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    Sspi = 0x11,
    PreLogin = 0x12,
};

constexpr int PacketHeaderSize = 8;
constexpr quint8 StatusEndOfMessage = 0x01;
constexpr quint8 StatusIgnore = 0x02;
constexpr quint32 MinPacketSize = 512;
constexpr quint32 MaxPacketSize = 32767;

struct PacketHeader
{
    PacketType type{};
    quint8 status = 0;
    quint16 length = 0; // header included
    quint16 spid = 0;
    quint8 packetId = 0;
};

/// Reads the 8-byte header at `data`.
PacketHeader parseHeader(const char *data);

/// Splits one message into packets of at most `packetSize` bytes, the last one marked
/// end-of-message. An empty payload still makes one packet.
QByteArray packetize(PacketType type, const QByteArray &payload, quint32 packetSize);

/// The size of a message of `payload` bytes framed as packets of `packetSize`.
qsizetype framedSize(qsizetype payload, quint32 packetSize);
/// Frames the message that `message` holds as packets of at most `packetSize` bytes in the same
/// buffer, without a copy elsewhere: for messages holding a secret. The array must be unshared
/// with room for `framedSize` bytes reserved, so that it never moves.
void frameInPlace(QByteArray &message, PacketType type, quint32 packetSize);

} // namespace vintrell::tds::detail
