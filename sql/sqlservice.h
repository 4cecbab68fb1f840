#pragma once

#include "core/azuresettings.h"
#include "core/cancellation.h"
#include "core/resourcegraphservice.h"
#include "core/tokencredential.h"
#include "sql/databaseschema.h"
#include "sql/sqlpasswords.h"
#include "sql/sqltarget.h"
#include "sql/tds/connection.h"

#include <QtCore/QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <mutex>
#include <optional>

namespace vintrell::sql {

/// What the server says about an opened target. Texts compare ordinally.
struct SqlConnectionReport
{
    QString Server;         // the target's server as typed
    QString Database;       // as the server names it; the target's when the server gives none
    QString Login;          // empty when none
    QString ProductVersion; // empty when none
    QString Edition;        // empty when none

    bool operator==(const SqlConnectionReport &) const = default;
    QString toString() const;
};

/// One Azure SQL database the signed-in account can see. Texts compare ordinally.
struct SqlDatabaseInfo
{
    QString Server; // the address to connect to
    QString ServerName;
    QString Database;
    QString Location;
    QString ResourceGroup;
    QString SubscriptionId;
    QString SubscriptionName;
    QString TenantId;
    QString ServiceObjective;
    QString ResourceId;

    bool operator==(const SqlDatabaseInfo &) const = default;
    QString toString() const;
};

/// How the application reaches SQL Server and Azure SQL.
class ISqlService
{
public:
    virtual ~ISqlService() = default;

    /// The Azure SQL databases of the signed-in account, by server name, then database name;
    /// no tenant means the account's home tenant.
    virtual QCoro::Task<QList<SqlDatabaseInfo>> GetAzureDatabasesAsync(std::optional<QString> tenantId,
                                                                       core::CancellationToken cancel) = 0;
    /// The online user databases of the target's server, in the server's order by name.
    virtual QCoro::Task<QStringList> GetServerDatabasesAsync(SqlTarget target, core::CancellationToken cancel) = 0;
    /// Opens the target and reports what the server says about the connection.
    virtual QCoro::Task<SqlConnectionReport> TestAsync(SqlTarget target, core::CancellationToken cancel) = 0;
    /// An open, signed-in connection, owned by the caller.
    virtual QCoro::Task<std::unique_ptr<tds::Connection>> OpenAsync(SqlTarget target,
                                                                    core::CancellationToken cancel) = 0;
    /// The whole schema of the target's database, read on a connection of its own that is
    /// closed at the end.
    virtual QCoro::Task<DatabaseSchema> ReadSchemaAsync(SqlTarget target, core::CancellationToken cancel) = 0;
};

/// Where the service reaches its peers besides the targets themselves. The application uses the
/// defaults; tests and private certificate authorities set their own.
struct SqlServiceSettings
{
    /// PEM certificates trusted for SQL connections in place of the system store; empty for
    /// the system store.
    QByteArray trustedCaPem;
    /// Where the Azure database list's Resource Graph queries go.
    core::AzureSettings azure;
};

/// The one road to SQL Server: every connection of the application is opened here.
class SqlService : public ISqlService
{
public:
    /// `credential` may be null: Entra targets and the Azure list then fail with the sign-in
    /// message.
    SqlService(std::shared_ptr<core::TokenCredential> credential, std::shared_ptr<SqlPasswords> passwords,
               SqlServiceSettings settings = {});

    QCoro::Task<QList<SqlDatabaseInfo>> GetAzureDatabasesAsync(std::optional<QString> tenantId,
                                                               core::CancellationToken cancel) override;
    QCoro::Task<QStringList> GetServerDatabasesAsync(SqlTarget target, core::CancellationToken cancel) override;
    QCoro::Task<SqlConnectionReport> TestAsync(SqlTarget target, core::CancellationToken cancel) override;
    /// Fails with `SqlPasswordRequiredException` when a SQL login's password is missing or was
    /// refused (the refused one is forgotten first); every other failure passes unchanged.
    QCoro::Task<std::unique_ptr<tds::Connection>> OpenAsync(SqlTarget target, core::CancellationToken cancel) override;
    QCoro::Task<DatabaseSchema> ReadSchemaAsync(SqlTarget target, core::CancellationToken cancel) override;

    /// The connection settings of a target: trimmed server and database, always encrypted,
    /// integrated security only for Windows, "Vintrell", 60 s to connect; never a secret.
    /// Throws `core::ArgumentError` naming "Target.Server" or "Target.Database" when blank.
    static tds::ConnectionOptions BuildConnectionString(const SqlTarget &target);
    /// The login of a SqlLogin target with the cached password.
    tds::SqlCredential CreateLoginCredential(const SqlTarget &target) const;
    /// The token credential, or `core::InvalidOperationError` with the sign-in message.
    std::shared_ptr<core::TokenCredential> GetCredential() const;
    /// The access-token callback: one scope made from the resource, the authority's tenant.
    static QCoro::Task<tds::AccessToken> GetAccessTokenAsync(std::shared_ptr<core::TokenCredential> credential,
                                                             QString resource, QString authority,
                                                             core::CancellationToken cancel);
    /// The tenant named by an authority address, or none for "common", "organizations", an
    /// empty path or a text that is not an absolute address.
    static std::optional<QString> TenantFromAuthority(const QString &authority);
    /// "<Database> on <Server> with <sign-in>[, trusting its certificate]", texts as typed.
    static QString Describe(const SqlTarget &target);

    /// The server name in an Azure resource id (after "/servers/", any case), or empty.
    static QString ServerNameFromId(const QString &id);
    /// A row's property when it is a JSON string, else empty.
    static QString GetText(const nlohmann::ordered_json &row, const char *name);
    /// The Resource Graph query of the Azure database list.
    static QString AzureDatabasesQuery();

    /// The sign-in message of Entra targets and the Azure list without a credential.
    static QString SignInMessage();

private:
    std::shared_ptr<core::TokenCredential> m_credential;
    std::shared_ptr<SqlPasswords> m_passwords;
    SqlServiceSettings m_settings;
    // Made on first use outside any lock: two racing first calls each make one and the one
    // stored last stays. The mutex guards only the pointer's read and write.
    std::mutex m_resourceGraphMutex;
    std::shared_ptr<core::IResourceGraphService> m_resourceGraph;
};

} // namespace vintrell::sql
