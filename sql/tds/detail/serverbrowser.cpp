/*
 * Finds the TCP port of a named SQL Server instance by asking the browser service over UDP.
 * resolveInstancePortAsync connects a socket, sends the bytes of encodeInstanceRequest, repeats
 * them while no answer comes, and hands the first datagram it reads to instancePortFromAnswer,
 * which returns the port or throws. Time and cancellation come from the caller's WaitBudget, which
 * is reduced as the waits go on, so the caller sees what is left. Failures found here leave as
 * TdsError, a cancellation as WaitInterrupted.
 */
#include "sql/tds/detail/serverbrowser.h"

#include "sql/tds/detail/socketwait.h"
#include "sql/tds/error.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QUdpSocket>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/socket.h>
#endif

namespace vintrell::tds::detail {

namespace {

constexpr quint8 ClientUnicastInstance = 0x04;
constexpr quint8 ServerResponse = 0x05;
/// A lost datagram is sent again after this long.
constexpr qint64 ResendMs = 1000;

[[noreturn]] void malformed(const QString &host, const QString &why)
{
    // Both texts go in by one arg call, so a percent sign inside why, which may quote the answer,
    // is not taken for a placeholder.
    throw TdsError(TdsError::Kind::Protocol,
                   QStringLiteral("The SQL Server Browser service on %1 sent an answer that could not be read (%2).")
                       .arg(host, why));
}

/// Whether the host refused the last datagram (an ICMP port-unreachable). Qt keeps this to
/// itself for UDP, so it is read from the socket's pending error.
bool refused(const QUdpSocket &socket)
{
#if defined(Q_OS_UNIX)
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a refusal is reported once and the caller must act on
    // the result.
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_ERROR, &error, &length) == 0)
        return error == ECONNREFUSED;
#else
    Q_UNUSED(socket);
#endif
    return false;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray encodeInstanceRequest(const QString &instance)
{
    // For an instance named SQL the bytes are 04 53 51 4C 00.
    QByteArray request(1, char(ClientUnicastInstance));
    request.append(instance.toLatin1());
    request.append('\0');
    return request;
}

quint16 instancePortFromAnswer(QByteArrayView datagram, const QString &host, const QString &instance)
{
    if (datagram.size() < 3)
        malformed(host, QStringLiteral("%1 bytes").arg(datagram.size()));
    if (quint8(datagram[0]) != ServerResponse)
        malformed(host, QStringLiteral("it starts with 0x%1").arg(quint8(datagram[0]), 2, 16, QLatin1Char('0')));
    // The length is little-endian: bytes 1A 01 mean 0x011A, 282.
    const qsizetype size = quint8(datagram[1]) | (quint8(datagram[2]) << 8);
    // The claimed size has to fit what arrived; bytes beyond it are ignored.
    if (size > MaxInstanceAnswerBytes || size > datagram.size() - 3)
        malformed(host, QStringLiteral("it claims %1 bytes and holds %2").arg(size).arg(datagram.size() - 3));
    // RESP_DATA: "ServerName;S;InstanceName;I;IsClustered;No;Version;V;tcp;1433;np;...;;", the
    // names in the server's code page; only ASCII matters here.
    const QString text = QString::fromLatin1(datagram.data() + 3, size);
    if (text.contains(QChar(0)))
        malformed(host, QStringLiteral("it holds a zero byte"));
    const qsizetype end = text.indexOf(QLatin1String(";;"));
    // Only the text before the first double semicolon is read. InstanceName;A;tcp;1433 gives four
    // parts, two pairs; the even count also keeps parts[i + 1] below in range.
    const QStringList parts = (end < 0 ? text : text.left(end)).split(QLatin1Char(';'));
    if (parts.size() < 2 || parts.size() % 2 != 0)
        malformed(host, QStringLiteral("its fields do not come in pairs"));
    QString named;
    QString tcp;
    bool hasTcp = false;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        if (sameName(parts[i], QStringLiteral("InstanceName")) && named.isNull())
            named = parts[i + 1];
        else if (sameName(parts[i], QStringLiteral("tcp")) && !hasTcp) {
            hasTcp = true;
            tcp = parts[i + 1];
        }
    }
    if (named.isNull())
        malformed(host, QStringLiteral("it names no instance"));
    // Compared before the port is looked at, so the port of another instance is not returned.
    if (!sameName(named, instance))
        throw TdsError(TdsError::Kind::Io,
                       QStringLiteral("The server %1 has no instance named %2 (its SQL Server Browser service answered "
                                      "about %3 instead).")
                           .arg(host, instance, named.left(64)));
    if (!hasTcp)
        throw TdsError(TdsError::Kind::Io,
                       QStringLiteral("The instance %1 on %2 does not accept TCP connections: its SQL Server Browser "
                                      "service lists no TCP port for it. Enable TCP/IP for the instance.")
                           .arg(instance, host));
    bool ok = false;
    const uint port = tcp.toUInt(&ok);
    // The range is tested before the cast, which would turn 65537 into 1.
    if (!ok || port == 0 || port > 65535)
        malformed(host, QStringLiteral("the TCP port \"%1\" is not a port number").arg(tcp.left(16)));
    return quint16(port);
}

