/*
 * Runs a TLS server on the loopback interface for tests, with certificates the openssl command
 * makes once per process. A connection's bytes gather in a buffer until parse finds a whole
 * request; the handler turns that into a FakeResponse, and an Answer writes the head and the
 * pieces, waits for delays and gates, then disconnects. Qt signals and timers drive the
 * connections, so the thread that made the server must run its event loop for a client to be
 * answered.
 */
#include "tests/core/support/httpsserver.h"

#include "tests/core/support/testapp.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>

#include <stdexcept>

namespace vintrell::testing {

namespace {

// Blocks until the command ends. A program that cannot start, one still running after 60 seconds
// and a nonzero exit code end in an exception, and the merged channels put openssl's stderr into
// its text.
void openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace

// The first call pays for the openssl runs. If the constructor throws, the static stays unset and
// the next call tries again.
const TestPki &TestPki::Instance()
{
    static TestPki pki;
    return pki;
}

TestPki::TestPki()
{
    const QString dir = m_folder.path();
    // Both keys are P-256, and -nodes leaves them unencrypted, so QSslKey can read the server's
    // key without a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    openssl(dir, QStringList{"req", "-x509"} + ec
                     + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                                   "/CN=Core Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(dir, QStringList{"req"} + ec
                     + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"});
    {
        // The signing step takes its extensions from this file. Clients match the host they called
        // against subjectAltName, hence both the name and the IP. The inner block closes the file,
        // which flushes it, before openssl reads it.
        QFile ext(dir + QStringLiteral("/server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    }
    openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                  "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"});
    ca = QSslCertificate(readFile(dir + QStringLiteral("/ca.crt")), QSsl::Pem);
    server = QSslCertificate(readFile(dir + QStringLiteral("/server.crt")), QSsl::Pem);
    serverKey = QSslKey(readFile(dir + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    if (ca.isNull() || server.isNull() || serverKey.isNull())
        throw std::runtime_error("the test certificates could not be read");
}

// Replaces the default authorities instead of adding to them, so a client with these settings
// refuses a server certified by a public one.
QSslConfiguration TestPki::Trusting() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({ca});
    return config;
}

// The first header of that name wins. An absent header gives an empty result; HasHeader tells it
// from one sent with an empty value.
QByteArray FakeRequest::Header(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

bool FakeRequest::HasHeader(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString FakeRequest::Path() const
{
    const qsizetype question = target.indexOf('?');
    return QString::fromUtf8(question < 0 ? target : target.left(question));
}

QUrlQuery FakeRequest::Query() const
{
    const qsizetype question = target.indexOf('?');
    return QUrlQuery(question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1)));
}

// Forms send a space as '+', which QUrlQuery leaves alone, so it is replaced first. A real plus
// arrives as %2B and passes through this step unchanged.
QUrlQuery FakeRequest::Form() const
{
    QByteArray text = body;
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

FakeResponse FakeResponse::Json(QByteArray body, int status, QByteArray reason)
{
    FakeResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    response.body = std::move(body);
    return response;
}

// The gate counts as open, and the list is moved out, before the first callback runs. A callback
// may send a piece whose successor waits on this same gate; that WhenOpen must then run at once
// and not append to a list being walked.
void FakeGate::Open()
{
    if (m_open)
        return;
    m_open = true;
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto &then : waiting)
        then();
}

void FakeGate::WhenOpen(std::function<void()> then)
{
    if (m_open)
        then();
    else
        m_waiting.append(std::move(then));
}

FakeResponse FakeResponse::Status(int status, QByteArray reason)
{
    FakeResponse response;
    response.status = status;
    response.reason = std::move(reason);
    return response;
}

FakeResponse FakeResponse::Redirect(const QUrl &location)
{
    FakeResponse response = Status(307, "Temporary Redirect");
    response.headers = {{"Location", location.toString(QUrl::FullyEncoded).toUtf8()}};
    return response;
}

QByteArray FakeResponse::WholeBody() const
{
    if (pieces.isEmpty())
        return body;
    QByteArray whole;
    for (const FakePiece &piece : pieces)
        whole += piece.bytes;
    return whole;
}

namespace {

// Returns the request once its head and body have arrived.
std::optional<FakeRequest> parse(const QByteArray &data)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = data.left(end).split('\n');
    FakeRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 is the CR LF CR LF after the head. With the head ending at 100 and a Content-Length of
    // 20, 124 bytes are needed, so at 123 the request still waits. Without that header the length
    // stays 0 and the body is empty.
    if (data.size() < end + 4 + length)
        return std::nullopt;
    request.body = data.mid(end + 4, length);
    return request;
}

// Content-Length counts the whole body even when dropAfter will cut it short, which lets the
// client notice the missing bytes. Close framing adds neither header: the end of the connection
// ends the body.
QByteArray renderHead(const FakeResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto &header : response.headers)
        out += header.first + ": " + header.second + "\r\n";
    if (response.framing == FakeFraming::Length)
        out += "Content-Length: " + QByteArray::number(response.WholeBody().size()) + "\r\n";
    else if (response.framing == FakeFraming::Chunked)
        out += "Transfer-Encoding: chunked\r\n";
    return out + "Connection: close\r\n\r\n";
}

// An empty piece must not become a chunk, because a chunk of size 0 ends the body. Sizes are in
// hex: 26 bytes are announced as "1a".
QByteArray framed(const FakeResponse &response, const QByteArray &bytes)
{
    if (response.framing != FakeFraming::Chunked || bytes.isEmpty())
        return bytes;
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Writes one answer to one connection, piece by piece; owned by the connection's socket.
struct Answer
{
    QPointer<QSslSocket> socket;
    FakeResponse response;
    QList<FakePiece> pieces;

    void start()
    {
        if (!socket || response.silent)
            return;
        socket->write(renderHead(response));
        pieces = response.pieces.isEmpty() ? QList<FakePiece>{FakePiece{response.body, 0, {}}} : response.pieces;
        next(0);
    }

    // Sends one piece and calls itself for the next. With three pieces and dropAfter 1, piece 0
    // goes out and the call with index 1 disconnects; the default of -1 never equals an index.
    void next(qsizetype index)
    {
        if (!socket)
            return;
        if (index == response.dropAfter || index == pieces.size()) {
            // Only a complete body gets the closing chunk, so after a drop its absence shows that
            // the body was cut.
            if (index == pieces.size() && response.framing == FakeFraming::Chunked)
                socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const FakePiece &piece = pieces[index];
        auto send = [this, index] {
            if (!socket)
                return;
            socket->write(framed(response, pieces[index].bytes));
            socket->flush();
            next(index + 1);
        };
        auto gated = [this, index, send] {
            if (!socket)
                return;
            // The gate is shared and may open after the socket and this Answer are gone, so the
            // callback checks its own copy of the pointer before send reaches through this.
            if (const auto &gate = pieces[index].gate)
                gate->WhenOpen([guard = QPointer<QSslSocket>(socket), send] {
                    if (guard)
                        send();
                });
            else
                send();
        };
        // The delay runs out before the gate is looked at. With the socket as context, the timer's
        // callback is dropped once the socket is deleted.
        if (piece.delayMs > 0)
            QTimer::singleShot(piece.delayMs, socket, gated);
        else
            gated();
    }
};

} // namespace

FakeHttpsServer::FakeHttpsServer(QString host)
    : m_host(std::move(host))
    , m_server(std::make_unique<QSslServer>())
{
    EnsureApp();
    const TestPki &pki = TestPki::Instance();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(pki.server);
    config.setPrivateKey(pki.serverKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(config);
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
        // One signal can stand for several waiting connections, so take them until none is left.
        while (QTcpServer *server = m_server.get()) {
            auto *socket = qobject_cast<QSslSocket *>(server->nextPendingConnection());
            if (!socket)
                break;
            // The readyRead lambda holds these three, so they last until the socket and its
            // connections are deleted.
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            auto answer = std::make_shared<Answer>();
            answer->socket = socket;
            QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
                ++closedConnections;
                socket->deleteLater();
            });
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer, answered, answer] {
                buffer->append(socket->readAll());
                if (*answered)
                    return;
                std::optional<FakeRequest> request = parse(*buffer);
                if (!request)
                    return;
                *answered = true;
                // Recorded before the handler runs, so the handler finds the current request last
                // in the list.
                requests.append(*request);
                answer->response = handler ? handler(*request) : FakeResponse::Status(404, "Not Found");
                if (answer->response.delayMs > 0)
                    QTimer::singleShot(answer->response.delayMs, socket, [answer] { answer->start(); });
                else
                    answer->start();
            });
        }
    });
    // Port 0 lets the system choose a free port, which Base reads back.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test server cannot listen");
}

FakeHttpsServer::~FakeHttpsServer() = default;

QUrl FakeHttpsServer::Base() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_host);
    url.setPort(m_server->serverPort());
    return url;
}

} // namespace vintrell::testing
