/*
 * Recognises Azure SQL hosts by name and searches a failure and its inner failures for a
 * certificate or secure channel problem; MaySuggestTrust joins the two tests, so trust is
 * suggested only when the host is not Azure's and the failure is of that kind.
 */
#include "sql/sqlerrors.h"

#include "core/error.h"
#include "sql/tds/error.h"

namespace vintrell::sql {

bool IsAzureSqlServer(const QString &server)
{
    QString name = server.trimmed();
    // Lower-casing comes before the prefix and suffix tests because both respect case:
    // "TCP:Db1,1433" ends up as "db1".
    for (QChar &c : name)
        c = c.toLower();
    if (name.startsWith(QLatin1String("tcp:")))
        name.remove(0, 4);
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    if (comma >= 0)
        name.truncate(comma);
    for (const char16_t *suffix : tds::AzureSqlSuffixes)
        if (name.endsWith(QStringView(suffix)))
            return true;
    return false;
}

bool SqlErrors::IsCertificateProblem(std::exception_ptr failure)
{
    // Bounded, in case a chain ever points back at itself.
    for (int depth = 0; failure && depth < 64; ++depth) {
        try {
            std::rethrow_exception(failure);
        } catch (const tds::TdsError &error) {
            if (error.kind() == tds::TdsError::Kind::Tls)
                return true;
            if (error.message().contains(QLatin1String("certificate"), Qt::CaseInsensitive))
                return true;
            // The running handler keeps the caught exception alive, so failure can be overwritten
            // while error is still in use.
            failure = error.inner();
        } catch (const std::exception &error) {
            if (core::messageOf(error).contains(QLatin1String("certificate"), Qt::CaseInsensitive))
                return true;
            failure = core::innerOf(error);
        } catch (...) {
            return false;
        }
    }
    return false;
}

bool SqlErrors::MaySuggestTrust(const QString &server, std::exception_ptr failure)
{
    return !IsAzureSqlServer(server) && IsCertificateProblem(failure);
}

} // namespace vintrell::sql