// The strings are taken by value, so the coroutine frame keeps them across suspensions; budget is
// a plain pointer and must stay valid until the task ends. In it a negative remainingMs means no
// limit and 0 means used up.
QCoro::Task<quint16> resolveInstancePortAsync(QString host, QString instance, quint16 browserPort, WaitBudget *budget)
{
    const QString noAnswer =
        QStringLiteral("The SQL Server Browser service on %1 did not answer for the instance %2 in time. The instance "
                       "may not exist, the service may not be running, or UDP port %3 may be blocked; if the "
                       "instance's TCP port is known, give it as \"%1,port\".")
            .arg(host, instance).arg(browserPort);
    QUdpSocket socket;
    // Connected, so that only the browser's datagrams arrive and a refusal (ICMP) shows up.
    socket.connectToHost(host, browserPort);
    // The socket's state ends this loop, not the outcome of a wait. Cancellation is tested before
    // time, so it wins when both apply.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (budget->token.isCancellationRequested())
            throw WaitInterrupted{true};
        if (budget->remainingMs == 0)
            throw TdsError(TdsError::Kind::Timeout, noAnswer);
        QElapsedTimer timer;
        timer.start();
        SocketWait wait(&socket, SocketWait::Event::Connected, budget->remainingMs, budget->token);
        const auto outcome = co_await wait;
        // At least 1 ms is charged per wait, so quick wake-ups still use up a limited budget.
        if (budget->remainingMs > 0)
            budget->remainingMs = qMax<qint64>(0, budget->remainingMs - qMax<qint64>(1, timer.elapsed()));
        // The timer may show slightly less than the wait was given; zero makes the next time check
        // throw.
        if (outcome == SocketWait::Outcome::TimedOut)
            budget->remainingMs = 0;
        if (socket.state() == QAbstractSocket::UnconnectedState)
            throw TdsError(TdsError::Kind::Io, QStringLiteral("Could not find the server %1 to ask for the instance %2: %3")
                                                   .arg(host, instance, socket.errorString()));
    }
    const QByteArray request = encodeInstanceRequest(instance);
    QElapsedTimer sinceSent;
    bool send = true;
    for (;;) {
        if (send) {
            socket.write(request);
            sinceSent.start();
            send = false;
        }
        // Checked before anything reads the socket: a read clears the pending refusal.
        if (socket.error() == QAbstractSocket::ConnectionRefusedError || refused(socket))
            throw TdsError(TdsError::Kind::Io,
                           QStringLiteral("Nothing answers on UDP port %3 of %1, so the instance %2 could not be found: "
                                          "the SQL Server Browser service is not running there. Start it, or give the "
                                          "instance's TCP port as \"%1,port\".")
                               .arg(host, instance).arg(browserPort));
        // Leaves on the first datagram read, so a malformed answer throws rather than waiting for
        // another.
        while (socket.hasPendingDatagrams()) {
            // Bounded: a datagram longer than any answer is read only as far as the limit.
            char buffer[MaxInstanceAnswerBytes + 3 + 1];
            const qint64 n = socket.readDatagram(buffer, sizeof buffer);
            if (n < 0)
                break;
            co_return instancePortFromAnswer(QByteArrayView(buffer, qsizetype(n)), host, instance);
        }
        if (budget->token.isCancellationRequested())
            throw WaitInterrupted{true};
        if (budget->remainingMs == 0)
            throw TdsError(TdsError::Kind::Timeout, noAnswer);
        const qint64 untilResend = qMax<qint64>(1, ResendMs - sinceSent.elapsed());
        // With 300 ms since sending and 500 ms left, the wait is min(700, 500) = 500; without a
        // limit it is 700.
        const qint64 waitMs = budget->remainingMs < 0 ? untilResend : qMin(untilResend, budget->remainingMs);
        QElapsedTimer timer;
        timer.start();
        SocketWait wait(&socket, SocketWait::Event::ReadyRead, waitMs, budget->token);
        // The outcome is not used: a timeout here may only mean that a resend is due, and the next
        // pass checks the socket, the token and the budget anyway.
        co_await wait;
        if (budget->remainingMs > 0)
            budget->remainingMs = qMax<qint64>(0, budget->remainingMs - qMax<qint64>(1, timer.elapsed()));
        if (sinceSent.elapsed() >= ResendMs)
            send = true;
    }
}

} // namespace vintrell::tds::detail
