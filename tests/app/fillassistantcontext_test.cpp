// What the assistant is told about the main window: the platform rule and the two shapes of the
// context.
#include "app/fillassistantcontext.h"

#include <gtest/gtest.h>

namespace {

using vintrell::app::FillAssistantContext;
using vintrell::assistant::AssistantContext;
using vintrell::sql::SqlSignIn;
using vintrell::sql::SqlTarget;

// One server text with the platform name expected for it; `name` becomes the suffix of the
// generated test's name.
struct PlatformCase
{
    const char *name;
    const char *server;
    const char *platform;
};

class PlatformTest : public testing::TestWithParam<PlatformCase>
{
};

// Both sides are compared as standard strings, which GoogleTest prints readably when a case fails.
TEST_P(PlatformTest, UsesTheServerTextAsStored)
{
    EXPECT_EQ(FillAssistantContext::Platform(QString::fromUtf8(GetParam().server)).toStdString(), GetParam().platform);
}

// The rule is a match at the end of the text that ignores case. "tcp:" in front leaves the ending
// intact and still gives Azure SQL, while ",1433" or a blank behind it moves the suffix off the
// end and gives SQL Server. GoogleTest needs case names that are unique and free of blanks, which
// is why they are spelled as single words.
INSTANTIATE_TEST_SUITE_P(
    Servers, PlatformTest,
    testing::Values(PlatformCase{"Azure", "shop.database.windows.net", "Azure SQL"},
                    PlatformCase{"AzureInCapitals", "SHOP.Database.Windows.NET", "Azure SQL"},
                    PlatformCase{"SuffixAlone", ".database.windows.net", "Azure SQL"},
                    // The stored text is not trimmed, and no port or protocol is stripped.
                    PlatformCase{"WithPort", "shop.database.windows.net,1433", "SQL Server"},
                    PlatformCase{"TrailingBlank", "shop.database.windows.net ", "SQL Server"},
                    PlatformCase{"WithProtocol", "tcp:shop.database.windows.net", "Azure SQL"},
                    PlatformCase{"OtherCloud", "shop.database.chinacloudapi.cn", "SQL Server"},
                    PlatformCase{"WithoutDot", "shopdatabase.windows.net", "SQL Server"},
                    PlatformCase{"Local", "localhost", "SQL Server"},
                    PlatformCase{"Empty", "", "SQL Server"}),
    [](const testing::TestParamInfo<PlatformCase> &info) { return std::string(info.param.name); });

TEST(FillAssistantContextTest, WithoutAFillOnlyToolAndUser)
{
    // The two empty arguments are the platform and the SQL dialect, which are unknown without a
    // target.
    EXPECT_EQ(FillAssistantContext::Without(QStringLiteral("ana@contoso.com")),
              AssistantContext(QStringLiteral("Vintrell SQL Plentor"), {}, {}, QStringLiteral("ana@contoso.com")));
    // Nobody signed in: the field is absent, not an empty text.
    EXPECT_EQ(FillAssistantContext::Without(QString()), AssistantContext(QStringLiteral("Vintrell SQL Plentor")));
}

TEST(FillAssistantContextTest, WithAFillEveryFieldInItsPlace)
{
    const SqlTarget target(QStringLiteral("shop.database.windows.net"), QStringLiteral("Sales"), SqlSignIn::Entra);
    // The four texts in the braces are placeholders that all differ, so two swapped fields would
    // make the comparison below fail.
    const AssistantContext context = FillAssistantContext::With(
        target, QStringLiteral("ana@contoso.com"),
        {QStringLiteral("selection"), QStringLiteral("objects"), QStringLiteral("plan"), QStringLiteral("settings")});
    // The arguments are positional: tool, platform, dialect, user, server, database, target
    // sentence, selection, objects, an absent field, plan, settings and another absent field. The
    // platform is derived from the server text, and the target sentence joins database and server.
    EXPECT_EQ(context,
              AssistantContext(QStringLiteral("Vintrell SQL Plentor"), QStringLiteral("Azure SQL"), QStringLiteral("T-SQL"),
                               QStringLiteral("ana@contoso.com"), QStringLiteral("shop.database.windows.net"),
                               QStringLiteral("Sales"),
                               QStringLiteral("database Sales on shop.database.windows.net, which the fill adds rows to"),
                               QStringLiteral("selection"), QStringLiteral("objects"), {}, QStringLiteral("plan"),
                               QStringLiteral("settings"), {}));
    // No table selected: no selection and no objects, the rest as before.
    const AssistantContext bare = FillAssistantContext::With(target.WithServer(QStringLiteral("db1,1433")), QString(), {});
    // With the server changed to "db1,1433" the Azure suffix is gone, so the platform follows the
    // new text.
    EXPECT_EQ(bare.Platform(), QStringLiteral("SQL Server"));
    EXPECT_FALSE(bare.Selection());
    EXPECT_FALSE(bare.Objects());
    // A null user text becomes an absent field, as it does without a fill.
    EXPECT_FALSE(bare.SignedInAs());
    // The port stays in the sentence, since the server text is used as stored.
    EXPECT_EQ(bare.Target(), QStringLiteral("database Sales on db1,1433, which the fill adds rows to"));
}

} // namespace
