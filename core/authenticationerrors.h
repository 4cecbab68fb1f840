#pragma once

#include "core/error.h"

namespace vintrell::core {

/// A sign-in or token request failed: the identity service refused, answered with an error,
/// or the browser step did not complete.
class AuthenticationFailedException : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("AuthenticationFailedException"); }
};

/// A credential cannot work here at all (the command-line tool missing or not signed in).
class CredentialUnavailableException : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("CredentialUnavailableException"); }
};

/// A silent token request needs the user: the remembered sign-in expired or was refused, or
/// consent is needed. Only an interactive sign-in can go on from here.
class AuthenticationRequiredException : public CredentialUnavailableException
{
public:
    using CredentialUnavailableException::CredentialUnavailableException;
    QString typeName() const override { return QStringLiteral("AuthenticationRequiredException"); }
};

/// The persistent token cache could not be read or written in the OS secret store.
class TokenCachePersistenceException : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("TokenCachePersistenceException"); }
};

} // namespace vintrell::core
