#include "sql/tds/detail/transport.h"

#include "sql/tds/error.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <coroutine>
#include <memory>

namespace vintrell::tds::detail {

namespace {
constexpr qint64 PollSliceMs = 50;

qint64 sliceOf(const WaitBudget &budget)
{
    return budget.remainingMs < 0 ? PollSliceMs : qMin(PollSliceMs, budget.remainingMs);
}

void checkBudget(const WaitBudget &budget)
{
    if (budget.token.isCancellationRequested())
        throw WaitInterrupted{true};
    if (budget.remainingMs == 0)
        throw WaitInterrupted{false};
}

// Waits until the socket has news (data, connected, another state) or `ms` pass. It resumes the
// coroutine exactly once, and always from the event loop rather than from inside the socket's
// signal, so whatever the coroutine then does to the socket is safe.
class SocketWait
{
public:
    SocketWait(QTcpSocket *socket, qint64 ms) : m_socket(socket), m_ms(int(ms)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<State>();
        m_state->handle = handle;
        std::weak_ptr<State> weak = m_state;
        auto fire = [weak] {
            const auto state = weak.lock();
            if (!state || state->fired)
                return;
            state->fired = true;
            QTimer::singleShot(0, [handle = state->handle] { handle.resume(); });
        };
        m_state->connections[0] = QObject::connect(m_socket, &QIODevice::readyRead, fire);
        m_state->connections[1] = QObject::connect(m_socket, &QAbstractSocket::connected, fire);
        m_state->connections[2] = QObject::connect(m_socket, &QAbstractSocket::stateChanged, fire);
        m_state->connections[3] = QObject::connect(&m_state->timer, &QTimer::timeout, fire);
        m_state->timer.setSingleShot(true);
        m_state->timer.start(m_ms);
    }
    void await_resume() const noexcept {}

private:
    struct State
    {
        ~State()
        {
            for (const auto &c : connections)
                QObject::disconnect(c);
        }
        std::coroutine_handle<> handle;
        bool fired = false;
        QTimer timer;
        QMetaObject::Connection connections[4];
    };
    QTcpSocket *m_socket;
    int m_ms;
    std::shared_ptr<State> m_state;
};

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
        co_await SocketWait(m_socket.get(), sliceOf(*budget));
        spend(*budget, timer);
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
    const QByteArray packets = packetize(type, payload, m_packetSize);
    if (m_encrypting) {
        m_tls->write(packets);
        writeRaw(m_tls->takeOutput());
    } else {
        writeRaw(packets);
    }
}

QCoro::Task<void> Transport::fillAsync(qsizetype bytes, WaitBudget *budget)
{
    while (m_in.size() < bytes) {
        if (m_socket->bytesAvailable() > 0) {
            const QByteArray raw = m_socket->readAll();
            if (m_encrypting) {
                m_tls->feed(raw.constData(), raw.size());
                if (!m_tls->read(m_in))
                    throw TdsError(TdsError::Kind::Io, QStringLiteral("The server closed the connection."));
            } else {
                m_in.append(raw);
            }
            continue;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection to the server was lost."));
        checkBudget(*budget);
        QElapsedTimer timer;
        timer.start();
        co_await SocketWait(m_socket.get(), sliceOf(*budget));
        spend(*budget, timer);
    }
}

QCoro::Task<Packet> Transport::readPacketAsync(WaitBudget *budget)
{
    co_await fillAsync(PacketHeaderSize, budget);
    Packet p;
    p.header = parseHeader(m_in.constData());
    if (p.header.length < PacketHeaderSize)
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server sent a packet with a wrong length."));
    co_await fillAsync(p.header.length, budget);
    p.payload = m_in.mid(PacketHeaderSize, p.header.length - PacketHeaderSize);
    m_in.remove(0, p.header.length);
    co_return p;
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
    if (!m_in.isEmpty())
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server sent data after the secure channel was set up."));
    m_encrypting = true;
}

} // namespace vintrell::tds::detail
