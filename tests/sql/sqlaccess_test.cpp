// The pure rules of SQL access: targets, connection settings, the token callback's scope and
// tenant, descriptions, Azure rows, certificate problems and the backup's names and paths.

#include "core/error.h"
#include "core/invalidoperationerror.h"
#include "sql/sqlbackup.h"
#include "sql/sqlerrors.h"
#include "sql/sqlservice.h"
#include "sql/tds/error.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::sql;

namespace {

// A password is never part of a target; these targets need none.
SqlTarget loginTarget()
{
    // Mixed case here lets the equality test show that a change of case alone makes another
    // target.
    return SqlTarget(QStringLiteral("Db1.Example.com"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, false,
                     QStringLiteral("app"));
}

} // namespace

// Equality covers the text as given, with no trimming or case folding. That work belongs to
// BuildConnectionString, so two targets that reach the same server can still be unequal.
TEST(SqlTargetTest, EqualityIsOrdinalOverEveryFieldAndHashFollowsIt)
{
    const SqlTarget base = loginTarget();
    EXPECT_EQ(base, loginTarget());
    EXPECT_EQ(qHash(base), qHash(loginTarget()));
    // Each entry differs from base in one field only: a change of case, one leading space, another
    // sign-in, the trust flag, or a user name that is cleared or recased. A field that equality
    // forgot would make its entry equal to base.
    const std::vector<SqlTarget> changed = {
        base.WithServer(QStringLiteral("db1.example.com")),
        base.WithServer(QStringLiteral(" Db1.Example.com")),
        base.WithDatabase(QStringLiteral("sales")),
        base.WithSignIn(SqlSignIn::Windows),
        base.WithTrustServerCertificate(true),
        base.WithUserName(std::nullopt),
        base.WithUserName(QStringLiteral("App")),
    };
    // The set starts with the hash of base and takes seven more, so it can hold eight values. The
    // bound below asks for at least five, which leaves room for three chance collisions.
    QSet<size_t> hashes{qHash(base)};
    for (const SqlTarget &other : changed) {
        EXPECT_NE(base, other) << other.toString().toStdString();
        hashes.insert(qHash(other));
    }
    // Hashes may collide in principle; all eight colliding would mean a field is left out.
    EXPECT_GT(hashes.size(), 4);
    // A copy with one field changed keeps the others.
    const SqlTarget copy = base.WithDatabase(QStringLiteral("master"));
    // The With methods return a changed copy, so these compare the untouched fields of the copy
    // with a base that still has its old values.
    EXPECT_EQ(copy.Server(), base.Server());
    EXPECT_EQ(copy.UserName(), base.UserName());
    EXPECT_EQ(copy.SignIn(), base.SignIn());
}

TEST(SqlTargetTest, TextFormIsTheRecordForm)
{
    // Booleans print as True and False with a capital, and the sign-in prints as its enumerator's
    // name.
    EXPECT_EQ(loginTarget().toString(), QStringLiteral("SqlTarget { Server = Db1.Example.com, Database = Sales, "
                                                       "SignIn = SqlLogin, TrustServerCertificate = False, "
                                                       "UserName = app }"));
    // Outer spaces survive, so " s " gives two spaces after the equals sign and one before the
    // comma. With no fifth argument there is no user name, and nothing stands between "UserName =
    // " and the closing brace.
    EXPECT_EQ(SqlTarget(QStringLiteral(" s "), QStringLiteral("d"), SqlSignIn::Entra, true).toString(),
              QStringLiteral("SqlTarget { Server =  s , Database = d, SignIn = Entra, TrustServerCertificate = "
                             "True, UserName =  }"));
}

// One target and the whole sentence expected for it, so a change in spacing or word order fails
// too.
struct DescribeCase
{
    SqlTarget target;
    QString expected;
};

// TEST_P needs a fixture of this name derived from TestWithParam. It holds no state of its own;
// the case comes from GetParam.
class DescribeTest : public testing::TestWithParam<DescribeCase>
{
};

TEST_P(DescribeTest, NamesDatabaseServerSignInAndTrustAsTyped)
{
    EXPECT_EQ(SqlService::Describe(GetParam().target), GetParam().expected);
}

// The first case carries a user name that the expected text leaves out: a description says "a SQL
// login" and not which one. Its spaces stay as typed, so " db " and " srv " give double spaces
// around "on". The last case casts 7, which is none of the named sign-ins, and gets the Entra
// wording as the fallback.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DescribeTest,
    testing::Values(
        DescribeCase{SqlTarget(QStringLiteral(" srv "), QStringLiteral(" db "), SqlSignIn::SqlLogin, false,
                               QStringLiteral("secret-user")),
                     QStringLiteral(" db  on  srv  with a SQL login")},
        DescribeCase{SqlTarget(QStringLiteral("srv"), QStringLiteral("db"), SqlSignIn::Windows, true),
                     QStringLiteral("db on srv with Windows sign-in, trusting its certificate")},
        DescribeCase{SqlTarget(QStringLiteral("srv"), QStringLiteral("db"), SqlSignIn::Entra),
                     QStringLiteral("db on srv with Entra")},
        DescribeCase{SqlTarget(QStringLiteral("srv"), QStringLiteral("db"), static_cast<SqlSignIn>(7)),
                     QStringLiteral("db on srv with Entra")}));

