#include "sql/tds/detail/fedauthpolicy.h"

#include <QtCore/QUrl>

namespace vintrell::tds::detail {

namespace {
const char *const AllowedResourceHosts[] = {
    "database.windows.net",      // public cloud
    "database.chinacloudapi.cn", // operated by 21Vianet
    "database.usgovcloudapi.net", // US government
    "database.cloudapi.de",      // Germany (retired, still named by old servers)
};
const char *const AllowedAuthorityHosts[] = {
    "login.microsoftonline.com", "login.windows.net", "login.microsoft.com", "sts.windows.net",
    "login.chinacloudapi.cn", "login.partner.microsoftonline.cn", "login.microsoftonline.us",
    "login.usgovcloudapi.net", "login.microsoftonline.de",
};

bool hostIn(const QUrl &url, const char *const *begin, const char *const *end)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || !url.userInfo().isEmpty() || (url.port() != -1 && url.port() != 443))
        return false;
    const QString host = url.host().toLower();
    for (auto it = begin; it != end; ++it)
        if (host == QLatin1String(*it))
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
    if (!hostIn(res, std::begin(AllowedResourceHosts), std::end(AllowedResourceHosts)) || !path.isEmpty()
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
