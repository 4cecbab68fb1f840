/*
 * Checks how a token is fetched through the az command-line tool, with a shell script standing in
 * for it. The fixture puts the script first on PATH, Mode writes the file that selects its
 * behaviour, Get runs a credential against it, and Args reads back the arguments it was given.
 * Mode has to come before Get, since the script reads its mode when it starts. ParseAnswer is also
 * tested directly, without any process. The remaining tests cover a tool that is missing, hangs,
 * is cancelled, or must not be started at all.
 */
#include "core/azureclicredential.h"

#include "core/authenticationerrors.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

// A fake "az" first on PATH. Its mode file picks what it does; it writes its arguments, one a
// line, next to itself.
const char *FakeAz = R"SH(#!/bin/sh
PATH=/usr/bin:/bin
printf '%s\n' "$@" > "$0.args"
case "$(cat "$0.mode")" in
token)
  echo '{"accessToken":"cli-token-123","expiresOn":"2030-01-02 03:04:05.000000","expires_on":1893553445,"tenant":"t","tokenType":"Bearer"}'
  ;;
notloggedin)
  echo "ERROR: Please run 'az login' to setup account." >&2
  exit 1
  ;;
broken)
  echo "ERROR: AADSTS700082: The refresh token has expired. Bearer abc.def" >&2
  exit 2
  ;;
garbage)
  echo 'not json'
  ;;
hangs)
  sleep 300 &
  echo $! > "$0.child"
  wait
  ;;
esac
)SH";

