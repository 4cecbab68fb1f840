/*
 * Checks a token resource and an authority, both given as URL text, before a token is requested
 * for them. refuseFedAuth parses each strictly and stops at the first that fails, testing the
 * resource before the authority. Both tests share one rule for scheme, port and user info and
 * differ in the list the host is compared with.
 */
#include "sql/tds/detail/fedauthpolicy.h"

#include "sql/tds/azuresqlsuffixes.h"

#include <QtCore/QUrl>

namespace vintrell::tds::detail {

namespace {
const char *const AllowedAuthorityHosts[] = {
    "login.microsoftonline.com", "login.windows.net", "login.microsoft.com", "sts.windows.net",
    "login.chinacloudapi.cn", "login.partner.microsoftonline.cn", "login.microsoftonline.us",
    "login.usgovcloudapi.net", "login.microsoftonline.de",
};

bool isHttpsOn443(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && url.userInfo().isEmpty() && (url.port() == -1 || url.port() == 443);
}

bool hostIn(const QUrl &url, const char *const *begin, const char *const *end)
{
    if (!isHttpsOn443(url))
        return false;
    const QString host = url.host().toLower();
    for (auto it = begin; it != end; ++it)
        if (host == QLatin1String(*it))
            return true;
    return false;
}

// The database resource of an Azure SQL cloud: a host of the Azure SQL suffixes without the dot.
bool isAzureSqlResourceHost(const QUrl &url)
{
    if (!isHttpsOn443(url))
        return false;
    const QString host = url.host().toLower();
    // mid(1) drops the leading dot, turning ".example.net" into "example.net"; the whole host must
    // then be equal, so "db.example.net" does not match.
    for (const char16_t *suffix : AzureSqlSuffixes)
        if (QStringView(host) == QStringView(suffix).mid(1))
            return true;
    return false;
}
} // namespace

QString refuseFedAuth(const QString &resource, const QString &authority)
{
    const QUrl res(resource, QUrl::StrictMode);
    QString path = res.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!isAzureSqlResourceHost(res) || !path.isEmpty()
        || res.hasQuery() || res.hasFragment())
        return QStringLiteral("The server asked for an access token for \"%1\", which is not an Azure SQL "
                              "database resource; no token was requested.")
            .arg(resource);
    const QUrl auth(authority, QUrl::StrictMode);
    if (!hostIn(auth, std::begin(AllowedAuthorityHosts), std::end(AllowedAuthorityHosts)))
        return QStringLiteral("The server named \"%1\" as the authority for its access token, which is not a "
                              "known Entra sign-in address; no token was requested.")
            .arg(authority);
    return QString();
}

} // namespace vintrell::tds::detail