TEST(BuildConnectionStringTest, TrimsAndSetsTheFixedSettings)
{
    // Three sign-ins times two trust values give six runs, so no setting can depend on a
    // combination that goes untested.
    for (const SqlSignIn signIn : {SqlSignIn::Entra, SqlSignIn::Windows, SqlSignIn::SqlLogin}) {
        for (const bool trust : {false, true}) {
            // A user name is passed for every sign-in, so the empty credential checked below holds
            // for a SQL login with a known user as well.
            const SqlTarget target(QStringLiteral("  host,1444\t"), QStringLiteral(" My Db "), signIn, trust,
                                   QStringLiteral("someone"));
            const tds::ConnectionOptions options = SqlService::BuildConnectionString(target);
            // Only the outer spaces and the tab go; the comma and port stay part of the data
            // source, and the inner space of "My Db" is kept.
            EXPECT_EQ(options.dataSource, QStringLiteral("host,1444"));
            EXPECT_EQ(options.initialDatabase, QStringLiteral("My Db"));
            EXPECT_EQ(options.trustServerCertificate, trust);
            // Windows is the one sign-in expressed in the settings themselves. The other two leave
            // this flag off.
            EXPECT_EQ(options.integratedSecurity, signIn == SqlSignIn::Windows);
            EXPECT_EQ(options.applicationName, QStringLiteral("Vintrell"));
            EXPECT_EQ(options.connectTimeout, 60);
            // No secret ever goes into the settings.
            EXPECT_FALSE(options.credential.has_value());
            // Even for Entra no callback is set at this stage. The cast only asks whether one is
            // held.
            EXPECT_FALSE(static_cast<bool>(options.accessTokenCallback));
        }
    }
}

TEST(BuildConnectionStringTest, BlankServerOrDatabaseNamesTheArgument)
{
    struct Case
    {
        QString server, database, argument;
    };
    // Null, empty and white-space-only text all count as blank. In the third case both names are
    // blank and the server is reported, so the server is checked before the database.
    const Case cases[] = {
        {QString(), QStringLiteral("db"), QStringLiteral("Target.Server")},
        {QStringLiteral(" \t"), QStringLiteral("db"), QStringLiteral("Target.Server")},
        {QStringLiteral(""), QStringLiteral(""), QStringLiteral("Target.Server")},
        {QStringLiteral("srv"), QStringLiteral("  "), QStringLiteral("Target.Database")},
        {QStringLiteral("srv"), QString(), QStringLiteral("Target.Database")},
    };
    for (const Case &c : cases) {
        try {
            // Windows sign-in needs no user name, so a blank server or database is the only thing
            // that can be refused here.
            SqlService::BuildConnectionString(SqlTarget(c.server, c.database, SqlSignIn::Windows));
            ADD_FAILURE() << "no failure for " << c.argument.toStdString();
        } catch (const core::ArgumentError &error) {
            // The argument's name carries the "Target." prefix, which tells the caller which field
            // of the target was blank.
            EXPECT_EQ(error.argument(), c.argument);
        }
    }
}

