#pragma once

#include "core/cancellation.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vintrell::tds {

/// A password held only in memory; its bytes are wiped when the last copy goes. It has no text
/// form, so it cannot end up in a log line or a message by accident. Copies share one buffer,
/// which is never handed out as an array of its own, so the wipe reaches the only copy.
class SecretText
{
public:
    SecretText() = default;
    explicit SecretText(const QString &text);
    bool isEmpty() const { return !m_utf16 || m_utf16->isEmpty(); }
    /// The UTF-16LE bytes, for the login message only; valid while this object lives.
    QByteArrayView utf16View() const { return m_utf16 ? QByteArrayView(*m_utf16) : QByteArrayView(); }

private:
    std::shared_ptr<const QByteArray> m_utf16;
};

/// A SQL login: user name and password.
struct SqlCredential
{
    QString userName;
    SecretText password;
};

/// An access token for the server, with its expiry.
struct AccessToken
{
    QString token;
    QDateTime expiresOn;
};

/// Asked for a token while signing in with Entra: the resource and the authority are the
/// server's (after they passed the client's allow-list).
using AccessTokenCallback =
    std::function<QCoro::Task<AccessToken>(QString resource, QString authority, core::CancellationToken)>;

/// A parsed data source: "host", "host,port", "tcp:host,port", "[v6]" or a bare IPv6 address,
/// each optionally with a named instance: "host\\instance" or "host\\instance,port" (a port given
/// wins over the instance name, as the instance then needs no look-up).
struct DataSource
{
    QString host;
    /// The named instance, empty for the default instance.
    QString instance;
    /// The TCP port; 0 when it is to be asked of the host's SQL Server Browser service.
    quint16 port = 1433;
    /// Throws `core::ArgumentError` naming "DataSource" when the text is not a data source.
    static DataSource Parse(const QString &text);
};

/// Typed connection settings; never built from a connection string.
struct ConnectionOptions
{
    QString dataSource;
    QString initialDatabase;
    QString applicationName = QStringLiteral("Vintrell");
    /// Accept any server certificate. The only way to skip validation.
    bool trustServerCertificate = false;
    bool integratedSecurity = false;
    /// Seconds for every step of opening, the token callback included.
    int connectTimeout = 15;
    /// Default command time-out in seconds; 0 means none.
    int commandTimeout = 30;
    /// Requested packet size; the server may change it.
    quint32 packetSize = 8000;
    std::optional<SqlCredential> credential;
    AccessTokenCallback accessTokenCallback;
    /// PEM certificates trusted in place of the system store (for tests and private CAs).
    QByteArray trustedCaPem;
    /// The host name the certificate must carry; the data source's host when empty.
    QString certificateHostName;
};

} // namespace vintrell::tds
