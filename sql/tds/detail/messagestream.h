#pragma once

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/packet.h"

#include <QtCore/QByteArray>

namespace vintrell::tds::detail {

/// Where framed packets go: the transport, or a test that records them.
class PacketSink
{
public:
    virtual ~PacketSink() = default;
    /// Takes whole packets, framed, of one message in order.
    virtual void sendFramed(const QByteArray &packets) = 0;
};

/// Streams one client message a packet at a time: content is written straight into the unsent
/// part of the message, whole packets leave in groups as it fills, and the rest leaves on
/// `finish`. Every packet, the last one included, is at most `packetSize` bytes; packet ids
/// count up from 1 and wrap after 255.
class MessageStream
{
public:
    /// `packetSize` is the negotiated size, header included.
    MessageStream(PacketSink &sink, PacketType type, quint32 packetSize);

    /// The unsent part of the message. Nothing written here leaves before `sendWhole`.
    ByteWriter &writer() { return m_writer; }
    /// Forgets what was written after the first `size` unsent bytes (a row that does not fit).
    void truncate(qsizetype size) { m_writer.data().truncate(size); }
    void append(const QByteArray &bytes);
    /// Sends the whole packets written so far once enough of them wait: one encryption call and
    /// one system call for many packets. The packets are the same whatever the grouping.
    void sendWhole();
    /// Ends the message; with `ignore` the server throws away what it has received of it.
    void finish(bool ignore);
    /// True once a packet of the message has gone out.
    bool started() const { return m_started; }

    /// Payload bytes collected before whole packets leave.
    static constexpr qsizetype GroupBytes = 64 << 10;

private:
    /// Frames `n` bytes at `data` as packets of the message into `out`, the last one with
    /// `lastStatus`.
    void framePackets(QByteArray &out, const char *data, qsizetype n, quint8 lastStatus);
    void frame(QByteArray &out, const char *data, qsizetype n, quint8 status);

    PacketSink &m_sink;
    PacketType m_type;
    qsizetype m_chunk;
    ByteWriter m_writer;
    QByteArray m_packets;
    quint8 m_packetId = 1;
    bool m_started = false;
};

} // namespace vintrell::tds::detail