TEST(TenantFromAuthorityTest, FirstPathSegmentUnlessItNamesNoTenant)
{
    // Empty segments are skipped, so "//contoso.onmicrosoft.com//v2.0/" still gives the domain.
    // "common" and "organizations" name no single tenant and give nothing in any case. Text
    // without a scheme gives nothing either, so a bare host name is never taken for a tenant.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("https://login.microsoftonline.com/72f988bf-0000-0000-0000-2d7cd011db47"),
         QStringLiteral("72f988bf-0000-0000-0000-2d7cd011db47")},
        {QStringLiteral("https://login.microsoftonline.com//contoso.onmicrosoft.com//v2.0/"),
         QStringLiteral("contoso.onmicrosoft.com")},
        {QStringLiteral("https://login.microsoftonline.com/common"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com/CoMmOn/"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com/ORGANIZATIONS/oauth2"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com/"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com"), std::nullopt},
        {QStringLiteral("login.microsoftonline.com/tenant"), std::nullopt},
        {QStringLiteral("/tenant/"), std::nullopt},
        {QString(), std::nullopt},
    };
    // The comparison is between optionals, so an empty string returned in place of no tenant would
    // fail.
    for (const auto &[authority, tenant] : cases)
        EXPECT_EQ(SqlService::TenantFromAuthority(authority), tenant) << authority.toStdString();
}

TEST(SqlServiceTest, NoCredentialFailsWithTheSignInMessage)
{
    // Building the service without a credential must succeed, as it happens outside the try block.
    // Only asking for the credential fails.
    SqlService service(nullptr, std::make_shared<SqlPasswords>(nullptr));
    try {
        service.GetCredential();
        ADD_FAILURE() << "no failure";
    } catch (const core::InvalidOperationError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Sign in to Vintrell first. Entra sign-in to SQL and listing Azure databases need it."));
    }
}

TEST(AzureRowTest, ServerNameFromId)
{
    // The word "servers" is matched in any case, while the name after it keeps its own:
    // "SERVERS/Beta" gives "Beta". The name may be the last segment, as with gamma. An id that
    // ends after "servers/" or has another resource type gives empty text.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/subscriptions/s/resourceGroups/g/providers/Microsoft.Sql/servers/alpha/databases/d"),
         QStringLiteral("alpha")},
        {QStringLiteral("/subscriptions/s/providers/Microsoft.Sql/SERVERS/Beta/databases/d"), QStringLiteral("Beta")},
        {QStringLiteral("/subscriptions/s/providers/Microsoft.Sql/Servers/gamma"), QStringLiteral("gamma")},
        {QStringLiteral("/subscriptions/s/providers/Microsoft.Sql/servers/"), QString()},
        {QStringLiteral("/subscriptions/s/providers/Microsoft.Sql/managedInstances/x"), QString()},
        {QString(), QString()},
    };
    // QString treats null and empty as equal, so these checks do not tell the two apart.
    for (const auto &[id, name] : cases)
        EXPECT_EQ(SqlService::ServerNameFromId(id), name) << id.toStdString();
}

TEST(AzureRowTest, GetTextReadsOnlyStringsByExactName)
{
    // One member for each JSON type, so that every kind of value that is not a string is tried
    // below.
    const auto row = nlohmann::ordered_json::parse(
        R"({"name":"Sälj","num":5,"nul":null,"obj":{"a":"b"},"arr":["x"],"flag":true,"empty":""})");
    EXPECT_EQ(SqlService::GetText(row, "name"), QStringLiteral("Sälj"));
    // Member names are compared with case, so "Name" does not find "name".
    EXPECT_EQ(SqlService::GetText(row, "Name"), QString());
    // Values are not converted: the number 5 gives empty text, not "5". A caller therefore cannot
    // tell a missing member from an empty one or one of the wrong type.
    for (const char *name : {"num", "nul", "obj", "arr", "flag", "empty", "missing"})
        EXPECT_EQ(SqlService::GetText(row, name), QString()) << name;
    // This row is an array that holds the text "name". It must give empty text as well, although
    // nlohmann's operator[] throws when an array is indexed by a key.
    EXPECT_EQ(SqlService::GetText(nlohmann::ordered_json::array({"name"}), "name"), QString());
}

