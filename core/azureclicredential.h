#pragma once

#include "core/azuresettings.h"
#include "core/tokencredential.h"

namespace vintrell::core {

/// Tokens from the Azure command-line tool's own login: runs "az account get-access-token" for
/// each request (an argument list, never a shell), in a process group of its own that is killed
/// when the time limit passes or the caller cancels.
class AzureCliCredential : public TokenCredential
{
public:
    explicit AzureCliCredential(AzureSettings settings = {});

    /// One scope a request; throws `CredentialUnavailableException` when the tool is missing or
    /// not signed in, `AuthenticationFailedException` when it fails or takes too long, and
    /// `ArgumentError` for a tenant or scope that may not reach the command line.
    QCoro::Task<AccessToken> GetTokenAsync(TokenRequestContext context, CancellationToken cancel) override;

    /// The arguments for a request (after validation).
    static QStringList Arguments(const TokenRequestContext &context);
    /// The token in the tool's JSON answer; throws `AuthenticationFailedException` when the
    /// answer cannot be read.
    static AccessToken ParseAnswer(const QByteArray &json);

private:
    AzureSettings m_settings;
};

} // namespace vintrell::core
