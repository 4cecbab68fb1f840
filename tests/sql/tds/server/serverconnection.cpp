/*
 * Plays the server's end of one TDS connection over a socket and builds the tokens it sends. `run`
 * calls `login`, which goes through PRELOGIN, a TLS handshake, LOGIN7 and the sign-in, then loops
 * over requests and hands them by packet type to the serve methods. Incoming bytes gather in
 * `m_in`, where `readPacket` cuts packets off the front; answers leave through `sendMessage`, or
 * through `out` followed by `finish`. Both directions share `m_encrypted` and `m_packetSize`,
 * which change at fixed points of the login. `m_dropped` marks a session that must end.
 */
#include "tests/sql/tds/server/serverconnection.h"

#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"
#include "sql/tds/error.h"
#include "tests/sql/tds/kerberos/kerberosacceptor.h"
#include "tests/sql/tds/server/serverwire.h"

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

using detail::ByteReader;

QByteArray doneToken(quint16 status, quint64 count, quint8 token)
{
    // A fixed 13 bytes: token, 2 of status, 2 of current command, 8 of row count. There is no
    // length field, so a client relies on exactly this layout to find the next token.
    return QByteArray(1, char(token)) + le(status, 2) + le(0xC1, 2) + le(count, 8);
}

// For binary values: each length prefix is one byte counting bytes, so a value can hold at most
// 255. `envText` is the counterpart for values sent as text.
QByteArray envChange(quint8 type, const QByteArray &newValue, const QByteArray &oldValue)
{
    const QByteArray body = QByteArray(1, char(type)) + QByteArray(1, char(newValue.size())) + newValue
                            + QByteArray(1, char(oldValue.size())) + oldValue;
    return QByteArray(1, char(0xE3)) + le(quint64(body.size()), 2) + body;
}

QByteArray envText(quint8 type, const QString &newValue, const QString &oldValue)
{
    const QByteArray body = QByteArray(1, char(type)) + bVarchar(newValue) + bVarchar(oldValue);
    return QByteArray(1, char(0xE3)) + le(quint64(body.size()), 2) + body;
}

// An error (0xAA) and an informational message (0xAB) share one body. The state goes on the wire
// before the severity, the reverse of the parameter order.
QByteArray messageToken(bool error, qint32 number, int severity, int state, const QString &text, int line)
{
    const QByteArray body = le(quint32(number), 4) + QByteArray(1, char(state)) + QByteArray(1, char(severity))
                            + usVarchar(text) + bVarchar(QStringLiteral("VINTRELLTEST")) + bVarchar(QString())
                            + le(quint32(line), 4);
    return QByteArray(1, char(error ? 0xAA : 0xAB)) + le(quint64(body.size()), 2) + body;
}

// A missing key, a value that is not a string and a `j` that is not an object all give the
// fallback, so callers need not check the fixture's shape first.
QString jsonText(const json &j, const char *key, const QString &fallback)
{
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
        return fallback;
    return QString::fromStdString(j[key].get<std::string>());
}

// The packet types a client sends: batch, RPC, attention, bulk load, federated token,
// transaction manager, login, SSPI, PRELOGIN.
static bool knownClientType(quint8 type)
{
    switch (type) {
    case 0x01: case 0x03: case 0x06: case 0x07: case 0x08: case 0x0E: case 0x10: case 0x11: case 0x12:
        return true;
    default:
        return false;
    }
}

// Makes `m_in` hold at least `bytes` bytes in total, counting what is already there. Once
// `m_encrypted` is set the bytes come through the TLS session, so `m_in` then holds plain text.
bool ServerConnection::fill(qsizetype bytes, int timeoutMs)
{
    return readAtLeast(m_fd, m_encrypted ? m_tls.get() : nullptr, m_in, bytes, timeoutMs);
}

