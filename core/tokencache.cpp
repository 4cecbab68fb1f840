#include "core/tokencache.h"

#include "core/authenticationerrors.h"

#include <nlohmann/json.hpp>

namespace vintrell::core {

namespace {

using Json = nlohmann::ordered_json;

Json load(ISecretStore &store, const QString &name)
{
    const std::optional<QString> text = store.Get(name);
    if (!text)
        return Json::object();
    Json json = Json::parse(text->toStdString(), nullptr, false);
    return json.is_object() ? json : Json::object();
}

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
    const Json cache = load(*m_store, m_name);
    const auto account = cache.find(homeAccountId.toStdString());
    if (account == cache.end() || !account->is_object())
        return std::nullopt;
    const auto refresh = account->find("refreshToken");
    if (refresh == account->end() || !refresh->is_string())
        return std::nullopt;
    return QString::fromStdString(refresh->get<std::string>());
}

std::optional<AccessToken> TokenCache::FindAccessToken(const QString &homeAccountId, const QString &tenantId,
                                                       const QStringList &scopes) const
{
    const Json cache = load(*m_store, m_name);
    const auto account = cache.find(homeAccountId.toStdString());
    if (account == cache.end() || !account->is_object() || !account->contains("accessTokens"))
        return std::nullopt;
    const Json &tokens = (*account)["accessTokens"];
    const auto entry = tokens.find(scopeKey(tenantId, scopes));
    if (entry == tokens.end() || !entry->is_object() || !(*entry)["token"].is_string()
        || !(*entry)["expiresOn"].is_number_integer())
        return std::nullopt;
    const QDateTime expiresOn = QDateTime::fromSecsSinceEpoch((*entry)["expiresOn"].get<qint64>(), Qt::UTC);
    if (expiresOn < QDateTime::currentDateTimeUtc().addSecs(300))
        return std::nullopt;
    return AccessToken{QString::fromStdString((*entry)["token"].get<std::string>()), expiresOn};
}

void TokenCache::Store(const QString &homeAccountId, const QString &refreshToken, const QString &tenantId,
                       const QStringList &scopes, const AccessToken &token)
{
    Json cache = load(*m_store, m_name);
    Json &account = cache[homeAccountId.toStdString()];
    if (!account.is_object())
        account = Json::object();
    if (!refreshToken.isEmpty())
        account["refreshToken"] = refreshToken.toStdString();
    Json &tokens = account["accessTokens"];
    if (!tokens.is_object())
        tokens = Json::object();
    // Expired entries go, so the entry does not grow without end.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto it = tokens.begin(); it != tokens.end();) {
        if (!it->is_object() || !(*it)["expiresOn"].is_number_integer() || (*it)["expiresOn"].get<qint64>() < now)
            it = tokens.erase(it);
        else
            ++it;
    }
    tokens[scopeKey(tenantId, scopes)] = Json{{"token", token.token.toStdString()},
                                              {"expiresOn", token.expiresOn.toSecsSinceEpoch()}};
    try {
        m_store->Set(m_name, QString::fromStdString(cache.dump()));
    } catch (const std::exception &) {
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
