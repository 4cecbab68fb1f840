#pragma once

// A secret store in memory for the engine's tests and benchmarks: SQL-login passwords for the
// run only, never the desktop's keyring.

#include "core/secretstore.h"

#include <map>

namespace vintrell::engine::testing {

class MemorySecrets : public core::ISecretStore
{
public:
    std::optional<QString> Get(const QString &name) override
    {
        auto it = m_secrets.find(name);
        return it == m_secrets.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void Set(const QString &name, const QString &secret) override { m_secrets[name] = secret; }
    bool Remove(const QString &name) override { return m_secrets.erase(name) > 0; }

private:
    std::map<QString, QString> m_secrets;
};

} // namespace vintrell::engine::testing
