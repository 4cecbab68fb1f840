#pragma once

#include "core/cancellation.h"
#include "sql/tds/detail/messagestream.h"
#include "sql/tds/detail/packet.h"
#include "sql/tds/detail/tlssession.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>

class QTcpSocket;

namespace vintrell::tds::detail {
class PacketWriter;
}

namespace vintrell::tds::detail {

/// What a wait on the network may take: a cumulative budget of milliseconds (negative for none)
/// and the caller's token. Only time spent waiting for the server counts.
struct WaitBudget
{
    qint64 remainingMs = -1;
    core::CancellationToken token;
};

/// A wait that ended without data: the budget ran out or the token was cancelled. The
/// connection decides what follows (an attention, a failure).
struct WaitInterrupted
{
    bool cancelled = false;
};

/// One received packet.
struct Packet
{
    PacketHeader header;
    QByteArray payload;
    bool last() const { return header.status & StatusEndOfMessage; }
};

/// TCP plus, once the handshake is done, TLS over the whole session. Packets go out whole
/// messages at a time and come in one packet at a time.
class Transport : public PacketSink
{
public:
    Transport();
    ~Transport() override;

    /// Connects; throws `TdsError` (Io) or `WaitInterrupted`.
    QCoro::Task<void> connectAsync(QString host, quint16 port, WaitBudget *budget);
    /// Runs the TLS handshake inside PRELOGIN packets, then encrypts everything after it.
    QCoro::Task<void> startTlsAsync(TlsSession::ClientSettings settings, WaitBudget *budget);
    /// Sends one message, split into packets of the current packet size.
    void send(PacketType type, const QByteArray &payload);
    /// Sends packets already framed (a message streamed a packet at a time).
    void sendFramed(const QByteArray &packets) override;
    /// Hands as much as the system takes at once of what was sent, without waiting.
    void flush();
    /// Bytes handed to `send`/`sendFramed` that the system has not taken yet.
    qint64 pendingBytes() const;
    /// Lets the event loop send until no more than `below` bytes wait. Returns false when the
    /// token was cancelled first; throws `TdsError` (Io) when the connection is lost.
    QCoro::Task<bool> drainAsync(qint64 below, core::CancellationToken token);
    /// Hands encryption and sending to a thread of its own until the next read: for a long
    /// message streamed in groups (a bulk load). Does nothing when bytes of an earlier send
    /// still wait in the socket's own buffer. The thread is started the first time and kept,
    /// idle, for the next load until the connection closes.
    void startBackgroundWrites();
    /// Reads the next packet; throws `TdsError` (Io, Protocol) or `WaitInterrupted`. Waits for
    /// background writes to end first.
    QCoro::Task<Packet> readPacketAsync(WaitBudget *budget);
    /// Reads the next packet as `readPacketAsync` does, but appends its payload to `payload`
    /// (which must outlive the call) rather than handing out a copy of its own, and returns
    /// its header.
    QCoro::Task<PacketHeader> readPacketIntoAsync(WaitBudget *budget, QByteArray *payload);
    void setPacketSize(quint32 size) { m_packetSize = size; }
    quint32 packetSize() const { return m_packetSize; }
    bool isOpen() const;
    void close();

private:
    QCoro::Task<void> fillAsync(qsizetype bytes, WaitBudget *budget);
    /// Takes what the socket holds into `m_in` (decrypted once encryption started); false
    /// when nothing was there. Throws `TdsError` (Io) when the connection was lost.
    bool receive();
    /// Reads the socket's descriptor; 0 when nothing waits. Throws `TdsError` (Io), the socket
    /// closed, when the server closed the connection or it failed.
    qint64 readSocket(char *data, qint64 size);
    /// Waits for the next packet's header and content and returns its header; its bytes
    /// start at `m_inPos + PacketHeaderSize`.
    QCoro::Task<PacketHeader> nextPacketAsync(WaitBudget *budget);
    /// Waits until the writer thread has sent everything, then takes sending back (the thread
    /// stays, idle). Throws `TdsError` (Io) when it failed; returns false when the token was
    /// cancelled first.
    QCoro::Task<bool> endBackgroundWritesAsync(core::CancellationToken token);
    void writeRaw(const QByteArray &bytes);
    void throwIfWriterFailed() const;

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<TlsSession> m_tls;
    bool m_encrypting = false;
    // Plaintext received; what is before `m_inPos` was taken. Kept with its capacity, so that a
    // long response is read without an allocation per packet.
    QByteArray m_in;
    qsizetype m_inPos = 0;
    // What one read takes from the socket (ciphertext once encrypting), kept between reads.
    QByteArray m_raw;
    quint32 m_packetSize = 4096;
    // Whether sends go to the writer thread (from `startBackgroundWrites` to the next read).
    bool m_backgroundWrites = false;
    // Declared last, so that its thread stops before the socket and the session it uses go.
    // Kept across bulk loads; a failed one stays, so the failure keeps being reported.
    std::shared_ptr<PacketWriter> m_writer;
};

} // namespace vintrell::tds::detail