TEST(AzureRowTest, QueryIsSevenLinesWithoutATrailingLineFeed)
{
    const QString query = SqlService::AzureDatabasesQuery();
    // split keeps empty parts, so a trailing line feed would show up as an eighth line.
    const QStringList lines = query.split(QLatin1Char('\n'));
    // ASSERT ends the test on a wrong count, which keeps the indexing below within the list.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.first(), QStringLiteral("resources"));
    // In the Kusto language =~ and !~ ignore case, so the master database is left out however its
    // name is written.
    EXPECT_EQ(lines[1], QStringLiteral("| where type =~ \"microsoft.sql/servers/databases\" and name !~ \"master\""));
    EXPECT_EQ(lines.last(), QStringLiteral("| order by serverName asc, name asc"));
    EXPECT_FALSE(query.endsWith(QLatin1Char('\n')));
}

namespace {

// Builds a failure with `depth` outer errors around `inner`. Depth 0 gives the bare failure; depth
// 2 gives an Error holding an Error that holds `inner`.
template<class E>
std::exception_ptr wrapped(E inner, int depth)
{
    // make_exception_ptr stores the static type of its argument. The template keeps that type
    // exact, where a parameter of a base class would cut a TdsError down to its base.
    std::exception_ptr failure = std::make_exception_ptr(std::move(inner));
    // Each round hands the previous failure to the new Error as its inner one. The wrapper's text
    // has no "certificate" in it, so a match can only come from the innermost failure.
    for (int i = 0; i < depth; ++i)
        failure = std::make_exception_ptr(core::Error(QStringLiteral("Opening failed."), failure));
    return failure;
}

} // namespace

TEST(IsCertificateProblemTest, WalksTheChain)
{
    using tds::TdsError;
    // A null pointer means there was no failure, and must not be rethrown to look inside.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(nullptr));
    // The text "handshake" does not mention a certificate, so the kind Tls alone decides here.
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(wrapped(TdsError(TdsError::Kind::Tls, QStringLiteral("handshake")), 0)));
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(wrapped(TdsError(TdsError::Kind::Tls, QStringLiteral("handshake")), 2)));
    // An error that is not a TdsError is judged by its text, in any case: "CERTIFICATE" here and
    // "Certificate" in the next check.
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(
        wrapped(core::Error(QStringLiteral("The remote CERTIFICATE is invalid.")), 1)));
    // The chain may end in a plain std::exception, which has only its what() text and no inner
    // failure to follow.
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(
        wrapped(std::runtime_error("bad Certificate chain"), 3)));
    // Being a TdsError is not enough; another kind without the word in its text is no certificate
    // problem.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(
        wrapped(TdsError(TdsError::Kind::Timeout, QStringLiteral("The connect time-out passed.")), 1)));
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(wrapped(std::runtime_error("time-out"), 2)));
    // An exception may be of any type. An int matches no handler for std::exception, so the walk
    // has to catch it and answer false instead of letting it out.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(std::make_exception_ptr(42)));
}

TEST(IsCertificateProblemTest, TrustIsNeverSuggestedForAzureSqlHosts)
{
    // The same refusal is used for both hosts, so the differing answers can only come from the
    // server name.
    const auto refused = std::make_exception_ptr(
        tds::TdsError(tds::TdsError::Kind::Tls, QStringLiteral("The server's certificate is not trusted.")));
    EXPECT_TRUE(SqlErrors::MaySuggestTrust(QStringLiteral("db.internal.example"), refused));
    // The host is recognised despite the outer spaces and upper case.
    EXPECT_FALSE(SqlErrors::MaySuggestTrust(QStringLiteral(" myserver.DATABASE.windows.net "), refused));
    // An ordinary host is not enough either: the failure must also be a certificate problem.
    EXPECT_FALSE(SqlErrors::MaySuggestTrust(QStringLiteral("db.internal.example"),
                                            std::make_exception_ptr(std::runtime_error("time-out"))));
}

