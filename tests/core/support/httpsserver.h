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

struct FakeResponse
{
    int status = 200;
    QByteArray reason = QByteArrayLiteral("OK");
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// Milliseconds to wait before answering.
    int delayMs = 0;

    static FakeResponse Json(QByteArray body, int status = 200, QByteArray reason = "OK");
};

/// An HTTPS server on the loopback interface that answers with a handler and keeps every
/// request it received. One request per connection.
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

private:
    QString m_host;
    std::unique_ptr<QSslServer> m_server;
};

} // namespace vintrell::testing