// The script, its mode file and its output share a temporary folder that belongs to the fixture
// object. GoogleTest makes a new object for each test, so files from one test are not seen by the
// next.
class AzureCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApp();
        // PATH belongs to the whole process, so the old value is kept here and put back in
        // TearDown, also for the test that replaces PATH entirely.
        m_oldPath = qgetenv("PATH");
        bin = m_folder.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/az"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(FakeAz);
        script.close();
        // Without the execute permission the script could not be started as a program.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_oldPath);
        // Short, so that the hanging tool is given up quickly; the expected message in that test
        // names this limit as "1 seconds".
        settings.cliTimeout = std::chrono::milliseconds(1000);
    }
    void TearDown() override { qputenv("PATH", m_oldPath); }

    // The ASSERT here only leaves this helper, not the test that called it. The file is flushed
    // and closed when it goes out of scope, before the tool can read it.
    void Mode(const char *mode)
    {
        QFile file(bin + QStringLiteral("/az.mode"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mode);
    }
    // The script ends each argument with a newline. The last one is cut off first, otherwise split
    // would add an empty entry: "account\nget-access-token\n" becomes two entries, not three.
    QStringList Args() const
    {
        QString text = ReadText(bin + QStringLiteral("/az.args"));
        text.chop(1);
        return text.isNull() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    // Builds a new credential from the current settings on each call, so a test can change
    // settings first, as the cancel test does with the timeout.
    AccessToken Get(TokenRequestContext context, CancellationToken cancel = {})
    {
        AzureCliCredential credential(settings);
        return Await(credential.GetTokenAsync(context, cancel));
    }

    QString bin;
    AzureSettings settings;

private:
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};

const QString Scope = QStringLiteral("https://database.windows.net/.default");

TEST_F(AzureCliTest, TokenFromTheToolWithAnArgumentList)
{
    Mode("token");
    // A null or blank tenant must add no arguments; a real one adds exactly the two in tail, after
    // the common ones.
    const struct
    {
        QString tenant;
        QStringList tail;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("  "), {}},
        {QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47"),
         {QStringLiteral("--tenant"), QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47")}},
    };
    for (const auto &c : cases) {
        const AccessToken token = Get({{Scope}, c.tenant, {}});
        EXPECT_EQ(token.token, QStringLiteral("cli-token-123"));
        // The script's answer holds both forms of the expiry. 1893553445 seconds is 2030-01-02
        // 03:04:05 UTC, so expecting UTC shows that "expires_on" is used, whatever the machine's
        // time zone.
        EXPECT_EQ(token.expiresOn, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
        EXPECT_EQ(Args(), QStringList({"account", "get-access-token", "--output", "json", "--scope", Scope}) + c.tail);
    }
}

TEST_F(AzureCliTest, FailuresOfTheTool)
{
    // A tool that is not signed in counts as unavailable; the other two count as failed
    // authentication. In "broken" the tool's error text is passed on, but the value after "Bearer"
    // must be masked. "garbage" exits with 0, so there only the parsing can fail.
    const struct
    {
        const char *mode;
        bool unavailable;
        QString message;
    } cases[] = {
        {"notloggedin", true, QStringLiteral("The Azure command-line tool is not signed in. Run az login, then try again.")},
        {"broken", false,
         QStringLiteral("The Azure command-line tool could not give a token: ERROR: AADSTS700082: The refresh token has "
                        "expired. Bearer ***")},
        {"garbage", false, QStringLiteral("The Azure command-line tool gave an answer that could not be read.")},
    };
    for (const auto &c : cases) {
        Mode(c.mode);
        try {
            Get({{Scope}, QString(), {}});
            ADD_FAILURE() << "no failure in mode " << c.mode;
        } catch (const CredentialUnavailableException &error) {
            EXPECT_TRUE(c.unavailable) << c.mode;
            EXPECT_EQ(error.message(), c.message);
        } catch (const AuthenticationFailedException &error) {
            EXPECT_FALSE(c.unavailable) << c.mode;
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// The tool's answer as newer versions give it (seconds since 1970 in "expires_on"), as older
// ones do (only "expiresOn", local time with microseconds), and damaged: members missing or of
// another type read as an answer that cannot be read, never as a token.
TEST(AzureCliAnswer, NewerOlderAndMalformedForms)
{
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1893553445, Qt::UTC);
    // The same clock reading taken in the machine's own time zone, as "expiresOn" means it. On a
    // machine set to UTC it equals epoch.
    const QDateTime local = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::LocalTime).toUTC();
    const QDateTime unreadable;
    // An "expires_on" that is a string, a fraction (1.5) or too large for a signed 64-bit number
    // (18446744073709551615) is passed over: with a readable "expiresOn" beside it the answer
    // still gives a token, without one it is refused. Fractions of a second are dropped, so
    // ".123456" gives the same time as no fraction.
    const struct
    {
        const char *json;
        QDateTime expiresOn; // invalid: the answer is refused
    } cases[] = {
        {R"({"accessToken":"t","expiresOn":"2030-01-02 03:04:05.000000","expires_on":1893553445})", epoch},
        {R"({"accessToken":"t","expires_on":1893553445})", epoch},
        {R"({"accessToken":"t","expiresOn":"2030-01-02 03:04:05.000000"})", local},
        {R"({"accessToken":"t","expiresOn":"2030-01-02 03:04:05"})", local},
        {R"({"accessToken":"t","expires_on":"1893553445","expiresOn":"2030-01-02 03:04:05.123456"})", local},
        {R"({"accessToken":"t","expires_on":1.5,"expiresOn":"2030-01-02 03:04:05.000000"})", local},
        {R"({"accessToken":"t","expires_on":18446744073709551615,"expiresOn":"2030-01-02 03:04:05"})", local},
        {R"({"accessToken":"t"})", unreadable},
        {R"({"accessToken":"t","expires_on":"soon"})", unreadable},
        {R"({"accessToken":"t","expires_on":18446744073709551615})", unreadable},
        {R"({"accessToken":"t","expiresOn":12})", unreadable},
        {R"({"accessToken":"t","expiresOn":"next tuesday"})", unreadable},
        {R"({"accessToken":"t","expiresOn":null})", unreadable},
        {R"({"accessToken":"","expires_on":1893553445})", unreadable},
        {R"({"accessToken":7,"expires_on":1893553445})", unreadable},
        {R"({"access_token":"t","expires_on":1893553445})", unreadable},
        {R"({"accessToken":null,"expires_on":1893553445})", unreadable},
        {R"(["t",1893553445])", unreadable},
        {R"("t")", unreadable},
        {"null", unreadable},
        {"", unreadable},
        {R"({"accessToken":"t","expires_on":1893553445)", unreadable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            const AccessToken token = AzureCliCredential::ParseAnswer(QByteArray(c.json));
            // Reached only when a token came back, so the row must have a valid expiry; the
            // handler below checks the opposite.
            EXPECT_TRUE(c.expiresOn.isValid()) << "a damaged answer gave a token";
            EXPECT_EQ(token.token, QStringLiteral("t"));
            EXPECT_EQ(token.expiresOn, c.expiresOn);
        } catch (const AuthenticationFailedException &error) {
            EXPECT_FALSE(c.expiresOn.isValid()) << error.message().toStdString();
            EXPECT_EQ(error.message(), QStringLiteral("The Azure command-line tool gave an answer that could not be read."));
        }
    }
}

TEST_F(AzureCliTest, MissingToolIsUnavailable)
{
    // PATH holds nothing but this empty folder, so neither the fake tool nor one installed on the
    // machine can be found.
    const QString empty = bin + QStringLiteral("/empty");
    QDir().mkpath(empty);
    qputenv("PATH", empty.toLocal8Bit());
    try {
        Get({{Scope}, QString(), {}});
        FAIL() << "no failure";
    } catch (const CredentialUnavailableException &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The Azure command-line tool (az) was not found.")));
    }
}

// Linux only. The state letter follows the program name, which stands in brackets and may itself
// contain brackets or spaces, so the text after the last ")" is used: "1234 (sleep) S 1" gives
// "S". No stat text means that the process is gone.
bool alive(const QString &pidText)
{
    const QString stat = ReadText(QStringLiteral("/proc/") + pidText.trimmed() + QStringLiteral("/stat"));
    if (stat.isEmpty())
        return false;
    // A zombie has ended; only nobody reaped it yet.
    return stat.section(QLatin1Char(')'), -1).trimmed().front() != QLatin1Char('Z');
}

// In this mode the script starts a 300-second sleep, writes its process id to az.child and waits.
// Killing the script alone would leave that sleep running, which is what the last check detects.
TEST_F(AzureCliTest, HungToolIsKilledWithItsChildren)
{
    Mode("hangs");
    QElapsedTimer timer;
    timer.start();
    try {
        Get({{Scope}, QString(), {}});
        FAIL() << "no failure";
    } catch (const AuthenticationFailedException &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The Azure command-line tool did not answer within 1 seconds, so it was stopped."));
    }
    EXPECT_LT(timer.elapsed(), 8000);
    const QString child = ReadText(bin + QStringLiteral("/az.child"));
    // An empty file would mean the script was stopped before it started its child, and the check
    // below would prove nothing.
    ASSERT_FALSE(child.isEmpty());
    // A killed process can take a moment to disappear, so its end is polled for up to 3 seconds.
    QElapsedTimer grace;
    grace.start();
    while (alive(child) && grace.elapsed() < 3000)
        QThread::msleep(50);
    EXPECT_FALSE(alive(child)) << "the tool's child outlived it";
}

TEST_F(AzureCliTest, CancelKillsTheTool)
{
    Mode("hangs");
    // Raised well above the 8-second check, so that only the cancel after 300 ms can end the call
    // in time.
    settings.cliTimeout = std::chrono::milliseconds(30'000);
    CancellationSource source;
    QTimer::singleShot(300, [&] { source.cancel(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(Get({{Scope}, QString(), {}}, source.token()), OperationCancelled);
    EXPECT_LT(timer.elapsed(), 8000);
}

TEST_F(AzureCliTest, UnsafeTenantOrScopeNeverRunsTheTool)
{
    Mode("token");
    // Shell characters, path steps, a scope that would read as an option, a scope with a space,
    // and any number of scopes other than one are all refused.
    const TokenRequestContext cases[] = {
        {{Scope}, QStringLiteral("x; touch p"), {}},
        {{Scope}, QStringLiteral("../x"), {}},
        {{Scope}, QStringLiteral("$(id)"), {}},
        {{QStringLiteral("--debug")}, QString(), {}},
        {{QStringLiteral("a b")}, QString(), {}},
        {{}, QString(), {}},
        {{Scope, Scope}, QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_THROW(Get(c), ArgumentError) << c.tenantId.toStdString() << " " << c.scopes.join('|').toStdString();
    // The script writes this file in every mode as soon as it runs, so its absence shows that no
    // case started the tool.
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/az.args")));
}

} // namespace
