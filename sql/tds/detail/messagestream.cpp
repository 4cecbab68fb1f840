/*
 * Collects the content of one client message and cuts it into framed packets for a sink. Content
 * gathers in the writer's buffer; complete packets leave in groups once it passes a threshold, and
 * finishing sends the remainder with the end-of-message status. The packet id carries on from
 * group to group.
 */
#include "sql/tds/detail/messagestream.h"

#include <cstring>

namespace vintrell::tds::detail {

// The chunk is the payload of one packet: a size of 4096 gives 4088, and sizes outside the
// permitted range are clamped first.
MessageStream::MessageStream(PacketSink &sink, PacketType type, quint32 packetSize)
    : m_sink(sink), m_type(type), m_chunk(qsizetype(qBound(MinPacketSize, packetSize, MaxPacketSize)) - PacketHeaderSize)
{
}

void MessageStream::append(const QByteArray &bytes)
{
    m_writer.raw(bytes);
    sendWhole();
}

void MessageStream::sendWhole()
{
    if (m_writer.size() <= qMax(m_chunk, GroupBytes))
        return;
    QByteArray &buffer = m_writer.data();
    // Whole packets only, and never the last byte: what stays behind may be the end of the
    // message, and the end-of-message packet must carry at least that.
    const qsizetype whole = (buffer.size() - 1) / m_chunk * m_chunk;
    m_packets.resize(0); // keeps its capacity for the next group
    framePackets(m_packets, buffer.constData(), whole, 0);
    // With 70000 bytes and a chunk of 4088, 17 packets take 69496 bytes and 504 move to the front.
    // The two ranges may overlap, hence memmove.
    const qsizetype rest = buffer.size() - whole;
    std::memmove(buffer.data(), buffer.constData() + whole, size_t(rest));
    buffer.resize(rest);
    m_sink.sendFramed(m_packets);
    m_started = true;
}

void MessageStream::finish(bool ignore)
{
    QByteArray &buffer = m_writer.data();
    m_packets.resize(0);
    // Ignoring drops the unsent bytes and sends a bare header carrying both status bits.
    if (ignore)
        frame(m_packets, nullptr, 0, StatusEndOfMessage | StatusIgnore);
    else
        framePackets(m_packets, buffer.constData(), buffer.size(), StatusEndOfMessage);
    buffer.clear();
    m_sink.sendFramed(m_packets);
    m_started = true;
}

void MessageStream::framePackets(QByteArray &out, const char *data, qsizetype n, quint8 lastStatus)
{
    out.reserve(out.size() + n + (n / m_chunk + 1) * PacketHeaderSize);
    qsizetype pos = 0;
    // The body runs at least once, so an empty message still gets its end-of-message packet.
    do {
        const qsizetype part = qMin(m_chunk, n - pos);
        const bool last = pos + part >= n;
        frame(out, data + pos, part, last ? lastStatus : quint8(0));
        pos += part;
    } while (pos < n);
}

void MessageStream::frame(QByteArray &out, const char *data, qsizetype n, quint8 status)
{
    const quint16 len = quint16(n + PacketHeaderSize);
    const char header[PacketHeaderSize] = {char(m_type), char(status), char(len >> 8), char(len & 0xff), 0, 0,
                                           char(m_packetId++), 0};
    out.append(header, PacketHeaderSize);
    if (n > 0)
        out.append(data, n);
}

} // namespace vintrell::tds::detail
