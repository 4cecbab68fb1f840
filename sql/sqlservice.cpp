/*
 * Opens SQL Server connections for a target and runs short jobs on them: a connection test, a
 * database list and a schema read. Each of these goes through OpenAsync, which builds the options,
 * adds what the sign-in kind needs and turns a refused SQL login into a request for a new
 * password. Azure databases are found another way, by a Resource Graph query whose rows become
 * SqlDatabaseInfo values, with no SQL connection. Entra sign-in and the Azure listing need the
 * token credential, while SQL logins draw on the shared password cache.
 */
#include "sql/sqlservice.h"

#include "core/diagnosticlog.h"
#include "core/invalidoperationerror.h"
#include "sql/sqlerrors.h"
#include "sql/tdsqueryconnection.h"
#include "sql/tds/error.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QUrl>

#include <cmath>

namespace vintrell::sql {

namespace {

const QString LogArea = QStringLiteral("Sql");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

qint64 elapsedMs(const QElapsedTimer &timer)
{
    // Rounds to the nearest millisecond instead of cutting off: 1,700,000 ns gives 2, where
    // integer division would give 1.
    return static_cast<qint64>(std::nearbyint(static_cast<double>(timer.nsecsElapsed()) / 1e6));
}

// Must be given a real failure, since rethrowing a null pointer is undefined. Error 18456 is SQL
// Server's "login failed"; it counts only when the server itself reported it, so a network or TLS
// failure never costs the user a password.
bool isRefusedLogin(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const tds::TdsError &error) {
        return error.kind() == tds::TdsError::Kind::Server && error.serverNumber() == 18456;
    } catch (...) {
        return false;
    }
}

QString textOf(const tds::SqlValue &value)
{
    // NULL becomes an empty string, so callers that must tell the two apart check IsDBNull first,
    // as TestAsync does for the database name.
    if (tds::isNull(value))
        return QString();
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return tds::toText(value);
}

} // namespace

QString SqlConnectionReport::toString() const
{
    return QStringLiteral("SqlConnectionReport { Server = ") + Server + QStringLiteral(", Database = ") + Database
           + QStringLiteral(", Login = ") + Login + QStringLiteral(", ProductVersion = ") + ProductVersion
           + QStringLiteral(", Edition = ") + Edition + QStringLiteral(" }");
}

QString SqlDatabaseInfo::toString() const
{
    return QStringLiteral("SqlDatabaseInfo { Server = ") + Server + QStringLiteral(", ServerName = ") + ServerName
           + QStringLiteral(", Database = ") + Database + QStringLiteral(", Location = ") + Location
           + QStringLiteral(", ResourceGroup = ") + ResourceGroup + QStringLiteral(", SubscriptionId = ")
           + SubscriptionId + QStringLiteral(", SubscriptionName = ") + SubscriptionName
           + QStringLiteral(", TenantId = ") + TenantId + QStringLiteral(", ServiceObjective = ") + ServiceObjective
           + QStringLiteral(", ResourceId = ") + ResourceId + QStringLiteral(" }");
}

SqlService::SqlService(std::shared_ptr<core::TokenCredential> credential, std::shared_ptr<SqlPasswords> passwords,
                       SqlServiceSettings settings)
    : m_credential(std::move(credential)), m_passwords(std::move(passwords)), m_settings(std::move(settings))
{
}

QString SqlService::SignInMessage()
{
    return QStringLiteral("Sign in to Vintrell first. Entra sign-in to SQL and listing Azure databases need it.");
}

// Returns an options object, not a string, and leaves it without secrets: OpenAsync adds the token
// callback or the login credential afterwards. Blank server or database names are refused here,
// before any connection is made.
tds::ConnectionOptions SqlService::BuildConnectionString(const SqlTarget &target)
{
    if (isBlank(target.Server()))
        throw core::ArgumentError(QStringLiteral("Target.Server"), QStringLiteral("The target names no server."));
    if (isBlank(target.Database()))
        throw core::ArgumentError(QStringLiteral("Target.Database"), QStringLiteral("The target names no database."));
    tds::ConnectionOptions options;
    options.dataSource = target.Server().trimmed();
    options.initialDatabase = target.Database().trimmed();
    // The client always encrypts; only the certificate check can be switched off.
    options.trustServerCertificate = target.TrustServerCertificate();
    options.integratedSecurity = target.SignIn() == SqlSignIn::Windows;
    options.applicationName = QStringLiteral("Vintrell");
    options.connectTimeout = 60;
    return options;
}

