#include "sql/tds/detail/transport.h"

#include "sql/tds/error.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpSocket>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "sql/tds/detail/packetwriter.h"
#include "sql/tds/detail/socketwait.h"

namespace vintrell::tds::detail {

namespace {
void checkBudget(const WaitBudget &budget)
{
    if (budget.token.isCancellationRequested())
        throw WaitInterrupted{true};
    if (budget.remainingMs == 0)
        throw WaitInterrupted{false};
}

void spend(WaitBudget &budget, const QElapsedTimer &timer)
{
    if (budget.remainingMs > 0)
        budget.remainingMs = qMax<qint64>(0, budget.remainingMs - qMax<qint64>(1, timer.elapsed()));
}
} // namespace

Transport::Transport() : m_socket(std::make_unique<QTcpSocket>()) {}

Transport::~Transport() = default;

bool Transport::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void Transport::close()
{
    m_backgroundWrites = false;
    m_writer.reset();
    if (m_socket)
        m_socket->abort();
}

QCoro::Task<void> Transport::connectAsync(QString host, quint16 port, WaitBudget *budget)
{
    m_socket->connectToHost(host, port);
    while (m_socket->state() != QAbstractSocket::ConnectedState) {
        checkBudget(*budget);
        QElapsedTimer timer;
        timer.start();
        SocketWait wait(m_socket.get(), SocketWait::Event::Connected, budget->remainingMs, budget->token);
        const auto outcome = co_await wait;
        spend(*budget, timer);
        if (outcome == SocketWait::Outcome::TimedOut)
            budget->remainingMs = 0;
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            throw TdsError(TdsError::Kind::Io,
                           QStringLiteral("Could not connect to %1 on port %2: %3")
                               .arg(host).arg(port).arg(m_socket->errorString()));
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void Transport::writeRaw(const QByteArray &bytes)
{
    if (m_socket->write(bytes) != bytes.size())
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection to the server was lost while sending."));
}

void Transport::send(PacketType type, const QByteArray &payload)
{
    sendFramed(packetize(type, payload, m_packetSize));
}

void Transport::sendFramed(const QByteArray &packets)
{
    if (m_backgroundWrites) {
        throwIfWriterFailed();
        m_writer->push(packets);
        return;
    }
    if (m_encrypting) {
        m_tls->write(packets);
        writeRaw(m_tls->takeOutput());
    } else {
        writeRaw(packets);
    }
    m_socket->flush();
}

void Transport::flush()
{
    if (m_socket)
        m_socket->flush();
}

qint64 Transport::pendingBytes() const
{
    return (m_socket ? m_socket->bytesToWrite() : 0) + (m_backgroundWrites ? m_writer->queuedBytes() : 0);
}

void Transport::throwIfWriterFailed() const
{
    const QString failure = m_writer->failure();
    if (!failure.isEmpty())
        throw TdsError(TdsError::Kind::Io, failure);
}

void Transport::startBackgroundWrites()
{
    if (m_backgroundWrites || !isOpen() || m_socket->bytesToWrite() > 0)
        return;
    TlsSession *const tls = m_encrypting ? m_tls.get() : nullptr;
    // A writer made before encryption started would send in the clear, and one made on
    // another thread would report its progress there.
    if (!m_writer || m_writer->tls() != tls || !m_writer->ownedByThisThread())
        m_writer = std::make_shared<PacketWriter>(m_socket->socketDescriptor(), tls);
    m_backgroundWrites = true;
}

QCoro::Task<bool> Transport::endBackgroundWritesAsync(core::CancellationToken token)
{
    while (m_backgroundWrites) {
        throwIfWriterFailed();
        if (m_writer->idle()) {
            // Everything sent: the owner has the socket and the session again; the writer's
            // thread sleeps until the next load.
            m_backgroundWrites = false;
            break;
        }
        ProgressWait wait(m_writer, 0, token);
        const bool progressed = co_await wait;
        if (!progressed)
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Transport::drainAsync(qint64 below, core::CancellationToken token)
{
    while (m_backgroundWrites) {
        throwIfWriterFailed();
        if (m_writer->queuedBytes() <= below)
            co_return true;
        ProgressWait wait(m_writer, below, token);
        const bool progressed = co_await wait;
        if (!progressed)
            co_return false;
    }
    while (m_socket->bytesToWrite() > below) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection to the server was lost while sending."));
        SocketWait wait(m_socket.get(), SocketWait::Event::BytesWritten, -1, token);
        const auto outcome = co_await wait;
        if (outcome == SocketWait::Outcome::Cancelled)
            co_return false;
    }
    co_return true;
}

namespace {
// The most one read takes from the socket: many packets, one call each into the socket and the
// secure channel.
constexpr qsizetype ReadChunk = 256 << 10;
} // namespace

bool Transport::receive()
{
    // What was taken goes first; what is left is less than a packet.
    if (m_inPos > 0) {
        const qsizetype rest = m_in.size() - m_inPos;
        std::memmove(m_in.data(), m_in.constData() + m_inPos, size_t(rest));
        m_in.resize(rest);
        m_inPos = 0;
    }
    if (m_raw.size() < ReadChunk)
        m_raw.resize(ReadChunk);
    // One chunk at a time: a fast server never makes the plaintext held here grow past it.
    qint64 n = 0;
    if (m_socket->bytesAvailable() > 0) {
        // Bytes the socket took into its own buffer while the event loop waited come first.
        n = m_socket->read(m_raw.data(), m_raw.size());
        if (n < 0)
            throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection to the server was lost."));
    } else if (m_socket->state() == QAbstractSocket::ConnectedState) {
        n = readSocket(m_raw.data(), m_raw.size());
    }
    if (n == 0)
        return false;
    if (m_encrypting) {
        if (!m_tls->read(m_raw.constData(), n, m_in))
            throw TdsError(TdsError::Kind::Io, QStringLiteral("The server closed the connection."));
    } else {
        m_in.append(m_raw.constData(), n);
    }
    return true;
}

qint64 Transport::readSocket(char *data, qint64 size)
{
    // Straight from the system into the caller's buffer: a long result is not copied through
    // the socket's own read buffer first. Data the socket's read notice finds later has already
    // been taken here; the socket then reads nothing and says nothing.
    const int fd = int(m_socket->socketDescriptor());
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // The server closed the connection (the end of the stream) or it failed: the socket
        // is closed as it is when it sees that itself while waiting.
        m_socket->abort();
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection to the server was lost."));
    }
}

QCoro::Task<void> Transport::fillAsync(qsizetype bytes, WaitBudget *budget)
{
    while (m_in.size() - m_inPos < bytes) {
        if (receive())
            continue;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection to the server was lost."));
        checkBudget(*budget);
        QElapsedTimer timer;
        timer.start();
        SocketWait wait(m_socket.get(), SocketWait::Event::ReadyRead, budget->remainingMs, budget->token);
        const auto outcome = co_await wait;
        spend(*budget, timer);
        if (outcome == SocketWait::Outcome::TimedOut)
            budget->remainingMs = 0;
    }
}

QCoro::Task<PacketHeader> Transport::nextPacketAsync(WaitBudget *budget)
{
    if (m_backgroundWrites) {
        // The writer thread owns the TLS session until everything is out.
        const bool ended = co_await endBackgroundWritesAsync(budget->token);
        if (!ended)
            throw WaitInterrupted{true};
    }
    // Whole packets already received are taken without a wait.
    if (m_in.size() - m_inPos < PacketHeaderSize)
        co_await fillAsync(PacketHeaderSize, budget);
    const PacketHeader header = parseHeader(m_in.constData() + m_inPos);
    if (header.length < PacketHeaderSize)
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server sent a packet with a wrong length."));
    if (m_in.size() - m_inPos < header.length)
        co_await fillAsync(header.length, budget);
    co_return header;
}

QCoro::Task<Packet> Transport::readPacketAsync(WaitBudget *budget)
{
    Packet p;
    p.header = co_await nextPacketAsync(budget);
    p.payload = QByteArray(m_in.constData() + m_inPos + PacketHeaderSize, p.header.length - PacketHeaderSize);
    m_inPos += p.header.length;
    co_return p;
}

QCoro::Task<PacketHeader> Transport::readPacketIntoAsync(WaitBudget *budget, QByteArray *payload)
{
    const PacketHeader header = co_await nextPacketAsync(budget);
    payload->append(m_in.constData() + m_inPos + PacketHeaderSize, header.length - PacketHeaderSize);
    m_inPos += header.length;
    co_return header;
}

QCoro::Task<void> Transport::startTlsAsync(TlsSession::ClientSettings settings, WaitBudget *budget)
{
    m_tls = TlsSession::client(settings);
    // Handshake records travel as PRELOGIN payloads; a flight of the server may span packets.
    for (;;) {
        const TlsSession::Step step = m_tls->handshake();
        const QByteArray out = m_tls->takeOutput();
        if (!out.isEmpty())
            writeRaw(packetize(PacketType::PreLogin, out, m_packetSize));
        if (step == TlsSession::Step::Done)
            break;
        const Packet p = co_await readPacketAsync(budget);
        m_tls->feed(p.payload.constData(), p.payload.size());
    }
    if (m_in.size() > m_inPos)
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server sent data after the secure channel was set up."));
    m_encrypting = true;
}

} // namespace vintrell::tds::detail
