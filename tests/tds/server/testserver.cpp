/*
 * Runs a TDS server on the loopback interface that plays SQL Server from a JSON fixture. An accept
 * thread gives each client a worker thread, whose ServerConnection goes through PRELOGIN, TLS and
 * LOGIN7 and then serves messages until the client leaves or the connection is dropped. Requests
 * are recorded for the test to inspect. Fixture, records and committed rows are shared under one
 * mutex, while uncommitted rows stay with their connection. stop() ends the accept thread before
 * the workers. The last part creates the certificates with the openssl tool.
 */
#include "tests/tds/server/testserver.h"

#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"
#include "sql/tds/error.h"
#include "tests/tds/kerberos/kerberosacceptor.h"
#include "tests/tds/server/serverwire.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vintrell::tds::testserver {

using json = nlohmann::ordered_json;
using detail::ByteReader;

namespace {

constexpr quint8 TokDone = 0xFD;
// Status bits that are combined in a DONE: more results follow, the request failed, the row count
// is valid, an attention is acknowledged.
constexpr quint16 DoneMore = 0x1, DoneError = 0x2, DoneCount = 0x10, DoneAttn = 0x20;

// Always 13 bytes: the token, two 2-byte fields and an 8-byte count. The count means something to
// the client only when DoneCount is in `status`.
QByteArray doneToken(quint16 status, quint64 count = 0, quint8 token = TokDone)
{
    return QByteArray(1, char(token)) + le(status, 2) + le(0xC1, 2) + le(count, 8);
}

// For binary values. Each length is a single byte, so a value may have at most 255 bytes. A new
// 8-byte descriptor with no old value makes a body of 1 + 1 + 8 + 1 = 11 bytes.
QByteArray envChange(quint8 type, const QByteArray &newValue, const QByteArray &oldValue)
{
    const QByteArray body = QByteArray(1, char(type)) + QByteArray(1, char(newValue.size())) + newValue
                            + QByteArray(1, char(oldValue.size())) + oldValue;
    return QByteArray(1, char(0xE3)) + le(quint64(body.size()), 2) + body;
}

// The same token for text. Its lengths count characters and not bytes, so envChange() cannot be
// used for it.
QByteArray envText(quint8 type, const QString &newValue, const QString &oldValue)
{
    const QByteArray body = QByteArray(1, char(type)) + bVarchar(newValue) + bVarchar(oldValue);
    return QByteArray(1, char(0xE3)) + le(quint64(body.size()), 2) + body;
}

// The parameters take severity before state, but the token carries state first. The body length is
// a 2-byte field, which limits how long the text may be.
QByteArray messageToken(bool error, qint32 number, int severity, int state, const QString &text, int line = 1)
{
    const QByteArray body = le(quint32(number), 4) + QByteArray(1, char(state)) + QByteArray(1, char(severity))
                            + usVarchar(text) + bVarchar(QStringLiteral("VINTRELLTEST")) + bVarchar(QString())
                            + le(quint32(line), 4);
    return QByteArray(1, char(error ? 0xAA : 0xAB)) + le(quint64(body.size()), 2) + body;
}

// A missing key, a value that is not a string and a `j` that is no object all give the fallback
// instead of throwing, so optional fixture keys need no check at the call.
QString jsonText(const json &j, const char *key, const QString &fallback = QString())
{
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
        return fallback;
    return QString::fromStdString(j[key].get<std::string>());
}

// One packet without its 8 header bytes. Bit 0x01 of the status marks the last packet of a
// message, bit 0x02 a message the client has cancelled.
struct Packet
{
    quint8 type = 0;
    quint8 status = 0;
    QByteArray payload;
};

} // namespace

/// One client connection, served on its own thread with blocking reads.
class ServerConnection
{
public:
    ServerConnection(TestServer &server, int fd) : m_server(server), m_fd(fd) {}
    void run();

private:
    bool fill(qsizetype bytes, int timeoutMs = -1);
    bool readPacket(Packet &p, int timeoutMs = -1);
    bool readMessage(quint8 &type, QByteArray &payload, quint8 *lastStatus = nullptr);
    bool sendRaw(const QByteArray &bytes);
    void sendMessage(quint8 type, const QByteArray &payload);
    bool attentionWaiting(int timeoutMs);
    bool login();
    bool acceptIntegrated(QByteArray token, QByteArray &lastAnswer);
    void serveBatch(const QString &text, quint64 descriptor);
    void serveRpc(const QByteArray &payload);
    void serveTransaction(const QByteArray &payload);
    void serveBulk(Packet packet);
    json tableEntry(const QString &quotedName);
    void answer(const json &entry, const QByteArray &echo);
    json findEntry(const QString &text);

    // Streams a response: whole packets go out as they fill, the last one on `finish`.
    void out(const QByteArray &bytes);
    void finish();

    // The server has to outlive the connection; stop() joins the workers to make sure of that.
    TestServer &m_server;
    int m_fd;
    // Null until login() starts the handshake.
    std::unique_ptr<detail::TlsSession> m_tls;
    // Set once the handshake is done. From then on fill() and sendRaw() pass all bytes through
    // m_tls; the handshake itself must still travel in plain packets.
    bool m_encrypted = false;
    // Received bytes after decryption that no packet has consumed yet. It may already hold the
    // start of the next packet.
    QByteArray m_in;
    // Reply bytes that out() has not sent yet. Between calls it holds at most one packet's worth.
    QByteArray m_pending;
    // The size of outgoing packets, header included. Login replaces it with the agreed size.
    quint32 m_packetSize = 4096;
    quint8 m_packetId = 1;
    // Set when a request cannot be read, a send fails or the fixture asks for a drop. run() then
    // leaves its loop.
    bool m_dropped = false;
    // The table an INSERT BULK named, for the bulk load message that follows it.
    QString m_bulkTable;
    quint64 m_bulkDescriptor = 0;
    // Rows loaded inside a transaction, each with its table name. They are lost if the connection
    // ends without a commit.
    std::vector<std::pair<QString, QStringList>> m_uncommitted;
};

// Waits until at least `bytes` are buffered. The timeout applies to each wait and not to the whole
// call; a negative one blocks in recv until data arrives or the socket is shut down.
bool ServerConnection::fill(qsizetype bytes, int timeoutMs)
{
    while (m_in.size() < bytes) {
        if (timeoutMs >= 0) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
        }
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        // What recv delivers now is ciphertext, possibly only part of a TLS record. The outer loop
        // therefore checks the size of m_in again instead of counting received bytes.
        if (m_encrypted) {
            m_tls->feed(buf, n);
            if (!m_tls->read(m_in))
                return false;
        } else {
            m_in.append(buf, n);
        }
    }
    return true;
}

