#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>

#include <functional>
#include <memory>

class QSslServer;

namespace vintrell::testing {

/// A certificate authority and a server certificate for "localhost" and 127.0.0.1, made by the
/// openssl command in a temporary folder once per test process. Nothing of it is kept.
class TestPki
{
public:
    static const TestPki &Instance();

    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;

    /// The client side's TLS settings that trust exactly this authority.
    QSslConfiguration Trusting() const;

private:
    TestPki();
    QTemporaryDir m_folder;
};

struct FakeRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray Header(QByteArrayView name) const;
    bool HasHeader(QByteArrayView name) const;
    QString Path() const;
    QUrlQuery Query() const;
    /// The body read as an HTML form.
    QUrlQuery Form() const;
};

/// A latch a test opens to let a held piece of a streamed answer go out.
class FakeGate
{
public:
    void Open();
    bool IsOpen() const { return m_open; }
    /// Runs `then` once the gate is open (at once when it already is).
    void WhenOpen(std::function<void()> then);

private:
    bool m_open = false;
    QList<std::function<void()>> m_waiting;
};

/// One piece of a streamed body: written `delayMs` after the piece before it, and only once
/// `gate`, when set, is open.
struct FakePiece
{
    QByteArray bytes;
    int delayMs = 0;
    std::shared_ptr<FakeGate> gate;
};

/// How the end of a body is marked.
enum class FakeFraming { Length, Chunked, Close };

struct FakeResponse
{
    int status = 200;
    QByteArray reason = QByteArrayLiteral("OK");
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// Milliseconds to wait before answering.
    int delayMs = 0;
    /// When not empty, the body goes out in these pieces (and `body` is not used).
    QList<FakePiece> pieces;
    FakeFraming framing = FakeFraming::Length;
    /// Drops the connection after this many pieces, before the body is complete.
    int dropAfter = -1;
    /// Never answers; the connection stays open until the client gives up.
    bool silent = false;

    /// The whole body, from `pieces` when there are any.
    QByteArray WholeBody() const;

    static FakeResponse Json(QByteArray body, int status = 200, QByteArray reason = "OK");
    /// An empty answer with this status.
    static FakeResponse Status(int status, QByteArray reason);
    /// A 307 that names `location`.
    static FakeResponse Redirect(const QUrl &location);
};

/// An HTTPS server on the loopback interface that answers with a handler and keeps every
/// request it received. One request per connection; an answer may stream in pieces.
class FakeHttpsServer
{
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    explicit FakeHttpsServer(QString host = QStringLiteral("127.0.0.1"));
    ~FakeHttpsServer();

    /// "https://host:port".
    QUrl Base() const;
    Handler handler;
    QList<FakeRequest> requests;
    /// Connections that have ended, whichever side closed them.
    int closedConnections = 0;

private:
    QString m_host;
    std::unique_ptr<QSslServer> m_server;
};

} // namespace vintrell::testing
