#pragma once

#include "core/cancellation.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

namespace vintrell::core {

/// An Entra access token: the bearer text and the moment it stops being valid (UTC).
struct AccessToken
{
    QString token;
    QDateTime expiresOn;
};

/// What a token is asked for: the scopes (for example "https://database.windows.net/.default")
/// and the tenant, which is null or empty for the account's home tenant.
struct TokenRequestContext
{
    QStringList scopes;
    QString tenantId;
    /// Extra claims a resource asked for (a JSON text), empty when none.
    QString claims;
};

/// A source of Entra access tokens. Implementations may be asked from several coroutines at
/// once; a request that is cancelled throws `OperationCancelled`.
class TokenCredential
{
public:
    virtual ~TokenCredential() = default;

    /// A token for the context; throws the credential's own failure when it cannot give one.
    virtual QCoro::Task<AccessToken> GetTokenAsync(TokenRequestContext context,
                                                   CancellationToken cancel) = 0;
};

} // namespace vintrell::core
