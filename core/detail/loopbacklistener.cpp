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

} // namespace

LoopbackListener::LoopbackListener()
    : m_server(std::make_unique<QTcpServer>())
{
}

LoopbackListener::~LoopbackListener() = default;

bool LoopbackListener::Listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackListener::Port() const
{
    return m_server->serverPort();
}

QCoro::Task<QUrlQuery> LoopbackListener::WaitForRedirectAsync(std::chrono::milliseconds limit, CancellationToken cancel)
{
    // The sockets are served by signal handlers; this coroutine looks at the outcome in short
    // slices, so that a cancel or the time limit is seen soon.
    struct Outcome
    {
        std::optional<QUrlQuery> query;
    };
    auto outcome = std::make_shared<Outcome>();
    QTcpServer *server = m_server.get();
    const QMetaObject::Connection connection = QObject::connect(server, &QTcpServer::newConnection, server, [server, outcome] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QIODevice::readyRead, socket, [socket, head, outcome] {
                head->append(socket->readAll());
                if (!head->contains("\r\n\r\n")) {
                    if (head->size() > 16 * 1024)
                        socket->abort();
                    return;
                }
                const QList<QByteArray> first = head->left(head->indexOf("\r\n")).split(' ');
                const QUrl target(QString::fromLatin1(first.value(1)));
                if (outcome->query || first.value(0) != "GET" || target.path() != QStringLiteral("/")) {
                    socket->write(page(404, "Not Found", "Not found."));
                } else {
                    socket->write(page(200, "OK", "Vintrell got the sign-in answer. You can close this window and go back."));
                    outcome->query = QUrlQuery(target.query(QUrl::FullyEncoded));
                }
                socket->disconnectFromHost();
            });
        }
    });
    const QDeadlineTimer deadline(limit);
    while (!outcome->query) {
        if (cancel.isCancellationRequested()) {
            QObject::disconnect(connection);
            throw OperationCancelled();
        }
        if (deadline.hasExpired()) {
            QObject::disconnect(connection);
            throw AuthenticationFailedException(
                QStringLiteral("The browser sign-in did not finish in time. Sign in again when you are ready."));
        }
        co_await QCoro::sleepFor(Slice);
    }
    QObject::disconnect(connection);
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