bool ServerConnection::readPacket(Packet &p, int timeoutMs)
{
    if (!fill(8, timeoutMs))
        return false;
    // The length is big-endian and includes the header: bytes 0x10 0x00 mean 4096, which leaves
    // 4088 for the payload. Less than 8 cannot be a packet. Once a header is there, the rest is
    // awaited without a timeout.
    const quint16 length = quint16((quint8(m_in[2]) << 8) | quint8(m_in[3]));
    if (length < 8 || !fill(length))
        return false;
    p.type = quint8(m_in[0]);
    p.status = quint8(m_in[1]);
    p.payload = m_in.mid(8, length - 8);
    m_in.remove(0, length);
    return true;
}

// Joins the payloads up to the packet with the end bit. The type is the one of the last packet,
// and false means that the connection ended or a packet was invalid.
bool ServerConnection::readMessage(quint8 &type, QByteArray &payload, quint8 *lastStatus)
{
    payload.clear();
    Packet p;
    do {
        if (!readPacket(p))
            return false;
        type = p.type;
        payload.append(p.payload);
    } while (!(p.status & 0x01));
    if (lastStatus)
        *lastStatus = p.status;
    return true;
}

bool ServerConnection::sendRaw(const QByteArray &bytes)
{
    QByteArray wire = bytes;
    if (m_encrypted) {
        m_tls->write(bytes);
        wire = m_tls->takeOutput();
    }
    qsizetype pos = 0;
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a client that has gone into an error return; otherwise SIGPIPE could end
    // the test process.
    while (pos < wire.size()) {
        const ssize_t n = ::send(m_fd, wire.constData() + pos, size_t(wire.size() - pos), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        pos += n;
    }
    return true;
}

// Sends a complete message. With a packet size of 4096 a payload of 5000 bytes goes out as 4088
// and 912 bytes, in packets of 4096 and 920. The loop tests at its end, so an empty payload still
// sends one packet with the end bit.
void ServerConnection::sendMessage(quint8 type, const QByteArray &payload)
{
    const qsizetype chunk = qsizetype(m_packetSize) - 8;
    qsizetype pos = 0;
    quint8 id = 1;
    do {
        const qsizetype n = qMin(chunk, payload.size() - pos);
        const bool last = pos + n >= payload.size();
        const quint16 len = quint16(n + 8);
        QByteArray packet;
        packet.append(char(type));
        packet.append(char(last ? 1 : 0));
        packet.append(char(len >> 8));
        packet.append(char(len & 0xff));
        packet.append(QByteArray("\x00\x33", 2)); // spid
        packet.append(char(id++));
        packet.append('\0');
        packet.append(payload.constData() + pos, n);
        sendRaw(packet);
        pos += n;
    } while (pos < payload.size());
}

void ServerConnection::out(const QByteArray &bytes)
{
    m_pending.append(bytes);
    const qsizetype chunk = qsizetype(m_packetSize) - 8;
    // Greater, not greater or equal: a payload that fills the packet exactly stays pending.
    // Packets sent here carry no end bit, so something has to be left for finish() to close the
    // message with.
    while (m_pending.size() > chunk) {
        QByteArray packet;
        const quint16 len = quint16(m_packetSize);
        packet.append(char(0x04));
        packet.append('\0');
        packet.append(char(len >> 8));
        packet.append(char(len & 0xff));
        packet.append(QByteArray("\x00\x33", 2));
        packet.append(char(m_packetId++));
        packet.append('\0');
        packet.append(m_pending.constData(), chunk);
        m_pending.remove(0, chunk);
        if (!sendRaw(packet))
            m_dropped = true;
    }
}

// Every streamed reply has to end here, since this sends the packet with the end bit. What is
// pending fits in one packet, and the counter starts again for the next reply.
void ServerConnection::finish()
{
    sendMessage(0x04, m_pending);
    m_pending.clear();
    m_packetId = 1;
}

// Looks for a cancel while a reply is being prepared or sent; a timeout of 0 only looks. Buffered
// bytes are checked before the socket, because poll does not report data already moved into m_in.
// The attention packet is consumed here, so the caller has to acknowledge it with DoneAttn.
bool ServerConnection::attentionWaiting(int timeoutMs)
{
    Packet p;
    if (m_in.size() < 8) {
        pollfd pf{m_fd, POLLIN, 0};
        if (::poll(&pf, 1, timeoutMs) <= 0)
            return false;
    }
    if (!readPacket(p, timeoutMs))
        return false;
    if (p.type == 0x06) {
        m_server.record({QStringLiteral("attention"), QString(), QString(), 0, m_encrypted});
        return true;
    }
    return false;
}

// Serves one message at a time until a read fails, the message type is unknown or m_dropped is
// set. It only shuts the socket down; the descriptor is closed later by stop().
void ServerConnection::run()
{
    if (login()) {
        for (;;) {
            Packet first;
            if (!readPacket(first) || m_dropped)
                break;
            // A bulk load is decoded packet by packet as it arrives: it may be far larger than
            // anything else a client sends.
            if (first.type == 0x07) {
                serveBulk(std::move(first));
                if (m_dropped)
                    break;
                continue;
            }
            const quint8 type = first.type;
            QByteArray payload = std::move(first.payload);
            quint8 status = first.status;
            bool whole = true;
            // The first packet has already been read to learn its type, so the rest is collected
            // here and not by readMessage().
            while (!(status & 0x01)) {
                Packet next;
                if (!readPacket(next)) {
                    whole = false;
                    break;
                }
                payload.append(next.payload);
                status = next.status;
            }
            if (!whole)
                break;
            if (status & 0x02) { // the client cancelled this message: no answer
                m_server.record({QStringLiteral("ignored"), QString(), QString(), 0, m_encrypted});
                continue;
            }
            // An attention can arrive after its reply is complete. It still needs its own
            // acknowledgement, because the client waits for one.
            if (type == 0x06) {
                m_server.record({QStringLiteral("attention"), QString(), QString(), 0, m_encrypted});
                sendMessage(0x04, doneToken(DoneAttn));
                continue;
            }
            ByteReader r(payload);
            quint64 descriptor = 0;
            try {
                const quint32 headersLength = r.u32();
                // 22 bytes are the 4-byte total plus an 18-byte header that carries a transaction
                // descriptor. Anything shorter leaves the descriptor at 0, which stands for no
                // transaction.
                if (headersLength >= 22) {
                    r.u32();
                    if (r.u16() == 2)
                        descriptor = r.u64();
                }
                r = ByteReader(payload.constData() + headersLength, payload.size() - headersLength);
            } catch (...) {
                break;
            }
            // Only the batch uses the reader that is already past the headers. The other two
            // handlers take the whole payload and read the headers again.
            if (type == 0x01) {
                serveBatch(r.utf16(r.remaining() / 2), descriptor);
            } else if (type == 0x03) {
                serveRpc(payload);
            } else if (type == 0x0E) {
                serveTransaction(payload);
            } else {
                break;
            }
            if (m_dropped)
                break;
        }
    }
    ::shutdown(m_fd, SHUT_RDWR);
}

// The steps have a fixed order: PRELOGIN, TLS handshake, LOGIN7, then a Windows, token or password
// check, then the acknowledgement. False makes run() close the connection, whether the login was
// refused, malformed or only meant to go this far.
bool ServerConnection::login()
{
    const json fixture = m_server.fixture();
    const json loginFixture = fixture.contains("login") ? fixture["login"] : json::object();
    // PRELOGIN
    quint8 type = 0;
    QByteArray payload;
    if (!readMessage(type, payload) || type != 0x12)
        return false;
    bool clientFedAuth = false;
    {
        ByteReader r(payload);
        try {
            // Entries of 5 bytes, a token with a big-endian offset and length, up to the 0xFF
            // mark. Without the mark the reader runs off the end and throws, which fails the
            // login.
            for (;;) {
                const quint8 token = r.u8();
                if (token == 0xFF)
                    break;
                const quint16 offset = r.u16be();
                const quint16 length = r.u16be();
                if (token == 6 && length == 1 && offset < payload.size())
                    clientFedAuth = payload[offset] == 1;
            }
        } catch (...) {
            return false;
        }
    }
    const bool noEncryption = loginFixture.value("noEncryption", false);
    QByteArray options;
    QByteArray data;
    std::vector<std::pair<quint8, QByteArray>> opts = {
        {0, QByteArray("\x10\x00\x10\x27\x00\x00", 6)},
        {1, QByteArray(1, char(noEncryption ? 2 : 1))},
        {2, QByteArray(1, '\0')},
        {3, QByteArray()},
        {4, QByteArray(1, '\0')},
    };
    if (clientFedAuth)
        opts.push_back({6, QByteArray(1, '\x01')});
    // Offsets count from the start of the payload, so the values begin behind the whole option
    // list. Five options take 5 * 5 + 1 = 26 bytes: the first value, 6 bytes long, is at 26 and
    // the second at 32. An additional option moves all of them by 5.
    const int headerSize = int(opts.size()) * 5 + 1;
    for (const auto &[token, value] : opts) {
        options.append(char(token));
        const int offset = headerSize + int(data.size());
        options.append(char(offset >> 8));
        options.append(char(offset & 0xff));
        options.append(char(value.size() >> 8));
        options.append(char(value.size() & 0xff));
        data.append(value);
    }
    options.append(char(0xFF));
    sendMessage(0x04, options + data);
    // The "noEncryption" fixture only plays the offer: the connection ends after the PRELOGIN
    // answer and no login is read.
    if (noEncryption)
        return false;

    // TLS inside PRELOGIN packets.
    try {
        m_tls = detail::TlsSession::server({m_server.m_settings.certificatePem, m_server.m_settings.privateKeyPem});
        for (;;) {
            Packet p;
            if (!readPacket(p))
                return false;
            m_tls->feed(p.payload.constData(), p.payload.size());
            const auto step = m_tls->handshake();
            // The output is sent before the result is looked at, because the last step can also
            // produce bytes that the client needs to finish its side.
            const QByteArray outBytes = m_tls->takeOutput();
            if (!outBytes.isEmpty())
                sendMessage(0x12, outBytes);
            if (step == detail::TlsSession::Step::Done)
                break;
        }
    } catch (const std::exception &) {
        return false;
    }
    m_encrypted = true;

    // LOGIN7
    if (!readMessage(type, payload) || type != 0x10)
        return false;
    QString user, password, app, server, database;
    bool fedAuthFeature = false;
    bool integrated = false;
    QByteArray sspi;
    quint32 requestedPacketSize = 4096;
    try {
        ByteReader r(payload);
        r.skip(8);
        requestedPacketSize = r.u32();
        r.skip(12);
        r.skip(1); // option flags 1
        integrated = (r.u8() & 0x80) != 0;
        r.skip(2); // type flags, option flags 3
        r.skip(8); // time zone, LCID
        // Reads the next offset and length pair of the fixed part and fetches the text it points
        // to; the length counts characters. The calls advance the reader, so fields nobody uses
        // have to be read as well, in this order.
        auto field = [&](bool scrambled = false) {
            const quint16 offset = r.u16();
            const quint16 chars = r.u16();
            if (qsizetype(offset) + chars * 2 > payload.size())
                throw std::runtime_error("login field outside the message");
            QByteArray bytes = payload.mid(offset, chars * 2);
            if (scrambled)
                for (auto &c : bytes) {
                    // Undoes the password scrambling, XOR first and then the swap of the half
                    // bytes. "A" (0x41) arrives as 0xB1: XOR 0xA5 gives 0x14, and the swap gives
                    // 0x41 again.
                    const quint8 b = quint8(c) ^ 0xA5;
                    c = char(quint8((b << 4) | (b >> 4)));
                }
            QString s(chars, Qt::Uninitialized);
            std::memcpy(s.data(), bytes.constData(), size_t(bytes.size()));
            return s;
        };
        field(); // host
        user = field();
        password = field(true);
        app = field();
        server = field();
        const quint16 extOffset = r.u16();
        const quint16 extLength = r.u16();
        field(); // interface
        field(); // language
        database = field();
        r.skip(6); // client id
        const quint16 sspiOffset = r.u16();
        const quint16 sspiLength = r.u16();
        field(); // attach file
        field(); // change password
        const quint32 sspiLongLength = r.u32();
        // The short length field tops out at 0xFFFF; in that case the 32-bit field read later
        // holds the real size.
        const qsizetype sspiSize = sspiLength == 0xFFFF ? qsizetype(sspiLongLength) : sspiLength;
        if (sspiOffset + sspiSize > payload.size())
            throw std::runtime_error("SSPI data outside the message");
        sspi = payload.mid(sspiOffset, sspiSize);
        // Two steps lead to the feature list: the extension field points to a 4-byte number, and
        // that number is the list's offset in the message.
        if (extLength == 4 && extOffset + 4 <= payload.size()) {
            ByteReader e(payload.constData() + extOffset, 4);
            const quint32 featureAt = e.u32();
            ByteReader f(payload.constData() + featureAt, payload.size() - qsizetype(featureAt));
            // Each feature is an id, a length and its data, up to 0xFF. Features other than 0x02
            // are stepped over by their length.
            for (;;) {
                const quint8 id = f.u8();
                if (id == 0xFF)
                    break;
                const quint32 len = f.u32();
                if (id == 0x02)
                    fedAuthFeature = true;
                f.skip(len);
            }
        }
    } catch (...) {
        return false;
    }
    // Recorded before any check, so a refused login can be seen in a test too. The password is
    // left out.
    m_server.record({QStringLiteral("login"), user, database + QLatin1Char('|') + app + QLatin1Char('|') + server, 0, m_encrypted});

    // Returns false so that a caller can send the refusal and leave login() in one statement.
    auto refuse = [&](const QString &who) {
        sendMessage(0x04, messageToken(true, 18456, 14, 1, QStringLiteral("Login failed for user '%1'.").arg(who))
                              + doneToken(DoneError));
        return false;
    };
    if (loginFixture.contains("error"))
        return refuse(user);
    QByteArray sspiAnswer;
    if (integrated && !acceptIntegrated(sspi, sspiAnswer))
        return refuse(QString());
    if (fedAuthFeature) {
        const json fed = fixture.contains("fedauth") ? fixture["fedauth"] : json::object();
        const QString sts = jsonText(fed, "authority", QStringLiteral("https://login.microsoftonline.com/common"));
        const QString spn = jsonText(fed, "resource", QStringLiteral("https://database.windows.net/"));
        const QByteArray stsBytes = utf16(sts), spnBytes = utf16(spn);
        // The data follows the 4-byte count and two entries of 9 bytes, so it starts at 4 + 18 =
        // 22. An authority of 40 characters takes 80 bytes and puts the resource at 102.
        const quint32 dataStart = 4 + 2 * 9;
        QByteArray body = le(2, 4);
        body += QByteArray(1, '\x01') + le(quint64(stsBytes.size()), 4) + le(dataStart, 4);
        body += QByteArray(1, '\x02') + le(quint64(spnBytes.size()), 4) + le(dataStart + quint32(stsBytes.size()), 4);
        body += stsBytes + spnBytes;
        sendMessage(0x04, QByteArray(1, char(0xEE)) + le(quint64(body.size()), 4) + body);
        if (!readMessage(type, payload) || type != 0x08)
            return false;
        QString token;
        try {
            ByteReader r(payload);
            // The first number, the total length, is not needed; the second gives the token's size
            // in bytes, hence the division by 2 for UTF-16.
            r.u32();
            const quint32 len = r.u32();
            token = r.utf16(len / 2);
        } catch (...) {
            return false;
        }
        const bool accepted = token == jsonText(fed, "token");
        m_server.record({QStringLiteral("fedauth"), accepted ? QStringLiteral("accepted") : QStringLiteral("refused"),
                         spn, 0, m_encrypted});
        if (!accepted)
            return refuse(QStringLiteral("<token-identified principal>"));
    } else if (!integrated) {
        const auto &s = m_server.m_settings;
        // An empty user name or password in the settings turns that comparison off, so a test that
        // does not care about sign-in can leave them out.
        if ((!s.userName.isEmpty() && user != s.userName) || (!s.password.isEmpty() && password != s.password))
            return refuse(user);
    }

    QByteArray response;
    // The last token of an integrated sign-in travels with LOGINACK; a fixture may withhold it
    // to play a server that cannot prove who it is.
    if (!sspiAnswer.isEmpty() && !loginFixture.value("withholdSspiAnswer", false))
        response += QByteArray(1, char(0xED)) + le(quint64(sspiAnswer.size()), 2) + sspiAnswer;
    const QByteArray ackBody = QByteArray(1, '\x01') + QByteArray("\x74\x00\x00\x04", 4)
                               + bVarchar(QStringLiteral("Microsoft SQL Server")) + QByteArray("\x10\x00\x10\x27", 4);
    response += QByteArray(1, char(0xAD)) + le(quint64(ackBody.size()), 2) + ackBody;
    if (fixture.contains("routing")) {
        const json &route = fixture["routing"];
        const QByteArray host = usVarchar(jsonText(route, "host", QStringLiteral("127.0.0.1")));
        const QByteArray value = QByteArray(1, '\0') + le(route.value("port", 0), 2) + host;
        const QByteArray body = QByteArray(1, char(20)) + le(quint64(value.size()), 2) + value + le(0, 2);
        response += QByteArray(1, char(0xE3)) + le(quint64(body.size()), 2) + body;
        response += doneToken(0);
        sendMessage(0x04, response);
        return false;
    }
    const QString db = database.isEmpty() ? QStringLiteral("master") : database;
    // The client's wish is kept between 512 and 32767: 100 becomes 512. A size from the fixture is
    // taken as it is and has to be larger than the 8 header bytes, or no payload would fit.
    quint32 packetSize = qBound<quint32>(512, requestedPacketSize, 32767);
    if (fixture.contains("packetSize"))
        packetSize = fixture["packetSize"].get<quint32>();
    response += envText(1, db, QStringLiteral("master"));
    response += envChange(7, le(0x00D00409, 4) + QByteArray(1, char(0x34)), QByteArray());
    response += messageToken(false, 5701, 0, 2, QStringLiteral("Changed database context to '%1'.").arg(db));
    response += envText(4, QString::number(packetSize), QString::number(m_packetSize));
    if (fedAuthFeature)
        response += QByteArray(1, char(0xAE)) + QByteArray(1, '\x02') + le(0, 4) + QByteArray(1, char(0xFF));
    response += doneToken(0);
    sendMessage(0x04, response);
    // Changed only after the response is out, because the login answer itself still uses the old
    // size and also reports it as the old value.
    m_packetSize = packetSize;
    return true;
}

// Runs the Kerberos exchange on the token from the login message. On success the acceptor's final
// answer is handed back in lastAnswer and not sent, because login() puts it next to the
// acknowledgement. A refusal is recorded with its reason.
bool ServerConnection::acceptIntegrated(QByteArray token, QByteArray &lastAnswer)
{
    const QString keytab = m_server.m_settings.keytabPath;
    QString refusal = QStringLiteral("this server takes no Windows sign-in");
    if (!keytab.isEmpty() && token.isEmpty())
        refusal = QStringLiteral("the login carried no security token");
    if (!keytab.isEmpty() && !token.isEmpty()) {
        try {
            testing::KerberosAcceptor acceptor(keytab);
            // Eight rounds at most, so a client that keeps sending tokens cannot hold the thread
            // in this loop.
            for (int round = 0; round < 8; ++round) {
                const QByteArray reply = acceptor.step(token);
                if (acceptor.isComplete()) {
                    lastAnswer = reply;
                    m_server.record({QStringLiteral("sspi"), acceptor.clientPrincipal(),
                                     acceptor.servicePrincipal(), 0, m_encrypted});
                    return true;
                }
                // Another round: the answer goes alone and the client's next token comes back
                // as an SSPI message.
                sendMessage(0x04, QByteArray(1, char(0xED)) + le(quint64(reply.size()), 2) + reply);
                quint8 type = 0;
                if (!readMessage(type, token) || type != 0x11)
                    return false;
            }
            refusal = QStringLiteral("the exchange did not end");
        } catch (const std::exception &error) {
            refusal = QString::fromUtf8(error.what());
        }
    }
    m_server.record({QStringLiteral("sspi"), QString(), refusal, 0, m_encrypted});
    return false;
}

json ServerConnection::findEntry(const QString &text)
{
    const json fixture = m_server.fixture();
    if (fixture.contains("queries")) {
        for (const json &q : fixture["queries"]) {
            const QString want = jsonText(q, "text");
            const bool prefix = jsonText(q, "match") == QLatin1String("prefix");
            // Without "match" set to "prefix" the whole text has to be equal, letter case and
            // blanks included.
            if (prefix ? text.startsWith(want) : text == want)
                return q;
        }
    }
    if (text.startsWith(QLatin1String("SET ")))
        return json::object();
    json missing;
    missing["error"] = {{"number", 50000}, {"message", "The test server has no answer for this batch."}};
    return missing;
}

// Recorded first, so the batch shows up even when the fixture has no answer for it. The two table
// shapes are tried before the query entries, and so win over an entry with the same text.
void ServerConnection::serveBatch(const QString &text, quint64 descriptor)
{
    m_server.record({QStringLiteral("batch"), text, QString(), descriptor, m_encrypted});
    const QString top0 = QStringLiteral("SELECT TOP 0 * FROM ");
    if (text.startsWith(top0)) {
        const json entry = tableEntry(text.mid(top0.size()));
        if (!entry.is_null()) {
            answer(json{{"results", json::array({json{{"columns", entry["columns"]}, {"rows", json::array()}}})}},
                   QByteArray());
            return;
        }
    }
    const QString insertBulk = QStringLiteral("INSERT BULK ");
    const json fixture = m_server.fixture();
    // Keywords in any case, and the column list with or without a space before it, as T-SQL
    // reads them (tedious writes "insert bulk [t](...)").
    if (text.startsWith(insertBulk, Qt::CaseInsensitive) && fixture.contains("tables")) {
        for (const json &t : fixture["tables"]) {
            const QString name = jsonText(t, "name");
            const QString rest = text.mid(insertBulk.size());
            if (rest.startsWith(name) && rest.mid(name.size()).trimmed().startsWith(QLatin1Char('('))) {
                // Only the target is noted, and the DONE tells the client to start sending. The
                // descriptor is kept because it later decides whether the rows wait for a commit.
                m_bulkTable = name;
                m_bulkDescriptor = descriptor;
                sendMessage(0x04, doneToken(0));
                return;
            }
        }
    }
    answer(findEntry(text), QByteArray());
}

// Serves sp_executesql alone. The statement chooses the fixture entry; the parameter values take
// no part in that and only reach the record and the echo.
void ServerConnection::serveRpc(const QByteArray &payload)
{
    ByteReader r(payload);
    QString statement, declarations;
    QStringList values;
    QByteArray echoMeta, echoRow;
    int echoCount = 0;
    quint64 descriptor = 0;
    try {
        const quint32 headers = r.u32();
        r.u32();
        if (r.u16() == 2)
            descriptor = r.u64();
        r = ByteReader(payload.constData() + headers, payload.size() - headers);
        const quint16 nameLength = r.u16();
        if (nameLength != 0xFFFF || r.u16() != 10) {
            m_server.record({QStringLiteral("rpc"), QString(), QStringLiteral("unknown procedure"), descriptor, m_encrypted});
            sendMessage(0x04, messageToken(true, 2812, 16, 62, QStringLiteral("Only sp_executesql is served.")) + doneToken(DoneError, 0, 0xFE));
            return;
        }
        r.u16(); // option flags
        int index = 0;
        while (r.remaining() > 0) {
            const QString name = r.bVarchar();
            r.u8(); // status
            // Start positions are kept so that the raw bytes can be copied once the reader has
            // passed them. The echo therefore needs no encoder for the parameter types.
            const char *typeStart = r.current();
            const detail::TypeInfo type = detail::readTypeInfo(r);
            const QByteArray typeBytes(typeStart, r.current() - typeStart);
            const char *valueStart = r.current();
            const SqlValue value = detail::readValue(r, type);
            const QByteArray valueBytes(valueStart, r.current() - valueStart);
            if (index == 0)
                statement = std::get<QString>(value);
            else if (index == 1)
                declarations = std::get<QString>(value);
            else {
                values << name + QLatin1Char('=') + toText(value);
                echoMeta += le(0, 4) + le(1, 2) + typeBytes + bVarchar(name.mid(1));
                echoRow += valueBytes;
                ++echoCount;
            }
            ++index;
        }
    } catch (...) {
        // A request that cannot be parsed gets no error message: the connection ends, since the
        // meaning of its remaining bytes is unknown.
        m_dropped = true;
        return;
    }
    m_server.record({QStringLiteral("rpc"), statement, declarations + QLatin1Char('|') + values.join(QLatin1Char(';')),
                     descriptor, m_encrypted});
    QByteArray echo;
    // All parameters share one COLMETADATA and one ROW, so three parameters come back as a single
    // row with three columns.
    if (echoCount > 0)
        echo = QByteArray(1, char(0x81)) + le(quint64(echoCount), 2) + echoMeta + QByteArray(1, char(0xD1)) + echoRow;
    answer(findEntry(statement), echo);
}

// Requests 5, 7 and 8 begin, commit and roll back. The descriptor from the headers is sent back as
// the old value on commit and rollback; on begin a new one is given out.
void ServerConnection::serveTransaction(const QByteArray &payload)
{
    ByteReader r(payload);
    quint64 descriptor = 0;
    quint16 request = 0;
    try {
        const quint32 headers = r.u32();
        r.u32();
        if (r.u16() == 2)
            descriptor = r.u64();
        r = ByteReader(payload.constData() + headers, payload.size() - headers);
        request = r.u16();
    } catch (...) {
        m_dropped = true;
        return;
    }
    QByteArray response;
    const QByteArray current = le(descriptor, 8);
    if (request == 5) {
        std::lock_guard lock(m_server.m_mutex);
        const quint64 next = m_server.m_nextDescriptor++;
        response = envChange(8, le(next, 8), QByteArray());
    } else if (request == 7) {
        response = envChange(9, QByteArray(), current);
        // Commit appends the rows in the order they were loaded and under the lock, so other
        // connections and tableRows() see all of them or none.
        std::lock_guard lock(m_server.m_mutex);
        for (auto &[table, row] : m_uncommitted)
            m_server.m_tables[table].push_back(row);
        m_uncommitted.clear();
    } else if (request == 8) {
        response = envChange(10, QByteArray(), current);
        m_uncommitted.clear();
    }
    m_server.record({request == 5 ? QStringLiteral("begin") : request == 7 ? QStringLiteral("commit") : QStringLiteral("rollback"),
                     QString(), QString(), descriptor, m_encrypted});
    sendMessage(0x04, response + doneToken(0));
}

// Sends the reply an entry describes, in a fixed order: optional delay, rollback notice, parameter
// echo, result sets, then an error or the final DONE. An empty object gives just the final DONE.
void ServerConnection::answer(const json &entry, const QByteArray &echo)
{
    if (entry.value("drop", false)) {
        m_dropped = true;
        return;
    }
    const int delay = entry.value("delayMs", 0);
    if (delay > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        while (std::chrono::steady_clock::now() < until) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
            // An attention during the delay is answered at once and the results are left out,
            // which lets a test cancel a slow query.
            if (attentionWaiting(qMax(1, left))) {
                sendMessage(0x04, doneToken(DoneAttn));
                return;
            }
        }
    }
    const json results = entry.contains("results") ? entry["results"] : json::array();
    const json error = entry.contains("error") ? entry["error"] : json();
    const int errorAfter = error.is_object() ? error.value("afterResultSet", int(results.size())) : -1;
    if (entry.value("serverRollback", false))
        out(envChange(10, QByteArray(), QByteArray()));
    // The echo comes first as a result of its own. DoneMore tells the client to go on reading.
    if (!echo.isEmpty()) {
        out(echo);
        out(doneToken(DoneMore | DoneCount, 1));
    }
    int index = 0;
    for (const json &rs : results) {
        if (index == errorAfter)
            break;
        std::vector<ColumnType> types;
        // The column list is sent even when there are no rows, so the client still learns the
        // names and types.
        QByteArray meta = QByteArray(1, char(0x81)) + le(rs["columns"].size(), 2);
        for (const json &c : rs["columns"]) {
            types.push_back(ColumnType::FromJson(c));
            meta += le(types.back().userType(), 4) + le(types.back().flags(), 2) + encodeTypeInfo(types.back())
                    + bVarchar(jsonText(c, "name"));
        }
        out(meta);
        const json &rows = rs["rows"];
        const qint64 count = rs.value("repeat", qint64(rows.size()));
        // Rows are encoded once and repeated, so large results cost the server little.
        std::vector<QByteArray> encoded;
        for (const json &row : rows) {
            bool anyNull = false;
            // One NULL is enough to choose the compact row form with a bitmap. Rows without a NULL
            // use the plain form, so a result can mix both.
            for (const json &v : row)
                anyNull = anyNull || v.is_null();
            QByteArray bytes;
            if (anyNull) {
                QByteArray bitmap((qsizetype(types.size()) + 7) / 8, '\0');
                for (size_t i = 0; i < types.size(); ++i)
                    if (row[i].is_null())
                        bitmap[qsizetype(i / 8)] = char(bitmap[qsizetype(i / 8)] | (1 << (i % 8)));
                bytes = QByteArray(1, char(0xD2)) + bitmap;
                for (size_t i = 0; i < types.size(); ++i)
                    if (!row[i].is_null())
                        bytes += encodeValue(types[i], row[i]);
            } else {
                bytes = QByteArray(1, char(0xD1));
                for (size_t i = 0; i < types.size(); ++i)
                    bytes += encodeValue(types[i], row[i]);
            }
            encoded.push_back(bytes);
        }
        for (qint64 i = 0; i < count && !encoded.empty(); ++i) {
            out(encoded[size_t(i % qint64(encoded.size()))]);
            if (m_dropped)
                return;
            // Checked after each 1024 rows (i = 1023, 2047 and so on), so a long stream can be
            // cancelled without a poll for each row. The DONE then ends the reply in the middle of
            // the result.
            if ((i & 1023) == 1023 && attentionWaiting(0)) {
                out(doneToken(DoneAttn));
                finish();
                return;
            }
        }
        out(doneToken(DoneMore | DoneCount, quint64(count)));
        ++index;
    }
    if (error.is_object()) {
        out(messageToken(true, error.value("number", 50000), error.value("class", 16), error.value("state", 1),
                         jsonText(error, "message"), error.value("line", 1)));
        out(doneToken(DoneError));
    } else {
        // Without "rowsAffected" the count flag stays off, so the client does not take the 0 for a
        // real count.
        out(doneToken(entry.contains("rowsAffected") ? DoneCount : 0, entry.value("rowsAffected", quint64(0))));
    }
    finish();
}

