/*
 * Checks the tenant id and scopes of a token request. RequireValidRequest calls the two predicates
 * and turns a refusal into an ArgumentError that carries the field's name. The predicates keep no
 * state and judge the text exactly as given, without trimming or correcting it.
 */
#include "core/detail/entranames.h"

namespace vintrell::core::detail {

namespace {

// Compares ranges by hand because QChar's own letter and digit tests also accept characters
// outside ASCII.
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

bool IsValidTenantId(const QString &tenantId)
{
    if (tenantId.isEmpty() || tenantId.size() > 253)
        return false;
    if (!isAsciiLetterOrDigit(tenantId.front()) || !isAsciiLetterOrDigit(tenantId.back()))
        return false;
    for (QChar c : tenantId) {
        if (!isAsciiLetterOrDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    }
    // Dots pass the loop one by one, so a doubled dot needs its own test: "a.b" is accepted,
    // "a..b" is not.
    return !tenantId.contains(QStringLiteral(".."));
}

bool IsValidScope(const QString &scope)
{
    if (scope.isEmpty() || scope.size() > 1024 || scope.front() == QLatin1Char('-'))
        return false;
    for (QChar c : scope) {
        // RFC 6749 scope-token characters: %x21 / %x23-5B / %x5D-7E.
        const char16_t u = c.unicode();
        if (u < 0x21 || u > 0x7E || u == u'"' || u == u'\\')
            return false;
    }
    return true;
}

void RequireValidRequest(const TokenRequestContext &context)
{
    // A tenant of only white space counts as not set. Trimming serves this test alone: " contoso"
    // is checked with its space and refused.
    if (!context.tenantId.trimmed().isEmpty() && !IsValidTenantId(context.tenantId))
        throw ArgumentError(QStringLiteral("TenantId"),
                            QStringLiteral("The tenant id is not valid. Use the directory id (a GUID) or a domain "
                                           "name of the tenant."));
    if (context.scopes.isEmpty())
        throw ArgumentError(QStringLiteral("Scopes"), QStringLiteral("A token request needs at least one scope."));
    for (const QString &scope : context.scopes) {
        if (!IsValidScope(scope))
            throw ArgumentError(QStringLiteral("Scopes"), QStringLiteral("A requested scope is not valid."));
    }
}

} // namespace vintrell::core::detail
