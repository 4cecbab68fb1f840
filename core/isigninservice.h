#pragma once

#include "core/cancellation.h"
#include "core/signinaccount.h"
#include "core/tokencredential.h"

#include <memory>
#include <optional>

namespace vintrell::core {

/// Entra sign-in for the application: a logged token credential, the remembered account,
/// sign-in and sign-out.
class ISignInService
{
public:
    virtual ~ISignInService() = default;

    /// The credential to use: the Azure command-line login when `useCommandLine`, else the
    /// remembered browser sign-in. Throws `SignInRequiredException` when nobody is remembered
    /// and the browser may not be opened, and `SecureStoreUnavailableException` when a sign-in
    /// it starts cannot keep its tokens.
    virtual QCoro::Task<std::shared_ptr<TokenCredential>> GetCredentialAsync(bool useCommandLine,
                                                                             CancellationToken cancel) = 0;
    /// Opens the browser, signs the user in and remembers the account before returning it.
    virtual QCoro::Task<SignInAccount> SignInAsync(CancellationToken cancel) = 0;
    /// The remembered account, or none.
    virtual QCoro::Task<std::optional<SignInAccount>> GetAccountAsync(CancellationToken cancel) = 0;
    /// Forgets the remembered account and its cached tokens; true when one was remembered.
    virtual bool SignOut() = 0;
};

} // namespace vintrell::core
