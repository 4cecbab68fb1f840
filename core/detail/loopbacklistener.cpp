#include "core/detail/loopbacklistener.h"

#include "core/authenticationerrors.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <qcoro/qcorotimer.h>

#include <optional>

namespace vintrell::core::detail {

namespace {

constexpr std::chrono::milliseconds Slice{50};

QByteArray page(int status, const QByteArray &reason, const QByteArray &text)
{
    const QByteArray body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vintrell</title></head><body><p>"
        + text + "</p></body></html>";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
          "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Outcome
{
    std::optional<QUrlQuery> query;
};

// Serves the connections waiting on the server: the first GET of "/" is the answer, every
// other request gets 404, and a request head that grows past 16 KiB is cut off.
void serve(QTcpServer *server, const std::shared_ptr<Outcome> &outcome)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket, head, outcome] {
            if (head->contains("\r\n\r\n"))
                return; // answered already; anything more on this connection is ignored
            head->append(socket->readAll());
            if (!head->contains("\r\n\r\n")) {
                if (head->size() > 16 * 1024)
                    socket->abort();
                return;
            }
            const QList<QByteArray> first = head->left(head->indexOf("\r\n")).split(' ');
            const QUrl target(QString::fromLatin1(first.value(1)));
            if (outcome->query || first.size() != 3 || first.value(0) != "GET" || !first.value(2).startsWith("HTTP/1.")
                || target.path() != QStringLiteral("/")) {
                socket->write(page(404, "Not Found", "Not found."));
            } else {
                socket->write(page(200, "OK", "Vintrell got the sign-in answer. You can close this window and go back."));
                outcome->query = QUrlQuery(target.query(QUrl::FullyEncoded));
            }
            // The page goes to the system now, not on a later turn of the event loop: the wait
            // ends on the answer, and whoever awaited it may end the listener (and this socket)
            // or stop running the loop before another turn comes.
            socket->flush();
            socket->disconnectFromHost();
        });
    }
}

} // namespace

LoopbackListener::LoopbackListener()
    : m_server(std::make_unique<QTcpServer>())
{
}

LoopbackListener::~LoopbackListener() = default;

bool LoopbackListener::Listen()
{
    // The port comes from 127.0.0.1; ::1 must take the same one. When another program holds it
    // there, a new port is tried; when ::1 is missing altogether, 127.0.0.1 serves alone.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_server6.reset();
        m_server->close();
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return false;
        auto server6 = std::make_unique<QTcpServer>();
        if (server6->listen(QHostAddress::LocalHostIPv6, m_server->serverPort())) {
            m_server6 = std::move(server6);
            return true;
        }
        if (server6->serverError() != QAbstractSocket::AddressInUseError)
            return true;
    }
    return m_server->isListening();
}

bool LoopbackListener::ListensOnIpv6() const
{
    return m_server6 != nullptr;
}

quint16 LoopbackListener::Port() const
{
    return m_server->serverPort();
}

QCoro::Task<QUrlQuery> LoopbackListener::WaitForRedirectAsync(std::chrono::milliseconds limit, CancellationToken cancel)
{
    // The sockets are served by signal handlers; this coroutine looks at the outcome in short
    // slices, so that a cancel or the time limit is seen soon.
    auto outcome = std::make_shared<Outcome>();
    QList<QMetaObject::Connection> connections;
    for (QTcpServer *server : {m_server.get(), m_server6.get()}) {
        if (!server)
            continue;
        connections.append(QObject::connect(server, &QTcpServer::newConnection, server,
                                            [server, outcome] { serve(server, outcome); }));
        serve(server, outcome); // a browser that came before the wait began
    }
    const auto disconnectAll = [&connections] {
        for (const auto &connection : std::as_const(connections))
            QObject::disconnect(connection);
    };
    const QDeadlineTimer deadline(limit);
    while (!outcome->query) {
        if (cancel.isCancellationRequested()) {
            disconnectAll();
            throw OperationCancelled();
        }
        if (deadline.hasExpired()) {
            disconnectAll();
            throw AuthenticationFailedException(
                QStringLiteral("The browser sign-in did not finish in time. Sign in again when you are ready."));
        }
        co_await QCoro::sleepFor(Slice);
    }
    disconnectAll();
    co_return *outcome->query;
}

QString RandomUrlSafe(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PkceChallenge(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace vintrell::core::detail