// A server name as the user types it: any of the four Azure SQL suffixes at the end of the host,
// with or without "tcp:", a port or upper case; a suffix anywhere else is no Azure server.
TEST(IsAzureSqlServerTest, NamesAsTyped)
{
    // The name is trimmed, then "tcp:" and everything from the comma are set aside. "
    // TCP:Shop.DATABASE.Windows.Net,1433 " thus counts as Azure, while
    // "tcp:,shop.database.windows.net" has an empty host and does not. The bare suffix lacks a
    // server label, and "\inst" puts other text after the suffix, so both are refused.
    const std::pair<const char *, bool> cases[] = {
        {"shop.database.windows.net", true},
        {"  TCP:Shop.DATABASE.Windows.Net,1433 ", true},
        {"tcp:shop.database.windows.net", true},
        {"shop.database.usgovcloudapi.net", true},
        {"shop.database.chinacloudapi.cn,1433", true},
        {"shop.database.azure.com", true},
        {"shop.database.windows.net.example", false},
        {"database.windows.net", false},
        {"shop.database.windows.net\\inst", false},
        {"sqlhost", false},
        {"", false},
        {"tcp:,shop.database.windows.net", false},
    };
    for (const auto &[name, azure] : cases)
        EXPECT_EQ(IsAzureSqlServer(QString::fromUtf8(name)), azure) << name;
}

TEST(SqlBackupTest, CanBackUpByEngineEditionOrServerName)
{
    const SqlTarget onPrem(QStringLiteral("db.internal.example"), QStringLiteral("d"), SqlSignIn::Windows);
    const SqlTarget azure(QStringLiteral("  srv.DATABASE.Windows.NET "), QStringLiteral("d"), SqlSignIn::Entra);
    // Editions 1 to 4 can back up; 0 and 5 to 12 cannot.
    for (int edition = 0; edition <= 12; ++edition) {
        ServerInfo::Fields fields;
        fields.EngineEdition = edition;
        const std::optional<ServerInfo> info{ServerInfo(fields)};
        const bool expected = edition >= 1 && edition <= 4;
        EXPECT_EQ(SqlBackup::CanBackUp(onPrem, info), expected) << edition;
        // A known edition outweighs the name: the Azure host with edition 3 may back up, and the
        // other host with edition 5 may not.
        EXPECT_EQ(SqlBackup::CanBackUp(azure, info), expected) << edition;
    }
    // Without server information the name decides alone, and a name that is not an Azure one is
    // allowed.
    EXPECT_TRUE(SqlBackup::CanBackUp(onPrem, std::nullopt));
    EXPECT_FALSE(SqlBackup::CanBackUp(azure, std::nullopt));
    EXPECT_TRUE(SqlBackup::CanBackUp(onPrem.WithServer(QStringLiteral("database.windows.net.example")), std::nullopt));
}

TEST(SqlBackupTest, FileNameKeepsLettersDigitsUnderscoreAndHyphen)
{
    // 2024-03-05 01:02:03 at +05:30 is 2024-03-04 19:32:03 UTC.
    const core::DateTimeOffset moment(core::DateTime(2024, 3, 5, 1, 2, 3), 330);
    // The moment is the same for every case, so the table needs only the part before the stamp.
    const QString stamp = QStringLiteral("-20240304-193203.bak");
    // Each refused character becomes one underscore and runs are not merged: "v2 [x]" gives
    // "v2__x_", as the space and the bracket count separately. Counting goes by code point, so the
    // emoji gives one underscore although it takes two UTF-16 units. An empty name leaves just the
    // stamp.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Sales_2024-a"), QStringLiteral("Sales_2024-a")},
        {QStringLiteral("My Db.v2 [x]"), QStringLiteral("My_Db_v2__x_")},
        {QStringLiteral("Café Ñandú"), QStringLiteral("Café_Ñandú")},
        {QStringLiteral("Продажи_日本語_ǅ_ʰ"), QStringLiteral("Продажи_日本語_ǅ_ʰ")},
        {QStringLiteral("٣٤۵"), QStringLiteral("٣٤۵")},      // decimal digits of other scripts
        {QStringLiteral("½²Ⅻ"), QStringLiteral("___")},     // numbers that are not decimal digits
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        {QStringLiteral("'; DROP--"), QStringLiteral("___DROP--")},
        {QStringLiteral("tab\tnl\n"), QStringLiteral("tab_nl_")},
        {QStringLiteral("emoji😀"), QStringLiteral("emoji_")},
        {QString::fromUcs4(U"math\U0001D49C"), QString::fromUcs4(U"math\U0001D49C")}, // a letter beyond the BMP
        {QString(), QString()},
    };
    for (const auto &[database, stem] : cases)
        EXPECT_EQ(SqlBackup::FileName(database, moment), stem + stamp) << database.toStdString();
}

