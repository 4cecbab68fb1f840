#pragma once

// A secret store in memory, so that no test touches the keyring of whoever runs it; its switches
// play the failures of a real store. Header only: the tests and benchmarks that link no test
// library use it too.

#include "core/error.h"
#include "core/secretstore.h"

#include <QtCore/QMap>

namespace vintrell::testing {

class MemorySecretStore : public core::ISecretStore
{
public:
    std::optional<QString> Get(const QString &name) override
    {
        if (unreachable)
            return std::nullopt;
        const auto found = secrets.constFind(name);
        return found == secrets.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    void Set(const QString &name, const QString &secret) override
    {
        if (failWrites || unreachable)
            throw core::SecureStoreUnavailableException(std::make_exception_ptr(core::Error(QStringLiteral("locked"))));
        if (refuseWrites)
            throw core::ArgumentError(QStringLiteral("secret"), QStringLiteral("The secret cannot be stored."));
        secrets[name] = secret;
    }

    bool Remove(const QString &name) override { return !unreachable && secrets.remove(name) > 0; }

    QMap<QString, QString> secrets;
    /// Writes fail as on a locked or missing keyring; reads go on.
    bool failWrites = false;
    /// No keyring at all: reads find nothing, removals remove nothing and writes fail.
    bool unreachable = false;
    /// Writes fail with an error of another kind than a missing keyring.
    bool refuseWrites = false;
};

} // namespace vintrell::testing
