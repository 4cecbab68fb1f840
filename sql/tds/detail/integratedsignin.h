#pragma once

// Windows integrated sign-in as it travels inside a TDS login: the client's first SPNEGO token
// goes in the SSPI data of LOGIN7, every SSPI token (0xED) of the server is answered with an
// SSPI message (packet type 0x11) while the client has something to say, and the server's last
// token arrives next to LOGINACK.

#include "sql/tds/detail/gssapi.h"
#include "sql/tds/detail/transport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

namespace vintrell::tds::detail {

class IntegratedSignIn
{
public:
    /// Starts the sign-in to SQL Server on `host` and `port` (the service principal
    /// "MSSQLSvc/<host>:<port>") with the current user's Kerberos ticket. `libraryName` picks
    /// the GSSAPI library; empty means the usual one. Throws `GssApiError`.
    IntegratedSignIn(const QString &host, quint16 port, const QString &libraryName = QString());

    /// The SSPI data of the LOGIN7 message. Call once, before any server token.
    QByteArray loginData();

    /// Answers an SSPI token of the server: the payload of the SSPI message to send, or empty
    /// when the client has nothing more to send. Throws `GssApiError` when the token is refused.
    QByteArray answer(const QByteArray &serverToken);

    /// `loginData` and `answer` on a thread of their own: the Kerberos library may wait for the
    /// KDC with no way to stop it, so the caller's thread waits only within `budget` and throws
    /// `WaitInterrupted` when it runs out or is cancelled (the call then ends on its own).
    QCoro::Task<QByteArray> loginDataAsync(WaitBudget *budget);
    QCoro::Task<QByteArray> answerAsync(QByteArray serverToken, WaitBudget *budget);

    /// Called when LOGINACK arrives: throws `GssApiError` unless the server has proved its
    /// identity, so that a server that merely says "welcome" cannot take the session.
    void confirmLoggedIn() const;

    /// True once both sides are authenticated.
    bool isComplete() const noexcept { return m_context->isComplete(); }
    const QString &servicePrincipal() const noexcept { return m_context->servicePrincipal(); }

private:
    QCoro::Task<QByteArray> stepAsync(QByteArray serverToken, WaitBudget *budget);

    // Shared with a call still running on its own thread after the caller gave up on it.
    std::shared_ptr<GssClientContext> m_context;
    bool m_started = false;
};

} // namespace vintrell::tds::detail
