#pragma once

#include "sql/tds/connectionoptions.h"
#include "sql/tds/detail/tokenstream.h"
#include "sql/tds/detail/transport.h"

#include <memory>

namespace vintrell::tds::detail {

/// What the server told us about itself at login.
struct LoginFacts
{
    QString programName;
    QString version; // "major.minor.build"
    quint32 tdsVersion = 0;
    QString database;
    /// The database's default collation (Latin1_General_CI_AS until the server names one).
    Collation collation{0x00D00409, 0};
};

/// One signed-in session: the transport, the token stream and the state every request needs
/// (transaction descriptor, packet size). Shared by the connection and its open reader.
class Session
{
public:
    Session() : m_stream(m_transport) {}

    Transport &transport() { return m_transport; }
    TokenStream &stream() { return m_stream; }

    /// Sends a request; a response still unread from an earlier request is drained first.
    QCoro::Task<void> sendAsync(PacketType type, QByteArray payload, WaitBudget *budget);
    /// Sends ATTENTION and reads until the server acknowledges it, throwing away what comes
    /// before. Closes the connection when the server does not answer within a few seconds.
    QCoro::Task<void> attentionAsync();
    /// Applies an ENVCHANGE that concerns the session (descriptor, packet size, database).
    void apply(const EnvChangeToken &change);

    bool broken() const { return m_broken || !m_transport.isOpen(); }
    void markBroken() { m_broken = true; m_transport.close(); }
    /// Set while a response is being read; the next request drains what is left of it.
    bool responsePending = false;
    quint64 transactionDescriptor = 0;
    /// True between a begin and the server's commit, rollback or end of the transaction.
    bool inTransaction = false;
    LoginFacts facts;

private:
    Transport m_transport;
    TokenStream m_stream;
    bool m_broken = false;
};

} // namespace vintrell::tds::detail
