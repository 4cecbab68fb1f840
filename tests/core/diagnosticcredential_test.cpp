/*
 * Checks that DiagnosticCredential passes a token request on to the credential it wraps, returns
 * the outcome unaltered and writes at most one log entry about it. Each test wraps a
 * FakeCredential, opens a LogCapture and awaits one GetTokenAsync call, so the "Token" entries
 * read afterwards describe that call. A token yields a line with scopes, tenant, label, duration
 * and UTC expiry. A failure yields a line with its message and reaches the caller as the same
 * exception object, while a cancellation yields no line.
 */
#include "core/diagnosticcredential.h"

#include "core/authenticationerrors.h"
#include "tests/core/support/logcapture.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

// Answers with a fixed token or throws a fixed failure, and remembers what it was asked.
class FakeCredential : public TokenCredential
{
public:
    // The body is a coroutine, so the rethrown failure is held in the task and surfaces where the
    // task is awaited, not at the call.
    QCoro::Task<AccessToken> GetTokenAsync(TokenRequestContext context, CancellationToken) override
    {
        // Recorded before the failure check, so a request that ends in an exception counts too.
        asked.append(context);
        if (failure)
            std::rethrow_exception(failure);
        // A copy: g++ 12 moves from a member named in co_return.
        co_return AccessToken(token);
    }

    AccessToken token;
    // Null means success; when set, it takes precedence over the token.
    std::exception_ptr failure;
    QList<TokenRequestContext> asked;
};

struct LineCase
{
    QStringList scopes;
    // Empty or blank is logged as "the home tenant".
    QString tenant;
    QString label;
    QDateTime expiry;
    QString expected; // the line up to " in <n> ms", then the expiry part
    // Time of day in UTC, whatever offset the expiry carries.
    QString until;
};

class DiagnosticCredentialLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(DiagnosticCredentialLine, OneLinePerTokenWithoutTheToken)
{
    EnsureApp();
    const LineCase c = GetParam();
    auto inner = std::make_shared<FakeCredential>();
    inner->token = {QStringLiteral("eyJ0eXAiOiJKV1QifQ.secret-token-text"), c.expiry};
    DiagnosticCredential credential(inner, c.label);
    LogCapture log;

    TokenRequestContext context{c.scopes, c.tenant, {}};
    const AccessToken token = Await(credential.GetTokenAsync(context, {}));

    EXPECT_EQ(token.token, inner->token.token);
    EXPECT_EQ(token.expiresOn, inner->token.expiresOn);
    // ASSERT rather than EXPECT, because the next lines index the first element.
    ASSERT_EQ(inner->asked.size(), 1);
    EXPECT_EQ(inner->asked[0].scopes, c.scopes);
    // Compared with the raw value: the row whose tenant is two blanks must hand those blanks on,
    // even though its line says "the home tenant".
    EXPECT_EQ(inner->asked[0].tenantId, c.tenant);

    const QStringList lines = log.Entries(QStringLiteral("Token"));
    ASSERT_EQ(lines.size(), 1);
    // The duration differs from run to run, so only it is a pattern. The fixed parts are escaped
    // because scopes contain dots, and the anchors make any extra text fail.
    const QRegularExpression shape(QLatin1Char('^') + QRegularExpression::escape(c.expected)
                                   + QStringLiteral(" in \\d+ ms, good until ")
                                   + QRegularExpression::escape(c.until) + QStringLiteral(" UTC$"));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
    // Searches what Entries() returns without a name, so the token text may not turn up outside
    // the "Token" lines either.
    EXPECT_FALSE(log.Entries().join('\n').contains(QStringLiteral("secret-token-text")));
}

// The last two rows prove the conversion to UTC: 12:00:00 at +5:30 (19800 seconds) becomes
// 06:30:00, and 01:15:00 at -8 hours becomes 09:15:00. The second row shows several scopes joined
// by a space.
INSTANTIATE_TEST_SUITE_P(
    Lines, DiagnosticCredentialLine,
    ::testing::Values(
        LineCase{{QStringLiteral("https://database.windows.net/.default")}, QString(), QStringLiteral("az login"),
                 QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC),
                 QStringLiteral("Got a token for https://database.windows.net/.default in the home tenant with az login"),
                 QStringLiteral("03:04:05")},
        LineCase{{QStringLiteral("a/.default"), QStringLiteral("b/user.read")}, QStringLiteral("  "),
                 QStringLiteral("the browser sign-in"), QDateTime(QDate(2030, 1, 2), QTime(23, 59, 59), Qt::UTC),
                 QStringLiteral("Got a token for a/.default b/user.read in the home tenant with the browser sign-in"),
                 QStringLiteral("23:59:59")},
        LineCase{{QStringLiteral("s")}, QStringLiteral("contoso.onmicrosoft.com"), QStringLiteral("az login"),
                 QDateTime(QDate(2030, 1, 2), QTime(12, 0, 0), QTimeZone(5 * 3600 + 1800)),
                 QStringLiteral("Got a token for s in tenant contoso.onmicrosoft.com with az login"),
                 QStringLiteral("06:30:00")},
        LineCase{{QStringLiteral("s")}, QStringLiteral("t"), QStringLiteral("az login"),
                 QDateTime(QDate(2030, 1, 2), QTime(1, 15, 0), QTimeZone(-8 * 3600)),
                 QStringLiteral("Got a token for s in tenant t with az login"), QStringLiteral("09:15:00")}));

TEST(DiagnosticCredential, FailureIsLoggedOnceAndPassedOnItself)
{
    EnsureApp();
    auto inner = std::make_shared<FakeCredential>();
    inner->failure = std::make_exception_ptr(AuthenticationFailedException(QStringLiteral("The sign-in was refused.")));
    DiagnosticCredential credential(inner, QStringLiteral("the browser sign-in"));
    LogCapture log;

    std::exception_ptr caught;
    try {
        Await(credential.GetTokenAsync({{QStringLiteral("x/.default")}, QString(), {}}, {}));
    } catch (...) {
        caught = std::current_exception();
    }
    ASSERT_TRUE(caught);
    // Two exception_ptr values are equal only if they refer to the same exception object, so a new
    // exception with the same type and text would fail here.
    EXPECT_EQ(caught, inner->failure) << "a copy or a wrapper reached the caller";

    const QStringList lines = log.Entries(QStringLiteral("Token"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
        "A token for x/.default in the home tenant with the browser sign-in failed: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("The sign-in was refused.")));
}

TEST(DiagnosticCredential, CancellationPassesWithoutALine)
{
    EnsureApp();
    auto inner = std::make_shared<FakeCredential>();
    // Uses the same failure path as the test above; only the exception type decides that nothing
    // is logged.
    inner->failure = std::make_exception_ptr(OperationCancelled());
    DiagnosticCredential credential(inner, QStringLiteral("az login"));
    LogCapture log;
    EXPECT_THROW(Await(credential.GetTokenAsync({{QStringLiteral("x")}, QString(), {}}, {})), OperationCancelled);
    EXPECT_TRUE(log.Entries(QStringLiteral("Token")).isEmpty());
}

} // namespace