json ServerConnection::tableEntry(const QString &quotedName)
{
    const json fixture = m_server.fixture();
    if (fixture.contains("tables"))
        for (const json &t : fixture["tables"])
            if (jsonText(t, "name") == quotedName)
                return t;
    return json();
}

// Steps over one value without decoding it (a table that only counts its rows).
static void skipValue(ByteReader &r, const detail::TypeInfo &type)
{
    // Has to consume exactly the bytes readValue() would, or the next column starts in the wrong
    // place. Running out of data throws, and serveBulk() reads the token again later.
    switch (type.lengthKind) {
    case detail::LengthKind::Fixed:
        r.skip(type.maxLength);
        break;
    case detail::LengthKind::Byte:
        r.skip(r.u8());
        break;
    case detail::LengthKind::UShort: {
        const quint16 length = r.u16();
        // 0xFFFF marks NULL and has no bytes behind it; a length of 0 is an empty value.
        if (length != 0xFFFF)
            r.skip(length);
        break;
    }
    case detail::LengthKind::Plp: {
        const quint64 total = r.u64();
        if (total == detail::PlpNull)
            break;
        // The value comes in chunks, each with its own length, and ends with a chunk of length 0.
        // The total is used only to recognise NULL.
        for (quint32 chunk = r.u32(); chunk != 0; chunk = r.u32())
            r.skip(chunk);
        break;
    }
    case detail::LengthKind::Text:
        // A pointer length of 0 means NULL with nothing behind it. Otherwise the pointer, 8 more
        // bytes and the data follow: a 16-byte pointer skips 24 bytes before the data length.
        if (const quint8 pointer = r.u8(); pointer != 0) {
            r.skip(pointer + 8);
            r.skip(r.u32());
        }
        break;
    case detail::LengthKind::Variant:
        r.skip(r.u32());
        break;
    }
}

