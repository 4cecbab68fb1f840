#pragma once

// The server side of Windows integrated sign-in for tests: accepts a client's security context
// with a service key from a keytab, as SQL Server does with its service account's keys.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <stdexcept>

namespace vintrell::tds::testing {

/// A refused or broken context on the server side; the message holds the GSSAPI status text.
class KerberosAcceptorError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One accepted context (one sign-in). Not copyable; releases everything on destruction.
class KerberosAcceptor
{
public:
    /// Takes the service keys from `keytabPath` (no process-wide setting is changed).
    explicit KerberosAcceptor(const QString &keytabPath);
    ~KerberosAcceptor();
    KerberosAcceptor(const KerberosAcceptor &) = delete;
    KerberosAcceptor &operator=(const KerberosAcceptor &) = delete;

    /// Takes the client's next token and returns the answer for it (empty when there is none).
    /// Throws `KerberosAcceptorError` when the context is refused.
    QByteArray step(const QByteArray &clientToken);

    bool isComplete() const noexcept { return m_complete; }
    /// The authenticated client, such as "alice@VINTRELL.TEST"; empty until complete.
    const QString &clientPrincipal() const noexcept { return m_clientPrincipal; }
    /// The service the client asked for, such as "MSSQLSvc/localhost:1433@VINTRELL.TEST".
    const QString &servicePrincipal() const noexcept { return m_servicePrincipal; }

private:
    void *m_credential = nullptr;
    void *m_context = nullptr;
    bool m_complete = false;
    QString m_clientPrincipal;
    QString m_servicePrincipal;
};

} // namespace vintrell::tds::testing
