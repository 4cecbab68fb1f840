// Which resource and authority a server may name before the client asks Entra for a token on
// its behalf: each sub-rule of the allow-list, one row each.
#include "sql/tds/azuresqlsuffixes.h"
#include "sql/tds/detail/fedauthpolicy.h"

#include <gtest/gtest.h>

#include <cctype>

using vintrell::tds::detail::refuseFedAuth;

namespace {

// A row that is to be refused spoils one of these and keeps the other, so the refusal can only be
// due to the spoiled part.
const QString GoodResource = QStringLiteral("https://database.windows.net/");
const QString GoodAuthority = QStringLiteral("https://login.microsoftonline.com/72f988bf-86f1-41af-91ab-2d7cd011db47");

struct Case
{
    // Ends up in the test's name, so it has to stay unique even after everything but letters and
    // digits has become an underscore.
    const char *name;
    QString resource;
    QString authority;
    int refused; // 0: allowed, 1: the resource is refused, 2: the authority is refused
};

// Holds no state; it only ties the row type to the parameterised test.
class FedAuthPolicy : public ::testing::TestWithParam<Case>
{};

TEST_P(FedAuthPolicy, AllowsOnlyAzureSqlFromEntra)
{
    const Case &c = GetParam();
    // An empty string means allowed. Otherwise it is the finished message for the user, which is
    // why the test can compare the text itself.
    const QString refusal = refuseFedAuth(c.resource, c.authority);
    switch (c.refused) {
    case 0:
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        break;
    case 1:
        // Comparing the whole sentence checks two things at once: that the resource was blamed and
        // not the authority, and that it is quoted exactly as the server sent it.
        EXPECT_EQ(refusal, QStringLiteral("The server asked for an access token for \"%1\", which is not an Azure SQL "
                                          "database resource; no token was requested.")
                               .arg(c.resource));
        break;
    default:
        EXPECT_EQ(refusal, QStringLiteral("The server named \"%1\" as the authority for its access token, which is "
                                          "not a known Entra sign-in address; no token was requested.")
                               .arg(c.authority));
        break;
    }
}

// Port 443 passes because it is the default for https, so naming it changes nothing, while 8443 is
// another endpoint. A lone "?" is refused although the query after it is empty, so presence counts
// and not content. The bare host name has no scheme and is refused as well. The look-alike and the
// sub-host guard against comparing only the start or only the end of the host.
INSTANTIATE_TEST_SUITE_P(
    Rows, FedAuthPolicy,
    ::testing::Values(
        Case{"allowed", GoodResource, GoodAuthority, 0},
        Case{"allowed without slash", QStringLiteral("https://database.windows.net"), GoodAuthority, 0},
        Case{"allowed upper case host", QStringLiteral("https://DATABASE.windows.net/"), GoodAuthority, 0},
        Case{"allowed port 443", QStringLiteral("https://database.windows.net:443/"),
             QStringLiteral("https://login.microsoftonline.com:443/common"), 0},
        Case{"allowed national cloud", QStringLiteral("https://database.usgovcloudapi.net/"),
             QStringLiteral("https://login.microsoftonline.us/tenant"), 0},
        // The resource's sub-rules.
        Case{"resource user info", QStringLiteral("https://user@database.windows.net/"), GoodAuthority, 1},
        Case{"resource user and password", QStringLiteral("https://u:p@database.windows.net/"), GoodAuthority, 1},
        Case{"resource other port", QStringLiteral("https://database.windows.net:8443/"), GoodAuthority, 1},
        Case{"resource path", QStringLiteral("https://database.windows.net/other"), GoodAuthority, 1},
        Case{"resource query", QStringLiteral("https://database.windows.net/?x=1"), GoodAuthority, 1},
        Case{"resource empty query", QStringLiteral("https://database.windows.net/?"), GoodAuthority, 1},
        Case{"resource fragment", QStringLiteral("https://database.windows.net/#x"), GoodAuthority, 1},
        Case{"resource http", QStringLiteral("http://database.windows.net/"), GoodAuthority, 1},
        Case{"resource other host", QStringLiteral("https://management.azure.com/"), GoodAuthority, 1},
        Case{"resource look-alike host", QStringLiteral("https://database.windows.net.example.com/"), GoodAuthority, 1},
        Case{"resource sub-host", QStringLiteral("https://x.database.windows.net/"), GoodAuthority, 1},
        Case{"resource not a URL", QStringLiteral("database.windows.net"), GoodAuthority, 1},
        // The authority's sub-rules (a path names the tenant and is allowed there).
        Case{"authority user info", GoodResource, QStringLiteral("https://user@login.microsoftonline.com/common"), 2},
        Case{"authority other port", GoodResource, QStringLiteral("https://login.microsoftonline.com:8443/common"), 2},
        Case{"authority http", GoodResource, QStringLiteral("http://login.microsoftonline.com/common"), 2},
        Case{"authority other host", GoodResource, QStringLiteral("https://login.example.com/common"), 2},
        Case{"authority empty", GoodResource, QString(), 2}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "allowed port 443"
        // becomes allowed_port_443. The cast matters because isalnum is undefined for a negative
        // char.
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace

// The resources allowed are exactly the hosts of the Azure SQL suffixes the application uses to
// tell Azure SQL servers apart, so the two never disagree.
TEST(FedAuthPolicyList, AllowsTheHostOfEveryAzureSqlSuffix)
{
    // Going through the shared list means that a suffix added there is tested here without a new
    // row.
    for (const char16_t *suffix : vintrell::tds::AzureSqlSuffixes) {
        // Drops the suffix's first character, the separator before the host:
        // ".database.windows.net" gives "database.windows.net".
        const QString host = QStringView(suffix).mid(1).toString();
        EXPECT_TRUE(refuseFedAuth(QStringLiteral("https://") + host + QLatin1Char('/'), GoodAuthority).isEmpty())
            << host.toStdString();
        // With x put directly in front, the example becomes xdatabase.windows.net, a different
        // host that still ends in the same letters. It has to be refused, so the host must match
        // as a whole.
        EXPECT_FALSE(refuseFedAuth(QStringLiteral("https://x") + host + QLatin1Char('/'), GoodAuthority).isEmpty())
            << host.toStdString();
    }
}