tds::SqlCredential SqlService::CreateLoginCredential(const SqlTarget &target) const
{
    const QString userName = target.UserName().value_or(QString());
    if (isBlank(userName))
        throw core::ArgumentError(QStringLiteral("Target"), QStringLiteral("A SQL login needs a user name."));
    // The cache trims and lower-cases its key itself, so the raw server and login are fine here.
    // The credential below gets the trimmed login with its case kept.
    const std::optional<QString> password = m_passwords->Get(target.Server(), userName);
    // Refused is false because no server has been asked yet: the password is simply not known.
    if (!password)
        throw SqlPasswordRequiredException(target.Server().trimmed(), userName.trimmed(), false);
    return tds::SqlCredential{userName.trimmed(), tds::SecretText(*password)};
}

std::shared_ptr<core::TokenCredential> SqlService::GetCredential() const
{
    // The service can be built without a credential; the lack shows only when Entra or Azure is
    // used, so SQL logins and Windows sign-in work without signing in.
    if (!m_credential)
        throw core::InvalidOperationError(SignInMessage());
    return m_credential;
}

// The parameters are taken by value because the coroutine can suspend: its frame then owns the
// credential and strings until the token arrives, whatever the caller does with its own.
QCoro::Task<tds::AccessToken> SqlService::GetAccessTokenAsync(std::shared_ptr<core::TokenCredential> credential,
                                                              QString resource, QString authority,
                                                              core::CancellationToken cancel)
{
    // Trailing slashes go first, so the scope has exactly one before ".default", whether the
    // resource ended in none, one or several.
    while (resource.endsWith(QLatin1Char('/')))
        resource.chop(1);
    core::TokenRequestContext context;
    context.scopes = QStringList{resource + QStringLiteral("/.default")};
    // An empty tenant means the authority named no particular one.
    context.tenantId = TenantFromAuthority(authority).value_or(QString());
    const core::AccessToken token = co_await credential->GetTokenAsync(std::move(context), cancel);
    co_return tds::AccessToken{token.token, token.expiresOn};
}

