/*
 * Builds the one-line text form of an account, inserting both values unescaped.
 */
#include "core/signinaccount.h"

namespace vintrell::core {

QString SignInAccount::ToString() const
{
    return QStringLiteral("SignInAccount { UserName = ") + UserName + QStringLiteral(", TenantId = ") + TenantId
        + QStringLiteral(" }");
}

} // namespace vintrell::core
