#include "sql/sqlerrors.h"

#include "core/error.h"
#include "sql/tds/error.h"

namespace vintrell::sql {

bool IsAzureSqlServer(const QString &server)
{
    return server.trimmed().endsWith(QStringView(AzureSqlServerSuffix), Qt::CaseInsensitive);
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