// Takes the first path segment of an absolute URL: a path of "/contoso/oauth2/" gives "contoso".
// Empty, invalid or relative input and an empty path give nothing.
std::optional<QString> SqlService::TenantFromAuthority(const QString &authority)
{
    const QUrl url(authority, QUrl::StrictMode);
    if (authority.isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString first = path.section(QLatin1Char('/'), 0, 0);
    if (first.isEmpty())
        return std::nullopt;
    // These two are shared endpoints, not tenants, so passing them on as a tenant id would be
    // wrong.
    if (first.compare(QLatin1String("common"), Qt::CaseInsensitive) == 0
        || first.compare(QLatin1String("organizations"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return first;
}

// The text goes into log lines, so it names the kind of sign-in but neither the login nor its
// password.
QString SqlService::Describe(const SqlTarget &target)
{
    QString signIn;
    switch (target.SignIn()) {
    case SqlSignIn::SqlLogin:
        signIn = QStringLiteral("a SQL login");
        break;
    case SqlSignIn::Windows:
        signIn = QStringLiteral("Windows sign-in");
        break;
    default:
        signIn = QStringLiteral("Entra");
        break;
    }
    return target.Database() + QStringLiteral(" on ") + target.Server() + QStringLiteral(" with ") + signIn
           + (target.TrustServerCertificate() ? QStringLiteral(", trusting its certificate") : QString());
}

// The target is a copy held by the coroutine frame, so it can still be read after the wait, when
// the outcome is logged and the password may be forgotten. On success the caller owns the open
// connection; on failure it is destroyed before the exception leaves.
QCoro::Task<std::unique_ptr<tds::Connection>> SqlService::OpenAsync(SqlTarget target, core::CancellationToken cancel)
{
    tds::ConnectionOptions options = BuildConnectionString(target);
    options.trustedCaPem = m_settings.trustedCaPem;
    if (target.SignIn() == SqlSignIn::Entra) {
        // Fetched before the connection exists, so a missing sign-in fails at once. The callback
        // captures its own shared pointer, which keeps the credential alive as long as the
        // callback, even beyond this service.
        std::shared_ptr<core::TokenCredential> credential = GetCredential();
        options.accessTokenCallback = [credential](QString resource, QString authority,
                                                   core::CancellationToken token) {
            return GetAccessTokenAsync(credential, std::move(resource), std::move(authority), std::move(token));
        };
        // The user chose to trust whatever certificate the server shows; the token then goes to
        // a server nobody checked. Say so in the log, and go on as asked.
        if (target.TrustServerCertificate())
            core::DiagnosticLog::Write(LogArea, QStringLiteral("Opening ") + Describe(target)
                                                    + QStringLiteral(": warning, an Entra token goes to a server "
                                                                     "whose certificate is not checked"));
    } else if (target.SignIn() == SqlSignIn::SqlLogin) {
        // Throws when no password is known, so the user is asked before the server is contacted.
        // Windows sign-in matches neither branch, as integratedSecurity is already set.
        options.credential = CreateLoginCredential(target);
    }
    auto connection = std::make_unique<tds::Connection>(std::move(options));

    QElapsedTimer timer;
    timer.start();
    std::exception_ptr failure;
    try {
        co_await connection->OpenAsync(cancel);
    } catch (...) {
        // Holding the failure lets the code below log it, drop the connection and then choose
        // which exception the caller sees.
        failure = std::current_exception();
    }
    if (!failure) {
        core::DiagnosticLog::Write(LogArea, QStringLiteral("Opened ") + Describe(target) + QStringLiteral(" in ")
                                                + QString::number(elapsedMs(timer))
                                                + QStringLiteral(" ms, SQL Server ") + connection->ServerVersion());
        co_return connection;
    }

    const qint64 ms = elapsedMs(timer);
    // Limited to SQL logins: the same error under Entra or Windows sign-in has no cached password
    // to forget and takes the general path below.
    if (target.SignIn() == SqlSignIn::SqlLogin && isRefusedLogin(failure)) {
        core::DiagnosticLog::Write(LogArea, QStringLiteral("Opening ") + Describe(target)
                                                + QStringLiteral(": SQL Server refused the login's password (18456)"));
        connection.reset();
        const QString userName = target.UserName().value_or(QString());
        // Without this, the next attempt would take the same refused password from the cache and
        // fail again. The new exception carries the server's error as its inner failure.
        m_passwords->Forget(target.Server(), userName);
        throw SqlPasswordRequiredException(target.Server().trimmed(), userName.trimmed(), true, failure);
    }
    // Rethrown only to reach the exception object for the log. A type not derived from
    // std::exception goes unlogged here but still reaches the caller through the last line.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        core::DiagnosticLog::Error(LogArea, QStringLiteral("Opening ") + Describe(target) + QStringLiteral(" after ")
                                                + QString::number(ms) + QStringLiteral(" ms"),
                                   error);
    } catch (...) {
    }
    connection.reset();
    std::rethrow_exception(failure);
}

QCoro::Task<SqlConnectionReport> SqlService::TestAsync(SqlTarget target, core::CancellationToken cancel)
{
    std::unique_ptr<tds::Connection> connection = co_await OpenAsync(target, cancel);
    std::unique_ptr<tds::DataReader> reader = co_await connection->ExecuteReaderAsync(
        tds::SqlCommand(QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), "
                                       "CAST(SERVERPROPERTY('Edition') AS nvarchar(128)), SUSER_SNAME(), DB_NAME()")),
        cancel);
    const bool hasRow = co_await reader->ReadAsync(cancel);
    // If this throws, the locals are destroyed in reverse order, so the reader still goes before
    // its connection.
    if (!hasRow)
        throw core::InvalidOperationError(QStringLiteral("The server answered the connection test without a row."));
    SqlConnectionReport report;
    report.Server = target.Server();
    // The columns are numbered from 0 in the order of the SELECT, so changing the query means
    // changing these indexes. The target's name stands in when DB_NAME() is NULL.
    report.Database = reader->IsDBNull(3) ? target.Database() : textOf(reader->GetValue(3));
    report.Login = textOf(reader->GetValue(2));
    report.ProductVersion = textOf(reader->GetValue(0));
    report.Edition = textOf(reader->GetValue(1));
    // The reader draws on the connection, so it is released before the close.
    reader.reset();
    connection->Close();
    co_return report;
}

QCoro::Task<QStringList> SqlService::GetServerDatabasesAsync(SqlTarget target, core::CancellationToken cancel)
{
    // The list is read from master whatever database the target names; server and sign-in stay the
    // target's.
    std::unique_ptr<tds::Connection> connection =
        co_await OpenAsync(target.WithDatabase(QStringLiteral("master")), cancel);
    std::unique_ptr<tds::DataReader> reader = co_await connection->ExecuteReaderAsync(
        tds::SqlCommand(QStringLiteral("SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name "
                                       "NOT IN (N'master', N'tempdb', N'model', N'msdb') ORDER BY name")),
        cancel);
    QStringList names;
    while (co_await reader->ReadAsync(cancel))
        names << textOf(reader->GetValue(0));
    reader.reset();
    connection->Close();
    co_return names;
}

QCoro::Task<DatabaseSchema> SqlService::ReadSchemaAsync(SqlTarget target, core::CancellationToken cancel)
{
    std::unique_ptr<tds::Connection> connection = co_await OpenAsync(target, cancel);
    // The connection goes with this frame whether the read returns or fails.
    DatabaseSchema schema = co_await ReadSchemaOverTdsAsync(connection.get(), target.Server().trimmed(), cancel);
    connection->Close();
    co_return schema;
}

