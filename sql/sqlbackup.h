#pragma once

#include "core/cancellation.h"
#include "core/datetimeoffset.h"
#include "sql/databaseschema.h"
#include "sql/sqltarget.h"
#include "sql/tds/connection.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace vintrell::sql {

/// Copy-only, checksummed full backups written by the server into its own default backup
/// folder.
class SqlBackup
{
public:
    /// Whether the server can write a backup to disk: with server information, exactly the
    /// engine editions 1 to 4; without, any server that is not under the Azure SQL suffix.
    static bool CanBackUp(const SqlTarget &target, const std::optional<ServerInfo> &server);

    /// Backs the database up on `connection` (open on its server, owned by the caller, which
    /// must outlive the call) and returns where the backup went. Server errors and cancellation
    /// pass through unchanged.
    static QCoro::Task<QString> BackUpAsync(tds::Connection *connection, QString database,
                                            core::DateTimeOffset moment, core::CancellationToken cancel);

    /// The database name with every character that is not a letter, a decimal digit, "_" or
    /// "-" made "_", then "-", the moment in UTC as "yyyyMMdd-HHmmss", then ".bak".
    static QString FileName(const QString &database, const core::DateTimeOffset &moment);
    /// The file name joined to the server's folder with the folder's own separator; the file
    /// name alone when there is no folder.
    static QString PathIn(const std::optional<QString> &folder, const QString &fileName);
    /// The backup statement; the path travels in the parameter "@file".
    static QString Statement(const QString &database);
};

} // namespace vintrell::sql
