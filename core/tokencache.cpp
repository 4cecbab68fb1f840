/*
 * Keeps the sign-in's tokens as one JSON text under a single name in the secret store. No copy is
 * held in memory: both lookups load and parse the entry again, and Store loads it, changes it and
 * writes the whole text back. TokenCacheData does the work on the JSON itself, while the code here
 * converts strings, builds the scope key that storing and lookup share, and judges expiry.
 */
#include "core/tokencache.h"

#include "core/authenticationerrors.h"
#include "core/detail/tokencachedata.h"
#include "core/diagnosticlog.h"

namespace vintrell::core {

namespace {

using detail::TokenCacheData;
using Json = TokenCacheData::Json;

// A damaged cache counts as an empty one: the next sign-in or token answer writes a sound one.
Json load(ISecretStore &store, const QString &name)
{
    const std::optional<QString> text = store.Get(name);
    std::optional<Json> cache = TokenCacheData::Parse(text ? std::optional<std::string>(text->toStdString())
                                                           : std::nullopt);
    // A missing entry reaches Parse as no text at all, which is not the same as an empty text.
    // Only a parse without a result is logged as damage.
    if (cache)
        return std::move(*cache);
    DiagnosticLog::Write(QStringLiteral("SignIn"),
                         QStringLiteral("The sign-in's token cache is damaged, so it is read as empty."));
    return Json::object();
}

// Sorting makes the order of the scopes irrelevant: tenant "t" with the scopes "b" and "a" gives
// "t|a b", the same as with "a" and "b". The list is taken by value, so the caller's own order
// stays. Repeated scopes and differences in letter case still make another key.
std::string scopeKey(const QString &tenantId, QStringList scopes)
{
    scopes.sort();
    return (tenantId + QLatin1Char('|') + scopes.join(QLatin1Char(' '))).toStdString();
}

} // namespace

TokenCache::TokenCache(std::shared_ptr<ISecretStore> store, QString name)
    : m_store(std::move(store))
    , m_name(std::move(name))
{
}

std::optional<QString> TokenCache::RefreshToken(const QString &homeAccountId) const
{
    const auto refresh = TokenCacheData::RefreshToken(load(*m_store, m_name), homeAccountId.toStdString());
    if (!refresh)
        return std::nullopt;
    return QString::fromStdString(*refresh);
}

std::optional<AccessToken> TokenCache::FindAccessToken(const QString &homeAccountId, const QString &tenantId,
                                                       const QStringList &scopes) const
{
    const auto cached = TokenCacheData::AccessToken(load(*m_store, m_name), homeAccountId.toStdString(),
                                                    scopeKey(tenantId, scopes));
    if (!cached)
        return std::nullopt;
    const QDateTime expiresOn = QDateTime::fromSecsSinceEpoch(cached->expiresOn, Qt::UTC);
    // With 299 seconds left a token counts as none, with 301 it is returned.
    if (!expiresOn.isValid() || expiresOn < QDateTime::currentDateTimeUtc().addSecs(300))
        return std::nullopt;
    return AccessToken{QString::fromStdString(cached->token), expiresOn};
}

void TokenCache::Store(const QString &homeAccountId, const QString &refreshToken, const QString &tenantId,
                       const QStringList &scopes, const AccessToken &token)
{
    Json cache = load(*m_store, m_name);
    TokenCacheData::Store(cache, homeAccountId.toStdString(), refreshToken.toStdString(), scopeKey(tenantId, scopes),
                          {token.token.toStdString(), token.expiresOn.toSecsSinceEpoch()},
                          QDateTime::currentSecsSinceEpoch());
    try {
        m_store->Set(m_name, QString::fromStdString(cache.dump()));
    } catch (const std::exception &) {
        // The exception caught here travels along as the cause. The load above stands outside the
        // try, so a failure to read the store reaches the caller unchanged.
        throw TokenCachePersistenceException(
            QStringLiteral("The sign-in's token cache could not be stored in the system's secure store."),
            std::current_exception());
    }
}

bool TokenCache::Clear()
{
    return m_store->Remove(m_name);
}

} // namespace vintrell::core
