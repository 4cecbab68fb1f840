#pragma once

#include <QtCore/QString>

#include <exception>

namespace vintrell::sql {

/// The public DNS suffix of Azure SQL Database servers, beginning with a dot.
inline constexpr auto AzureSqlServerSuffix = u".database.windows.net";

/// True when the server, trimmed, ends with the Azure SQL server suffix (ignoring case).
bool IsAzureSqlServer(const QString &server);

/// Explains failed connections.
class SqlErrors
{
public:
    /// True when the failure or one of its inner failures is a refused secure channel (the
    /// server's certificate or the handshake) or says "certificate" in any case; false for none.
    static bool IsCertificateProblem(std::exception_ptr failure);
    /// Whether the user may be offered to trust the server's certificate after this failure:
    /// a certificate problem on a server that is not an Azure SQL host, whose certificates are
    /// public and never need trusting.
    static bool MaySuggestTrust(const QString &server, std::exception_ptr failure);
};

} // namespace vintrell::sql