// The COLMETADATA of a bulk load. Unlike the server's own, text, ntext and image name their
// table in one US_VARCHAR. Like SQL Server, the server refuses a column declared with a type bulk
// load does not take for the table's column (4816, see `bulkTypeAccepted`), and a computed or
// rowversion column (271): `refusal` and `number` say so.
static detail::ColumnList readBulkColumns(ByteReader &r, const json &table, QString &refusal, int &number)
{
    const quint16 count = r.u16();
    auto columns = std::make_shared<std::vector<detail::ColumnMeta>>();
    for (quint16 i = 0; i < count; ++i) {
        detail::ColumnMeta meta;
        meta.userType = r.u32();
        meta.flags = r.u16();
        const char *typeStart = r.current();
        meta.type = detail::readTypeInfo(r);
        // The type's raw bytes are kept because bulkTypeAccepted() compares the declaration as it
        // was sent.
        const QByteArray declared(typeStart, r.current() - typeStart);
        if (meta.type.lengthKind == detail::LengthKind::Text)
            r.usVarchar();
        meta.name = r.bVarchar();
        const json *column = nullptr;
        if (table.is_object())
            for (const json &c : table["columns"])
                if (jsonText(c, "name").compare(meta.name, Qt::CaseInsensitive) == 0)
                    column = &c;
        // There is no refusal text for an unknown column: the exception makes the whole load count
        // as malformed.
        if (!column)
            throw detail::MalformedData("bulk load of an unknown column");
        const ColumnType expected = ColumnType::FromJson(*column);
        // Only the first refusal is kept. Reading goes on through the remaining columns, so the
        // reader still ends behind the complete metadata.
        if (refusal.isEmpty() && (expected.computed || expected.userType() != 0)) {
            number = 271;
            refusal = QStringLiteral("The column \"%1\" cannot be modified because it is either a computed column "
                                     "or is the result of a UNION operator.").arg(meta.name);
        } else if (refusal.isEmpty() && !bulkTypeAccepted(expected, declared)) {
            number = 4816;
            refusal = QStringLiteral("Invalid column type from bcp client for colid %1.").arg(i + 1);
        }
        columns->push_back(meta);
    }
    return columns;
}

