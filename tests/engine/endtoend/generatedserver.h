#pragma once

// A generated database served by the TDS test server and reached through the engine front over
// the real SQL service: a SQL login whose password lives in memory for the run.

#include "core/secretstore.h"
#include "engine/plentorservice.h"
#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"
#include "tests/engine/support/fillchecks.h"
#include "tests/tds/tdstestsupport.h"

#include <map>
#include <memory>

namespace vintrell::engine::testing {

/// Passwords for the run only: the tests never touch the desktop's keyring.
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

struct GeneratedServer
{
    explicit GeneratedServer(const GeneratedSchema &generated)
        : schema(generated), server(MakeSchemaFixture(generated.description))
    {
        auto passwords = std::make_shared<sql::SqlPasswords>(std::make_shared<MemorySecrets>());
        const QString address = server.options().dataSource;
        passwords->Set(address, server.user, server.password, false);
        sql::SqlServiceSettings settings;
        settings.trustedCaPem = tds::testing::certificates().caPem;
        service = std::make_shared<sql::SqlService>(nullptr, passwords, settings);
        front = std::make_unique<PlentorService>(service);
    }

    sql::SqlTarget target() const
    {
        return sql::SqlTarget(server.options().dataSource, QStringLiteral("Sales"), sql::SqlSignIn::SqlLogin, false, server.user);
    }

    DatabaseRows rows() const { return ReadDatabase(*server.server, schema.description); }

    const GeneratedSchema &schema;
    tds::testing::ServerUnderTest server;
    std::shared_ptr<sql::SqlService> service;
    std::unique_ptr<PlentorService> front;
};

} // namespace vintrell::engine::testing
