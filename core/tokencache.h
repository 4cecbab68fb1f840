#pragma once

#include "core/secretstore.h"
#include "core/tokencredential.h"

#include <memory>
#include <optional>

namespace vintrell::core {

/// The persistent token cache of the browser sign-in: refresh tokens and unexpired access
/// tokens per account, kept as one entry of the OS secret store (never in a file).
class TokenCache
{
public:
    TokenCache(std::shared_ptr<ISecretStore> store, QString name);

    /// The account's refresh token, or none.
    std::optional<QString> RefreshToken(const QString &homeAccountId) const;
    /// An access token of the account for the tenant and scopes that stays valid for at least
    /// five more minutes, or none.
    std::optional<AccessToken> FindAccessToken(const QString &homeAccountId, const QString &tenantId,
                                               const QStringList &scopes) const;
    /// Remembers what a token answer gave; throws `TokenCachePersistenceException` when the
    /// secret store cannot be written.
    void Store(const QString &homeAccountId, const QString &refreshToken, const QString &tenantId,
               const QStringList &scopes, const AccessToken &token);
    /// Forgets every account; true when there was something to forget.
    bool Clear();

private:
    std::shared_ptr<ISecretStore> m_store;
    QString m_name;
};

} // namespace vintrell::core
