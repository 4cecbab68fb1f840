#pragma once

#include "core/tokencredential.h"

namespace vintrell::core::detail {

/// Whether a text is a tenant id that may go into a sign-in address or a command line: a
/// directory id or a domain name (letters, digits, dots and hyphens, starting and ending with a
/// letter or digit). Slashes, white space, quotes and shell characters are never accepted.
bool IsValidTenantId(const QString &tenantId);

/// Whether a text is an OAuth scope that may go into a form or a command line: printable
/// ASCII without white space, quotes or backslashes, not starting with "-".
bool IsValidScope(const QString &scope);

/// Throws `ArgumentError` ("TenantId" or "Scopes") unless the request's tenant (when set) and
/// every scope are valid and there is at least one scope.
void RequireValidRequest(const TokenRequestContext &context);

} // namespace vintrell::core::detail
