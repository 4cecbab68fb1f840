#pragma once

// A TDS client made of raw packets, for tests of the test server: it signs in over TLS like any
// client, then sends exactly the bytes a test crafts (wrong Lengths, messages our own client
// never sends) and reads each response with its packet headers.

#include "sql/tds/detail/login7.h"
#include "sql/tds/detail/packet.h"
#include "sql/tds/detail/prelogin.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/tokenstream.h"
#include "tests/sql/tds/server/serverwire.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace vintrell::tds::testing {

/// One response message: its packet headers and the tokens of its payload.
struct RawResponse
{
    std::vector<detail::PacketHeader> packets;
    QByteArray payload;
    std::vector<detail::DoneToken> dones;   // in order, DONE, DONEPROC and DONEINPROC
    std::vector<ServerMessage> errors;
    std::vector<QStringList> rows;          // every row of every result set, as text
    std::vector<QStringList> columnNames;   // one list per COLMETADATA
    std::vector<quint8> tokens;             // the token bytes of the response, in order
    std::vector<qint32> returnStatuses;
    std::vector<detail::ReturnValueToken> returnValues;
};

class RawClient
{
public:
    /// Connects to `server` and signs in with its SQL login; throws when that fails.
    explicit RawClient(const ServerUnderTest &server, quint32 packetSize = 4096)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(server.server->port());
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect to the test server");
        sendRaw(detail::packetize(detail::PacketType::PreLogin,
                                  detail::encodePreLogin({{detail::PreLoginVersion, QByteArray(6, '\0')},
                                                          {detail::PreLoginEncryption, QByteArray(1, '\x01')}}),
                                  4096));
        if (!readResponse())
            throw std::runtime_error("no PRELOGIN answer");
        m_tls = detail::TlsSession::client({QStringLiteral("localhost"), false, certificates().caPem});
        for (;;) {
            const auto step = m_tls->handshake();
            const QByteArray hello = m_tls->takeOutput();
            if (!hello.isEmpty())
                sendRaw(detail::packetize(detail::PacketType::PreLogin, hello, 4096));
            if (step == detail::TlsSession::Step::Done)
                break;
            const auto answer = readResponse();
            if (!answer)
                throw std::runtime_error("the TLS handshake broke off");
            m_tls->feed(answer->payload.constData(), answer->payload.size());
        }
        m_encrypted = true;
        m_tokens = true;
        detail::Login7Fields login;
        login.packetSize = packetSize;
        login.userName = server.user;
        const QByteArray password = testserver::utf16(server.password); // the login holds a view of it
        login.passwordUtf16 = password;
        login.database = QStringLiteral("Sales");
        login.appName = QStringLiteral("raw");
        sendMessage(detail::PacketType::Login7, detail::encodeLogin7(login));
        const auto ack = readResponse();
        if (!ack || !ack->errors.empty())
            throw std::runtime_error("the login was refused");
        m_packetSize = packetSize;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    quint32 packetSize() const { return m_packetSize; }

    /// Sends `bytes` as they are (encrypted once the login began).
    bool sendRaw(const QByteArray &bytes)
    {
        QByteArray wire = bytes;
        if (m_encrypted) {
            m_tls->write(bytes);
            wire = m_tls->takeOutput();
        }
        for (qsizetype pos = 0; pos < wire.size();) {
            const ssize_t n = ::send(m_fd, wire.constData() + pos, size_t(wire.size() - pos), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            pos += n;
        }
        return true;
    }
    /// One packet with the given header fields; `length` replaces the true Length when set.
    static QByteArray packet(quint8 type, quint8 status, const QByteArray &payload, std::optional<quint16> length = {},
                             quint8 id = 1)
    {
        const quint16 len = length.value_or(quint16(payload.size() + 8));
        const char header[8] = {char(type), char(status), char(len >> 8), char(len & 0xff), 0, 0, char(id), 0};
        return QByteArray(header, 8) + payload;
    }
    /// A message split into packets of the negotiated size.
    bool sendMessage(detail::PacketType type, const QByteArray &payload)
    {
        return sendRaw(detail::packetize(type, payload, m_packetSize));
    }
    /// The ALL_HEADERS of a request outside a transaction.
    static QByteArray headers(quint64 descriptor = 0)
    {
        return testserver::le(22, 4) + testserver::le(18, 4) + testserver::le(2, 2) + testserver::le(descriptor, 8)
               + testserver::le(1, 4);
    }
    bool sendBatch(const QString &text)
    {
        return sendMessage(detail::PacketType::SqlBatch, headers() + testserver::utf16(text));
    }

    /// The next response message, or nothing when the server closed the connection (or sent
    /// nothing within `timeoutMs`).
    std::optional<RawResponse> readResponse(int timeoutMs = 10000)
    {
        RawResponse response;
        for (;;) {
            if (!fill(8, timeoutMs))
                return std::nullopt;
            const detail::PacketHeader h = detail::parseHeader(m_in.constData());
            if (h.length < 8 || !fill(h.length, timeoutMs))
                return std::nullopt;
            response.packets.push_back(h);
            response.payload.append(m_in.constData() + 8, h.length - 8);
            m_in.remove(0, h.length);
            if (h.status & detail::StatusEndOfMessage)
                break;
        }
        if (m_tokens)
            decode(response);
        return response;
    }

private:
    bool fill(qsizetype bytes, int timeoutMs)
    {
        return testserver::readAtLeast(m_fd, m_encrypted ? m_tls.get() : nullptr, m_in, bytes, timeoutMs);
    }

    static void decode(RawResponse &response)
    {
        detail::Transport unused;
        detail::TokenStream stream(unused);
        stream.feed(response.payload, true);
        detail::ByteReader tokenBytes(response.payload);
        for (;;) {
            detail::Token t;
            if (!stream.tryNext(t) || std::holds_alternative<detail::EndOfMessage>(t))
                return;
            if (auto *done = std::get_if<detail::DoneToken>(&t)) {
                response.dones.push_back(*done);
                response.tokens.push_back(done->token);
            } else if (auto *message = std::get_if<detail::MessageToken>(&t)) {
                if (message->isError)
                    response.errors.push_back(message->message);
                response.tokens.push_back(message->isError ? detail::TokenError : detail::TokenInfo);
            } else if (auto *columns = std::get_if<detail::ColumnList>(&t)) {
                QStringList names;
                for (const detail::ColumnMeta &c : **columns)
                    names << c.name;
                response.columnNames.push_back(names);
                response.tokens.push_back(detail::TokenColMetadata);
            } else if (std::holds_alternative<detail::RowToken>(t)) {
                QStringList row;
                for (const SqlValue &v : stream.row())
                    row << toText(v);
                response.rows.push_back(row);
                response.tokens.push_back(detail::TokenRow);
            } else if (auto *status = std::get_if<detail::ReturnStatusToken>(&t)) {
                response.returnStatuses.push_back(status->value);
                response.tokens.push_back(detail::TokenReturnStatus);
            } else if (auto *value = std::get_if<detail::ReturnValueToken>(&t)) {
                response.returnValues.push_back(*value);
                response.tokens.push_back(detail::TokenReturnValue);
            } else if (std::holds_alternative<detail::EnvChangeToken>(t)) {
                response.tokens.push_back(detail::TokenEnvChange);
            }
        }
    }

    int m_fd = -1;
    std::unique_ptr<detail::TlsSession> m_tls;
    bool m_encrypted = false;
    bool m_tokens = false; // PRELOGIN and TLS answers carry no tokens
    QByteArray m_in;
    quint32 m_packetSize = 4096;
};

} // namespace vintrell::tds::testing
