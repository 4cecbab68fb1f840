/*
 * Writes the answer's text form from the Remember flag alone, without the password.
 */
#include "app/sqlpasswordanswer.h"

namespace vintrell::app {

QString SqlPasswordAnswer::toString() const
{
    return QStringLiteral("SqlPasswordAnswer { Remember = ") + (Remember ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(" }");
}

} // namespace vintrell::app