// Takes one packet off the front of `m_in` and leaves any bytes beyond it for the next call. The
// timeout covers the wait for the 8-byte header; once that is in, the body is awaited with the
// default timeout.
bool ServerConnection::readPacket(Packet &p, int timeoutMs)
{
    if (!fill(8, timeoutMs))
        return false;
    const quint8 type = quint8(m_in[0]);
    // The length is big-endian and includes the header: bytes 0x10 0x00 mean 4096, which is 4088
    // of payload.
    const quint16 length = quint16((quint8(m_in[2]) << 8) | quint8(m_in[3]));
    // Like SQL Server, a packet that breaks the framing ends the session: nothing after it can
    // be trusted to start where its header says.
    if (!knownClientType(type))
        return refuseFraming(QStringLiteral("a packet of the unknown type %1").arg(type));
    // Checked before the body is read, because `length - 8` below would go negative for a shorter
    // packet.
    if (length < 8)
        return refuseFraming(QStringLiteral("a packet Length of %1, shorter than its header").arg(length));
    if (length > m_packetSize)
        return refuseFraming(QStringLiteral("a packet of %1 bytes, longer than the negotiated %2").arg(length).arg(m_packetSize));
    // Packets of two messages may not interleave; even an attention is refused while another
    // message is unfinished.
    if (m_messageType != 0 && type != m_messageType)
        return refuseFraming(QStringLiteral("a packet of type %1 inside a message of type %2").arg(type).arg(m_messageType));
    // Asks for the full length, not the length less 8, since the header is still at the front of
    // `m_in`.
    if (!fill(length))
        return false;
    // Must come before the packet is removed from `m_in`, as the header is parsed from there.
    if (m_server.m_keepHeaders)
        m_server.keepHeader(detail::parseHeader(m_in.constData()));
    p.type = type;
    p.status = quint8(m_in[1]);
    p.payload = m_in.mid(8, length - 8);
    m_in.remove(0, length);
    // Status bit 0x01 marks the last packet of a message. Without it the type is remembered, so
    // that the next packet can be held to it.
    if (!(p.status & 0x01)) {
        m_messageType = type;
        return true;
    }
    m_messageType = 0;
    // What follows the end of a message must start another packet; anything else means the
    // Length of this one disagreed with the bytes that were sent.
    if (!m_in.isEmpty() && !knownClientType(quint8(m_in[0])))
        return refuseFraming(QStringLiteral("%1 bytes after the end of a message").arg(m_in.size()));
    return true;
}

// Sends the error and a DONE with the error bit as one complete message. `doneKind` lets a caller
// end with another token of the DONE family.
void ServerConnection::refuseRequest(int number, const QString &message, quint8 doneKind)
{
    m_server.record({QStringLiteral("refused"), message, QString::number(number), 0, m_encrypted});
    sendMessage(0x04, messageToken(true, number, 16, 1, message) + doneToken(DoneError, 0, doneKind));
}

// Returns false so that `readPacket` can pass the result straight on; `m_dropped` tells the
// request loop to stop as well.
bool ServerConnection::refuseFraming(const QString &why)
{
    // Said on the log too: the client only sees its connection lost.
    qWarning("The TDS test server ended a session: %s.", qPrintable(why));
    m_server.record({QStringLiteral("refused"), why, QString(), 0, m_encrypted});
    m_dropped = true;
    return false;
}

// Joins the payloads of packets until one has the end bit. On false the payload may hold part of a
// message and must not be used.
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
        // The session turns plain bytes into TLS records, and it is those records, with a size of
        // their own, that go to the socket.
        m_tls->write(bytes);
        wire = m_tls->takeOutput();
    }
    qsizetype pos = 0;
    while (pos < wire.size()) {
        // `send` may take just part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return, where a SIGPIPE would end the whole test
        // process.
        const ssize_t n = ::send(m_fd, wire.constData() + pos, size_t(wire.size() - pos), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        pos += n;
    }
    return true;
}

bool ServerConnection::sendPacket(quint8 type, bool last, const char *data, qsizetype size)
{
    // The size must leave room for the 8-byte header within 16 bits; the callers keep to this by
    // cutting at `m_packetSize - 8`.
    const quint16 len = quint16(size + 8);
    QByteArray packet;
    packet.reserve(len);
    packet.append(char(type));
    packet.append(char(last ? 1 : 0));
    packet.append(char(len >> 8));
    packet.append(char(len & 0xff));
    packet.append(QByteArray("\x00\x33", 2)); // spid
    // Numbered consecutively within a message (wrapping at 256), from 1 for each message.
    packet.append(char(m_packetId++));
    packet.append('\0');
    packet.append(data, size);
    if (last)
        m_packetId = 1;
    return sendRaw(packet);
}

// Splits the payload into packets and marks the last one. At a packet size of 4096, 5000 bytes go
// out as 4088 and 912. The loop tests at its end so that an empty payload still sends one closing
// packet. A failed send shows in `m_dropped`, not in a return value.
void ServerConnection::sendMessage(quint8 type, const QByteArray &payload)
{
    const qsizetype chunk = qsizetype(m_packetSize) - 8;
    qsizetype pos = 0;
    do {
        const qsizetype n = qMin(chunk, payload.size() - pos);
        if (!sendPacket(type, pos + n >= payload.size(), payload.constData() + pos, n))
            m_dropped = true;
        pos += n;
    } while (pos < payload.size());
}

