/*
 * Asks the server for its default backup folder, builds a file path in it and has the server
 * itself write the database there, so the path names a place on the server's side, not the
 * client's. BackUpAsync drives the work: FileName feeds PathIn, and the resulting path travels as
 * a parameter beside the text from Statement. CanBackUp is a separate test that BackUpAsync does
 * not make, so it has to be asked beforehand.
 */
#include "sql/sqlbackup.h"

#include "sql/sqlerrors.h"
#include "sql/tablescript.h"

namespace vintrell::sql {

bool SqlBackup::CanBackUp(const SqlTarget &target, const std::optional<ServerInfo> &server)
{
    if (server) {
        const qint32 edition = server->EngineEdition();
        return edition >= 1 && edition <= 4;
    }
    return !IsAzureSqlServer(target.Server());
}

QString SqlBackup::FileName(const QString &database, const core::DateTimeOffset &moment)
{
    QString name;
    name.reserve(database.size());
    // By code point, so a letter outside the basic plane stays whole; a lone surrogate is no
    // letter and becomes "_".
    for (qsizetype i = 0; i < database.size(); ++i) {
        char32_t code = database.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < database.size() && database.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(database.at(i), database.at(i + 1));
            units = 2;
        }
        if (QChar::isLetter(code) || QChar::category(code) == QChar::Number_DecimalDigit || code == U'_'
            || code == U'-')
            name += database.mid(i, units);
        else
            name += QLatin1Char('_');
        // The loop adds one itself, so a pair at index 4 moves i to 5 here and to 6 for the next
        // pass. A pair that is not accepted therefore yields one "_", not two.
        i += units - 1;
    }
    return name + QLatin1Char('-') + moment.UtcDateTime().ToString(u"yyyyMMdd-HHmmss") + QStringLiteral(".bak");
}

QString SqlBackup::PathIn(const std::optional<QString> &folder, const QString &fileName)
{
    if (!folder || folder->trimmed().isEmpty())
        return fileName;
    if (folder->endsWith(QLatin1Char('\\')) || folder->endsWith(QLatin1Char('/')))
        return *folder + fileName;
    // "D:\Backup" is joined with "\" and "/var/backup" with "/"; a folder that contains neither
    // also gets "/".
    return *folder + (folder->contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/')) + fileName;
}

QString SqlBackup::Statement(const QString &database)
{
    // BACKUP takes the file as a parameter, but the name is quoted into the text. COPY_ONLY leaves
    // the base of later differential backups alone; INIT overwrites backup sets already in the
    // file.
    return QStringLiteral("BACKUP DATABASE ") + TableScript::Quote(database)
           + QStringLiteral(" TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;");
}

QCoro::Task<QString> SqlBackup::BackUpAsync(tds::Connection *connection, QString database,
                                            core::DateTimeOffset moment, core::CancellationToken cancel)
{
    const tds::SqlValue folderValue = co_await connection->ExecuteScalarAsync(
        tds::SqlCommand(QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));")),
        cancel);
    std::optional<QString> folder;
    // A NULL answer holds no QString, so folder stays empty and the path is the bare file name,
    // which the server resolves against its default folder.
    if (const auto *text = std::get_if<QString>(&folderValue))
        folder = *text;
    const bool hasFolder = folder && !folder->trimmed().isEmpty();

    const QString path = PathIn(folder, FileName(database, moment));
    tds::SqlParameter file;
    file.name = QStringLiteral("@file");
    file.type = tds::SqlType::NVarChar;
    file.size = 4000;
    file.value = path;
    QList<tds::SqlParameter> parameters;
    parameters.append(file);
    // No time-out: a backup takes as long as it needs.
    tds::SqlCommand command(Statement(database), std::move(parameters), 0);
    co_await connection->ExecuteNonQueryAsync(std::move(command), cancel);
    co_return hasFolder ? path : path + QStringLiteral(", in the server's default backup folder");
}

} // namespace vintrell::sql
