#pragma once

#include "core/authenticationrecord.h"
#include "core/azuresettings.h"
#include "core/tokencache.h"
#include "core/tokencredential.h"

#include <optional>

namespace vintrell::core {

/// Entra sign-in through the system browser (OAuth 2.0 authorization code with PKCE S256,
/// state and nonce, answered on a loopback listener) and silent tokens from the persistent
/// token cache through refresh-token grants, for any tenant and scope.
class InteractiveBrowserCredential : public TokenCredential
{
public:
    struct Options
    {
        /// The remembered account, or none.
        std::optional<AuthenticationRecord> record;
        /// True: a token request that needs the user fails with
        /// `AuthenticationRequiredException` instead of opening the browser.
        bool disableAutomaticAuthentication = true;
        AzureSettings settings;
    };

    InteractiveBrowserCredential(Options options, std::shared_ptr<ISecretStore> store);

    /// Opens the browser, signs the user in for the scope and returns the new record; the
    /// tokens go to the cache (a cache that cannot be written fails the sign-in with
    /// `AuthenticationFailedException` whose inner failure is a `TokenCachePersistenceException`).
    QCoro::Task<AuthenticationRecord> AuthenticateAsync(QString scope, CancellationToken cancel);

    QCoro::Task<AccessToken> GetTokenAsync(TokenRequestContext context, CancellationToken cancel) override;

private:
    QCoro::Task<AccessToken> SilentAsync(AuthenticationRecord record, TokenRequestContext context,
                                         CancellationToken cancel);

    Options m_options;
    TokenCache m_cache;
    std::optional<AuthenticationRecord> m_record;
};

} // namespace vintrell::core