void ServerConnection::out(const QByteArray &bytes)
{
    m_pending.append(bytes);
    const qsizetype chunk = qsizetype(m_packetSize) - 8;
    // Strictly greater: a remainder of exactly one chunk stays pending, because it may be the end
    // of the message and only `finish` sets the end bit.
    while (m_pending.size() > chunk) {
        if (!sendPacket(0x04, false, m_pending.constData(), chunk))
            m_dropped = true;
        m_pending.remove(0, chunk);
    }
}

// Must follow the last `out` of a response. Until it runs the client sees an unfinished message,
// and the packet numbering does not return to 1.
void ServerConnection::finish()
{
    // The rest is at most one packet: the last of the message `out` began.
    if (!sendPacket(0x04, true, m_pending.constData(), m_pending.size()))
        m_dropped = true;
    m_pending.clear();
}

bool ServerConnection::attentionWaiting(int timeoutMs)
{
    Packet p;
    // Polls just when no full header is buffered: bytes already moved into `m_in` would not make
    // the socket readable again.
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

// Serves the connection until the login fails or ends it, a read fails or `m_dropped` is set, then
// shuts the socket down in both directions. A refused request does not end the loop.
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
                // Gets just the first packet; the remaining ones of the load are still to be read
                // when this call begins.
                serveBulk(std::move(first));
                if (m_dropped)
                    break;
                continue;
            }
            const quint8 type = first.type;
            QByteArray payload = std::move(first.payload);
            quint8 status = first.status;
            bool whole = true;
            // Gathers the rest of the message here, not through `readMessage`, since the first
            // packet had to be read to tell a bulk load from other requests.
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
            // The ignore bit counts in the message's last packet, so it is tested after the whole
            // message has been read off the connection.
            if (status & 0x02) { // the client cancelled this message: no answer
                m_server.record({QStringLiteral("ignored"), QString(), QString(), 0, m_encrypted});
                continue;
            }
            // Handled before the headers are parsed, because an attention carries none. The client
            // waits for a DONE with the attention bit before it goes on.
            if (type == 0x06) {
                m_server.record({QStringLiteral("attention"), QString(), QString(), 0, m_encrypted});
                sendMessage(0x04, doneToken(DoneAttn));
                continue;
            }
            ByteReader r(payload);
            quint64 descriptor = 0;
            try {
                const quint32 headersLength = r.u32();
                // 22 is the size of the block with one transaction header: total length 4, header
                // length 4, type 2, descriptor 8, request count 4. The descriptor is taken if the
                // first header has type 2; otherwise it stays 0.
                if (headersLength >= 22) {
                    r.u32();
                    if (r.u16() == 2)
                        descriptor = r.u64();
                }
                // The total counts its own 4 bytes, so less than 4 is malformed, and more than the
                // payload would put the body outside it.
                if (headersLength < 4 || headersLength > quint32(payload.size()))
                    throw detail::MalformedData("headers outside the message");
                // Moves the reader past all headers, whatever their types. With 22 bytes of
                // headers in a 100-byte batch, 78 bytes remain, which are 39 UTF-16 units of text.
                r = ByteReader(payload.constData() + headersLength, payload.size() - headersLength);
            } catch (...) {
                refuseRequest(4002, QStringLiteral("The incoming tabular data stream (TDS) protocol stream is incorrect."));
                continue;
            }
            if (type == 0x01) {
                serveBatch(r.utf16(r.remaining() / 2), descriptor);
            } else if (type == 0x03) {
                // Unlike the batch, this request is passed with its headers still in front, as is
                // the transaction request below, so those methods start at the headers themselves.
                serveRpc(payload);
            } else if (type == 0x0E) {
                serveTransaction(payload);
            } else {
                refuseRequest(4002, QStringLiteral("The incoming tabular data stream (TDS) protocol stream is incorrect: "
                                                   "a message of type %1 after the login.").arg(type));
            }
            if (m_dropped)
                break;
        }
    }
    ::shutdown(m_fd, SHUT_RDWR);
}

