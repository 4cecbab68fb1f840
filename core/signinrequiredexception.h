#pragma once

#include "core/error.h"

namespace vintrell::core {

/// A credential is needed, nobody is remembered, and the browser may not be opened by itself.
class SignInRequiredException : public Error
{
public:
    SignInRequiredException()
        : Error(QStringLiteral("Sign in to Vintrell first."))
    {
    }
    QString typeName() const override { return QStringLiteral("SignInRequiredException"); }
};

} // namespace vintrell::core
