/*
 * Wraps another credential and logs how its token requests went. GetTokenAsync times the inner
 * call and then takes one of three ways out: a cancellation passes through unlogged, another
 * standard exception is logged and rethrown, and a token goes to Got for its log line before it is
 * returned.
 */
#include "core/diagnosticcredential.h"

#include "core/diagnosticlog.h"

#include <QtCore/QElapsedTimer>

#include <cmath>

namespace vintrell::core {

DiagnosticCredential::DiagnosticCredential(std::shared_ptr<TokenCredential> inner, QString label)
    : m_inner(std::move(inner))
    , m_label(std::move(label))
{
}

QCoro::Task<AccessToken> DiagnosticCredential::GetTokenAsync(TokenRequestContext context, CancellationToken cancel)
{
    QElapsedTimer timer;
    timer.start();
    AccessToken token;
    try {
        // The context is copied, not moved, because the log text describes it after the await.
        token = co_await m_inner->GetTokenAsync(context, cancel);
    } catch (const OperationCancelled &) {
        throw;
    } catch (const std::exception &error) {
        DiagnosticLog::Error(QStringLiteral("Token"),
                             QStringLiteral("A token for ") + Describe(context) + QStringLiteral(" with ") + m_label,
                             error);
        // A bare throw keeps the exception's own type; throwing error would slice it to
        // std::exception.
        throw;
    }
    Got(timer.nsecsElapsed(), context, token);
    co_return token;
}

QString DiagnosticCredential::Describe(const TokenRequestContext &context)
{
    // Trimming serves the test alone: a tenant of blanks reads as the home tenant, any other is
    // printed as given.
    return context.scopes.join(QLatin1Char(' ')) + QStringLiteral(" in ")
        + (context.tenantId.trimmed().isEmpty() ? QStringLiteral("the home tenant")
                                                : QStringLiteral("tenant ") + context.tenantId);
}

void DiagnosticCredential::Got(qint64 elapsedNanoseconds, const TokenRequestContext &context,
                               const AccessToken &token) const
{
    if (!DiagnosticLog::IsOn())
        return;
    // Rounds to the nearest millisecond: 1,499,999 ns gives 1 and 1,500,000 ns gives 2.
    const long long milliseconds = std::llround(static_cast<double>(elapsedNanoseconds) / 1'000'000.0);
    DiagnosticLog::Write(QStringLiteral("Token"),
                         QStringLiteral("Got a token for ") + Describe(context) + QStringLiteral(" with ") + m_label
                             + QStringLiteral(" in ") + QString::number(milliseconds)
                             + QStringLiteral(" ms, good until ")
                             + token.expiresOn.toUTC().toString(QStringLiteral("HH:mm:ss"))
                             + QStringLiteral(" UTC"));
}

} // namespace vintrell::core