// Returns true when the client is signed in and requests may follow. False means the session ends,
// which covers failures but also planned endings: a fixture without encryption and a routing
// answer.
bool ServerConnection::login()
{
    // Holding the shared pointer keeps the fixture alive for the whole login; the reference below
    // depends on it.
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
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
            // Each entry is a token byte with a big-endian offset and length, and 0xFF ends the
            // table. Offsets count from the start of the payload, so the value is read there
            // without moving the reader.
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
    // Makes the answer say that encryption is not supported; the session then ends right after
    // that answer.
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
    // Each table entry takes 5 bytes and the terminator 1, so five options put the data at 26. The
    // first value has 6 bytes and starts at 26, the second starts at 32. An empty value still gets
    // an entry, with length 0.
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
    if (noEncryption)
        return false;

    // TLS inside PRELOGIN packets.
    try {
        m_tls = detail::TlsSession::server({m_server.m_settings.certificatePem, m_server.m_settings.privateKeyPem});
        for (;;) {
            Packet p;
            if (!readPacket(p))
                return false;
            // The payload of each packet is a piece of the TLS stream; a handshake record may be
            // spread over several packets, so `handshake` is tried after each one.
            m_tls->feed(p.payload.constData(), p.payload.size());
            const auto step = m_tls->handshake();
            const QByteArray outBytes = m_tls->takeOutput();
            // Sent before the test for completion, because the final step can itself produce bytes
            // that the client needs to finish its side.
            if (!outBytes.isEmpty())
                sendMessage(0x12, outBytes);
            if (step == detail::TlsSession::Step::Done)
                break;
        }
    } catch (const std::exception &) {
        return false;
    }
    // Set only now: the handshake travels inside plain packets, whereas from here on whole
    // packets, headers included, travel inside TLS.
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
        // Bit 0x80 of the second option byte asks for integrated security, in which case the SSPI
        // data stands in for user name and password.
        integrated = (r.u8() & 0x80) != 0;
        r.skip(2); // type flags, option flags 3
        r.skip(8); // time zone, LCID
        // Reads one offset and length pair and fetches its text from elsewhere in the message. The
        // length counts UTF-16 units, hence the doubling. Offsets count from the start of the
        // payload.
        auto field = [&](bool scrambled = false) {
            const quint16 offset = r.u16();
            const quint16 chars = r.u16();
            if (qsizetype(offset) + chars * 2 > payload.size())
                throw std::runtime_error("login field outside the message");
            QByteArray bytes = payload.mid(offset, chars * 2);
            if (scrambled)
                for (auto &c : bytes) {
                    // Undoes the password scrambling: XOR first, then swap the two halves of the
                    // byte. 0xB3 becomes 0x16 and then 0x61, the letter a. The reverse order would
                    // give a different byte.
                    const quint8 b = quint8(c) ^ 0xA5;
                    c = char(quint8((b << 4) | (b >> 4)));
                }
            // The string may start uninitialized because the range check above ensures that
            // `bytes` holds exactly `chars * 2` bytes, which fill it completely.
            QString s(chars, Qt::Uninitialized);
            std::memcpy(s.data(), bytes.constData(), size_t(bytes.size()));
            return s;
        };
        // Fields are read by position: a call whose result is dropped still moves the reader over
        // 4 bytes, so none may be removed or reordered.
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
        // A 16-bit length of 0xFFFF says that the real size is in the 32-bit field, which is how
        // larger security tokens fit.
        const qsizetype sspiSize = sspiLength == 0xFFFF ? qsizetype(sspiLongLength) : sspiLength;
        if (sspiOffset + sspiSize > payload.size())
            throw std::runtime_error("SSPI data outside the message");
        sspi = payload.mid(sspiOffset, sspiSize);
        // Two steps lead to the features: the extension field points at 4 bytes, and these hold
        // the offset of the feature list. Each feature is an id, a 32-bit length and its data, up
        // to the 0xFF end mark.
        if (extLength == 4 && extOffset + 4 <= payload.size()) {
            ByteReader e(payload.constData() + extOffset, 4);
            const quint32 featureAt = e.u32();
            ByteReader f(payload.constData() + featureAt, payload.size() - qsizetype(featureAt));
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
    m_server.record({QStringLiteral("login"), user, database + QLatin1Char('|') + app + QLatin1Char('|') + server, 0, m_encrypted});

    // Answers with the login error and returns false, so that a caller can refuse and leave
    // `login` in one statement.
    auto refuse = [&](const QString &who) {
        sendMessage(0x04, messageToken(true, 18456, 14, 1, QStringLiteral("Login failed for user '%1'.").arg(who))
                              + doneToken(DoneError));
        return false;
    };
    // The key's presence is enough; its value is not read here. It is tested before any token
    // exchange, so such a login is refused at once.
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
        // Offsets count from the start of `body`: a 4-byte count and two 9-byte entries put the
        // texts at 22. The default authority has 40 characters, so 80 bytes, and the second text
        // then starts at 102.
        const quint32 dataStart = 4 + 2 * 9;
        QByteArray body = le(2, 4);
        body += QByteArray(1, '\x01') + le(quint64(stsBytes.size()), 4) + le(dataStart, 4);
        body += QByteArray(1, '\x02') + le(quint64(spnBytes.size()), 4) + le(dataStart + quint32(stsBytes.size()), 4);
        body += stsBytes + spnBytes;
        // This token carries a 4-byte length, where the others built here use 2 bytes.
        sendMessage(0x04, QByteArray(1, char(0xEE)) + le(quint64(body.size()), 4) + body);
        if (!readMessage(type, payload) || type != 0x08)
            return false;
        QString token;
        try {
            ByteReader r(payload);
            // Skips the total length; the token's own length follows in bytes and is halved to get
            // UTF-16 units.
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
        // An empty user name or password in the settings is not compared, so a test can leave
        // either one open.
        const auto &s = m_server.m_settings;
        if ((!s.userName.isEmpty() && user != s.userName) || (!s.password.isEmpty() && password != s.password))
            return refuse(user);
    }

    // Gathers the tokens of the final answer, which go out together as one message ending in a
    // DONE.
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
        // Built by hand because routing uses 2-byte lengths, while `envChange` writes 1-byte ones.
        // The closing zero is the length of the empty old value.
        const QByteArray body = QByteArray(1, char(20)) + le(quint64(value.size()), 2) + value + le(0, 2);
        response += QByteArray(1, char(0xE3)) + le(quint64(body.size()), 2) + body;
        response += doneToken(0);
        sendMessage(0x04, response);
        // The client is expected to connect again to the host and port it was given, so this
        // session ends even though the login was acknowledged.
        return false;
    }
    const QString db = database.isEmpty() ? QStringLiteral("master") : database;
    // A request for 100 becomes 512 and one for 40000 becomes 32767. A packet size in the fixture
    // replaces the result as it stands.
    quint32 packetSize = qBound<quint32>(512, requestedPacketSize, 32767);
    if (fixture.contains("packetSize"))
        packetSize = fixture["packetSize"].get<quint32>();
    response += envText(1, db, QStringLiteral("master"));
    // The collation is 5 raw bytes, not text, hence `envChange`, unlike the changes sent around
    // it.
    response += envChange(7, le(0x00D00409, 4) + QByteArray(1, char(0x34)), QByteArray());
    response += messageToken(false, 5701, 0, 2, QStringLiteral("Changed database context to '%1'.").arg(db));
    // Sizes travel as decimal text. `m_packetSize` still holds the old one here.
    response += envText(4, QString::number(packetSize), QString::number(m_packetSize));
    if (fedAuthFeature)
        response += QByteArray(1, char(0xAE)) + QByteArray(1, '\x02') + le(0, 4) + QByteArray(1, char(0xFF));
    response += doneToken(0);
    sendMessage(0x04, response);
    // Changed only after the answer has gone out, because the client learns the new size from that
    // answer. From now on it sets how messages are cut and the longest packet `readPacket`
    // accepts.
    m_packetSize = packetSize;
    return true;
}

