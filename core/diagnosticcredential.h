#pragma once

#include "core/tokencredential.h"

#include <memory>

namespace vintrell::core {

/// The credential every Entra token of the application passes through: it asks the wrapped
/// credential and writes one "Token" line per request (scopes, tenant, which sign-in, time
/// taken, expiry). The token and every failure pass on unchanged; the token text is never
/// logged.
class DiagnosticCredential : public TokenCredential
{
public:
    /// `label` names the sign-in in the log: "az login" or "the browser sign-in".
    DiagnosticCredential(std::shared_ptr<TokenCredential> inner, QString label);

    QCoro::Task<AccessToken> GetTokenAsync(TokenRequestContext context, CancellationToken cancel) override;

    const QString &Label() const { return m_label; }
    const std::shared_ptr<TokenCredential> &Inner() const { return m_inner; }

    /// The words for a request's scopes and tenant ("a b in the home tenant").
    static QString Describe(const TokenRequestContext &context);

private:
    void Got(qint64 elapsedNanoseconds, const TokenRequestContext &context, const AccessToken &token) const;

    const std::shared_ptr<TokenCredential> m_inner;
    const QString m_label;
};

} // namespace vintrell::core