// The join compares ids exactly, so both sides are lower-cased: an id ending in
// "/servers/S1/databases/Db" is cut at "/databases/" and joins on "/servers/s1". The outer joins
// keep a database whose server or subscription row is absent, leaving those columns without a
// value. The projected names must match those GetAzureDatabasesAsync reads.
QString SqlService::AzureDatabasesQuery()
{
    return QStringLiteral(
        "resources\n"
        "| where type =~ \"microsoft.sql/servers/databases\" and name !~ \"master\"\n"
        "| extend serverId = tolower(tostring(split(id, \"/databases/\")[0]))\n"
        "| join kind=leftouter (resources | where type =~ \"microsoft.sql/servers\" | project serverId = tolower(id), "
        "serverName = name, serverHost = tostring(properties.fullyQualifiedDomainName)) on serverId\n"
        "| join kind=leftouter (resourcecontainers | where type =~ \"microsoft.resources/subscriptions\" | project "
        "subscriptionId, subscriptionName = name) on subscriptionId\n"
        "| project id, name, serverName, serverHost, location, resourceGroup, subscriptionId, subscriptionName, "
        "tenantId, serviceObjective = tostring(properties.currentServiceObjectiveName)\n"
        "| order by serverName asc, name asc");
}

// For "/x/servers/alpha/databases/db" the text between the marker and the next slash is "alpha".
// Without a further slash the rest of the id is taken; without the marker the result is empty.
QString SqlService::ServerNameFromId(const QString &id)
{
    static const QString marker = QStringLiteral("/servers/");
    const qsizetype at = id.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype start = at + marker.size();
    const qsizetype end = id.indexOf(QLatin1Char('/'), start);
    return end < 0 ? id.mid(start) : id.mid(start, end - start);
}

// A missing column, a JSON null and a value that is not a string all give an empty string, so a
// row with gaps does not stop the listing.
QString SqlService::GetText(const nlohmann::ordered_json &row, const char *name)
{
    if (!row.is_object())
        return QString();
    const auto found = row.find(name);
    if (found == row.end() || !found->is_string())
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

QCoro::Task<QList<SqlDatabaseInfo>> SqlService::GetAzureDatabasesAsync(std::optional<QString> tenantId,
                                                                       core::CancellationToken cancel)
{
    std::shared_ptr<core::IResourceGraphService> graph;
    {
        // The lock covers only the pointer copy and is released before the query is awaited. The
        // local shared pointer keeps the service alive meanwhile.
        std::lock_guard lock(m_resourceGraphMutex);
        graph = m_resourceGraph;
    }
    if (!graph) {
        // GetCredential throws when nobody is signed in, before anything is stored, so a later
        // call starts afresh.
        graph = std::make_shared<core::ResourceGraphService>(GetCredential(), m_settings.azure);
        std::lock_guard lock(m_resourceGraphMutex);
        m_resourceGraph = graph;
    }
    const std::vector<nlohmann::ordered_json> rows =
        co_await graph->QueryAsync(AzureDatabasesQuery(), tenantId.value_or(QString()), cancel);

    QList<SqlDatabaseInfo> databases;
    for (const nlohmann::ordered_json &row : rows) {
        const QString id = GetText(row, "id");
        QString serverName = GetText(row, "serverName");
        // The outer join can leave the server name out, but the database's own id still contains
        // it.
        if (serverName.isEmpty())
            serverName = ServerNameFromId(id);
        const QString serverHost = GetText(row, "serverHost");
        // With neither name nor host there is nothing to connect to, so the row is dropped.
        if (serverName.isEmpty() && serverHost.isEmpty())
            continue;
        SqlDatabaseInfo info;
        // The reported host wins. Otherwise the suffix, which brings its own leading dot, is added
        // to the name; this assumes the public cloud.
        info.Server = serverHost.isEmpty() ? serverName + QString::fromUtf16(AzureSqlServerSuffix) : serverHost;
        info.ServerName = serverName;
        info.Database = GetText(row, "name");
        info.Location = GetText(row, "location");
        info.ResourceGroup = GetText(row, "resourceGroup");
        info.SubscriptionId = GetText(row, "subscriptionId");
        info.SubscriptionName = GetText(row, "subscriptionName");
        info.TenantId = GetText(row, "tenantId");
        info.ServiceObjective = GetText(row, "serviceObjective");
        info.ResourceId = id;
        databases.append(std::move(info));
    }
    co_return databases;
}

} // namespace vintrell::sql