// Runs the security exchange and records its outcome. `token` is a copy, as each round overwrites
// it with the client's next one. `lastAnswer` is set only on success.
bool ServerConnection::acceptIntegrated(QByteArray token, QByteArray &lastAnswer)
{
    const QString keytab = m_server.m_settings.keytabPath;
    // The reason that holds when no keytab is configured; the cases below replace it. It goes to
    // the server's record, while the client just gets the general login error.
    QString refusal = QStringLiteral("this server takes no Windows sign-in");
    if (!keytab.isEmpty() && token.isEmpty())
        refusal = QStringLiteral("the login carried no security token");
    if (!keytab.isEmpty() && !token.isEmpty()) {
        try {
            testing::KerberosAcceptor acceptor(keytab);
            // The limit keeps an exchange that does not complete from looping without end.
            for (int round = 0; round < 8; ++round) {
                const QByteArray reply = acceptor.step(token);
                if (acceptor.isComplete()) {
                    // Not sent here: `login` puts it in front of LOGINACK in the final answer.
                    lastAnswer = reply;
                    m_server.record({QStringLiteral("sspi"), acceptor.clientPrincipal(),
                                     acceptor.servicePrincipal(), 0, m_encrypted});
                    return true;
                }
                // Another round: the answer goes alone and the client's next token comes back
                // as an SSPI message.
                sendMessage(0x04, QByteArray(1, char(0xED)) + le(quint64(reply.size()), 2) + reply);
                quint8 type = 0;
                // A lost connection or a message of another type gives up without an "sspi"
                // record; the refusal below is for exchanges that ran their course or threw.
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

} // namespace vintrell::tds::testserver