TEST(SqlBackupTest, TheFileNameTimeIsUtcWhateverTheOffset)
{
    const core::DateTime utc(2025, 12, 31, 23, 59, 59);
    for (const int offset : {-600, -1, 0, 60, 840}) {
        // The constructor takes the local clock reading and its offset in minutes. At 840 the
        // local time is already 2026-01-01 13:59:59, and at -600 it is 2025-12-31 13:59:59, yet
        // both must give the stamp of the same UTC second.
        const core::DateTimeOffset moment(utc.AddMinutes(offset), offset);
        EXPECT_EQ(SqlBackup::FileName(QStringLiteral("d"), moment), QStringLiteral("d-20251231-235959.bak")) << offset;
    }
}

TEST(SqlBackupTest, PathUsesTheFolderOwnSeparator)
{
    const QString file = QStringLiteral("d-20240101-000000.bak");
    // A missing or blank folder gives the bare file name. A folder that already ends in either
    // separator gets no second one. Otherwise a folder with a backslash in it gets a backslash, as
    // "C:/mixed\path" does, and one without gets a slash, as "backup" does. The separator comes
    // from the folder's text because the path belongs to the server, which may run another system
    // than this program.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, file},
        {QString(), file},
        {QStringLiteral("   "), file},
        {QStringLiteral("C:\\Backup\\"), QStringLiteral("C:\\Backup\\") + file},
        {QStringLiteral("C:\\Program Files\\MSSQL\\Backup"), QStringLiteral("C:\\Program Files\\MSSQL\\Backup\\") + file},
        {QStringLiteral("/var/opt/mssql/data/"), QStringLiteral("/var/opt/mssql/data/") + file},
        {QStringLiteral("/var/opt/mssql/data"), QStringLiteral("/var/opt/mssql/data/") + file},
        {QStringLiteral("C:/mixed\\path"), QStringLiteral("C:/mixed\\path\\") + file},
        {QStringLiteral("backup"), QStringLiteral("backup/") + file},
        {QStringLiteral("\\\\nas\\share/"), QStringLiteral("\\\\nas\\share/") + file},
    };
    for (const auto &[folder, path] : cases)
        EXPECT_EQ(SqlBackup::PathIn(folder, file), path) << folder.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(SqlBackupTest, StatementQuotesTheNameAndKeepsThePathOut)
{
    // The path appears only as the parameter @file, which the caller must bind when running the
    // statement. COPY_ONLY keeps the backup out of the regular backup sequence, and INIT
    // overwrites backup sets already in the file.
    EXPECT_EQ(SqlBackup::Statement(QStringLiteral("Sales")),
              QStringLiteral("BACKUP DATABASE [Sales] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;"));
    // A closing bracket in the name is doubled, so "a]b" becomes "[a]]b" and everything after it
    // stays inside the quoted name. Left single, it would end the name and the rest would run as
    // SQL.
    EXPECT_EQ(SqlBackup::Statement(QStringLiteral("a]b; DROP DATABASE x --")),
              QStringLiteral("BACKUP DATABASE [a]]b; DROP DATABASE x --] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;"));
}
