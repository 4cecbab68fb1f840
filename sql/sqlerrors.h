#pragma once

#include "sql/tds/azuresqlsuffixes.h"

#include <QtCore/QString>

#include <exception>

namespace vintrell::sql {

/// The public DNS suffix of Azure SQL Database servers, beginning with a dot: the first of
/// `tds::AzureSqlSuffixes`, which lists the other clouds too.
inline constexpr auto AzureSqlServerSuffix = tds::AzureSqlSuffixes[0];

/// True when the server name, as a user types it, is on an Azure SQL endpoint: trimmed and
/// lower-cased per UTF-16 unit, without a "tcp:" prefix and anything from the first ",", it ends
/// with one of `tds::AzureSqlSuffixes`.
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