// A bulk load: COLMETADATA, ROW tokens and DONE, decoded with the client's own value codec as
// the packets arrive. A table with "discard" checks the shape of every row and counts it, but
// keeps nothing, so a benchmark can stream any number of rows through the server.
void ServerConnection::serveBulk(Packet packet)
{
    const json table = m_bulkTable.isEmpty() ? json() : tableEntry(m_bulkTable);
    const bool discard = table.is_object() && table.value("discard", false);
    std::vector<QStringList> rows;
    qint64 count = 0;
    detail::ColumnList columns;
    QByteArray pending;
    qsizetype pos = 0;
    // A load without an INSERT BULK before it is malformed from the start. Its packets are still
    // read to the end, because the answer may only follow the last one.
    bool malformed = m_bulkTable.isEmpty();
    bool ended = false;
    QString refusal;
    int refusalNumber = 0;
    // After a token was cut short, it is read again once the bytes after its start have doubled,
    // so a value spread over many packets costs linear time.
    qsizetype retryAt = 0;
    for (;;) {
        const bool last = packet.status & 0x01;
        if (!malformed && !ended)
            pending.append(packet.payload);
        if (!malformed && !ended && (last || pending.size() >= retryAt)) {
            try {
                // Each token is read again from its start once more bytes arrive.
                while (!ended) {
                    // The reader starts at the last complete token, and `pos` moves on only after
                    // a token was read in full. A row cut off between packets is therefore not
                    // counted twice.
                    ByteReader r(pending.constData() + pos, pending.size() - pos);
                    const quint8 token = r.u8();
                    if (!columns) {
                        if (token != 0x81)
                            throw detail::MalformedData("bulk load without metadata");
                        columns = readBulkColumns(r, table, refusal, refusalNumber);
                        if (!refusal.isEmpty())
                            ended = true; // the rest is not read
                    } else if (token == TokDone) {
                        ended = true;
                    } else if (token != 0xD1) {
                        throw detail::MalformedData("unexpected token in a bulk load");
                    } else if (discard) {
                        for (const detail::ColumnMeta &c : *columns)
                            skipValue(r, c.type);
                        ++count;
                    } else {
                        QStringList row;
                        for (const detail::ColumnMeta &c : *columns)
                            row << toText(detail::readValue(r, c.type));
                        rows.push_back(std::move(row));
                        ++count;
                    }
                    pos += r.offset();
                }
            } catch (const detail::NeedMoreData &) {
                // Running short is normal while packets are still to come and an error after the
                // last one. With pos = 100 and 5000 bytes pending, the next try waits until 100 +
                // 2 * 4900 = 9900 bytes are there.
                malformed = last;
                retryAt = pos + 2 * (pending.size() - pos);
            } catch (...) {
                malformed = true;
            }
            // Consumed bytes are dropped in larger steps, as removing them after each row would
            // move the rest every time. retryAt counts from the same start, so it shifts along:
            // with pos = 70000, a retry at 80000 becomes 10000.
            if (pos > 65536) {
                pending.remove(0, pos);
                retryAt -= pos;
                pos = 0;
            }
        }
        if (last)
            break;
        if (!readPacket(packet)) {
            m_dropped = true;
            return;
        }
    }
    if (packet.status & 0x02) { // the client cancelled the load: no answer, nothing kept
        m_server.record({QStringLiteral("ignored"), QString(), QString(), 0, m_encrypted});
        return;
    }
    if (!refusal.isEmpty()) {
        m_server.record({QStringLiteral("bulk"), m_bulkTable, refusal, m_bulkDescriptor, m_encrypted});
        sendMessage(0x04, messageToken(true, refusalNumber, 16, 1, refusal) + doneToken(DoneError));
        m_bulkTable.clear();
        return;
    }
    // Reaching the last packet without a DONE token is an error too. None of the rows read so far
    // are kept.
    if (malformed || !ended) {
        m_server.record({QStringLiteral("bulk"), m_bulkTable, QStringLiteral("malformed"), m_bulkDescriptor, m_encrypted});
        sendMessage(0x04, messageToken(true, 4804, 16, 1, QStringLiteral("The bulk load could not be read."))
                              + doneToken(DoneError));
        m_bulkTable.clear();
        return;
    }
    m_server.record({QStringLiteral("bulk"), m_bulkTable, QString::number(count), m_bulkDescriptor, m_encrypted});
    // Inside a transaction the rows wait in this connection for the commit; otherwise they are
    // visible to all at once.
    if (m_bulkDescriptor != 0) {
        for (QStringList &row : rows)
            m_uncommitted.emplace_back(m_bulkTable, std::move(row));
    } else {
        std::lock_guard lock(m_server.m_mutex);
        auto &stored = m_server.m_tables[m_bulkTable];
        stored.insert(stored.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    // Forgetting the table means that another bulk load needs its own INSERT BULK first.
    m_bulkTable.clear();
    sendMessage(0x04, doneToken(DoneCount, quint64(count)));
}

// Returns a copy of the committed rows only; those of an open transaction are not in it. An
// unknown table gives an empty list.
std::vector<QStringList> TestServer::tableRows(const QString &table) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_tables.find(table);
    return it == m_tables.end() ? std::vector<QStringList>() : it->second;
}

TestServer::TestServer(Settings settings) : m_settings(std::move(settings)) {}

TestServer::~TestServer()
{
    stop();
}

// Listens on the loopback address only. Port 0 lets the system pick a free one, and getsockname
// then tells which, so callers should use the returned number.
quint16 TestServer::start(quint16 port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 64) != 0)
        throw std::runtime_error("The test server cannot listen.");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

void TestServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The wait ends after 50 ms at the latest, so the loop notices m_stopping even if no
        // client connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_connections;
        // The socket and its thread are added under one lock, because stop() goes through the
        // sockets and takes over the threads.
        std::lock_guard lock(m_mutex);
        m_clientFds.push_back(fd);
        m_workers.emplace_back([this, fd] {
            ServerConnection c(*this, fd);
            try {
                // An exception that left the thread function would end the whole test process. It
                // is caught here and costs only this connection.
                c.run();
            } catch (const std::exception &) {
                ::shutdown(fd, SHUT_RDWR);
            }
        });
    }
}

// A second call returns at once, so the destructor may follow an explicit stop. The accept thread
// ends first, after which no new worker can appear.
void TestServer::stop()
{
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Shutting the sockets down wakes workers that are blocked in recv, which the join below
        // depends on.
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(m_workers);
    }
    // Joined without the lock, since a worker may still need it for record() or fixture(). The
    // sockets are closed only afterwards, so a number cannot be given to a new socket while a
    // worker still uses it.
    for (auto &t : workers)
        t.join();
    for (int fd : m_clientFds)
        ::close(fd);
    m_clientFds.clear();
    ::close(m_listenFd);
    m_listenFd = -1;
}

// Called from the worker threads. It takes the lock itself, so it must not be called with m_mutex
// held.
void TestServer::record(RecordedRequest request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

// A copy, so a test can look through it while clients go on sending.
std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Can be called while clients are connected: a request already at work keeps the copy it took, and
// the next call of fixture() gives the new one.
void TestServer::setFixture(json fixture)
{
    std::lock_guard lock(m_mutex);
    m_settings.fixture = std::move(fixture);
}

// Returns a copy so that callers can walk through it without the lock. References taken from it
// are valid only as long as that copy.
json TestServer::fixture() const
{
    std::lock_guard lock(m_mutex);
    return m_settings.fixture;
}

// Creates a test authority and a server certificate signed by it, both valid for two days, and
// loads them into `out`. It needs openssl on the search path and leaves its files in `folder`,
// replacing those of an earlier run.
bool TestCertificates::Make(const QString &folder, TestCertificates &out, const QString &commonName)
{
    QDir().mkpath(folder);
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        // A tool that cannot start, runs longer than 30 seconds, crashes or returns an error all
        // count as failure.
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(QStringLiteral("subjectAltName=DNS:%1,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n").arg(commonName).toUtf8());
    ext.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Vintrell Test CA")}))
        return false;
    if (!run(QStringList{QStringLiteral("req")} + ec
             + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(commonName)}))
        return false;
    // Needs the files of the two steps before it: the authority's key and certificate, and the
    // server's signing request.
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
              QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
              QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")}))
        return false;
    auto read = [&](const char *name) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    out.caPem = read("ca.pem");
    out.serverCertPem = read("server.pem");
    out.serverKeyPem = read("server.key");
    // A file that could not be opened reads as empty, so this one test also covers missing output.
    return !out.caPem.isEmpty() && !out.serverCertPem.isEmpty() && !out.serverKeyPem.isEmpty();
}

} // namespace vintrell::tds::testserver
