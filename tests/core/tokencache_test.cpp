/*
 * Checks how the token cache reads and writes the JSON text that a secret store keeps under one
 * name. A test fills an in-memory store, or leaves it without an entry, builds a TokenCache on it
 * and compares what the cache returns, logs or writes back. Test and cache share the store, so a
 * test can swap the text under a live cache or inspect what Store wrote. Expiry times are set
 * relative to the current clock.
 */
#include "core/tokencache.h"

#include "tests/core/support/logcapture.h"
#include "tests/core/support/memorysecretstore.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <nlohmann/json.hpp>

using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

const QString Name = QStringLiteral("vintrell");
const QString Account = QStringLiteral("acct");

// The key "|s" is the tenant, a bar and the scopes: here no tenant and the single scope s, so a
// lookup with a null tenant and the scope s finds at-1. expiresOn is in whole seconds since the
// epoch.
QString soundCache(qint64 expiresOn)
{
    return QStringLiteral(R"({"acct":{"refreshToken":"rt-1","accessTokens":{"|s":{"token":"at-1","expiresOn":%1}}}})")
        .arg(expiresOn);
}

} // namespace

TEST(TokenCacheRead, SoundCacheGivesItsTokens)
{
    auto store = std::make_shared<MemorySecretStore>();
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    store->secrets[Name] = soundCache(later);
    const TokenCache cache(store, Name);
    EXPECT_EQ(cache.RefreshToken(Account), QStringLiteral("rt-1"));
    const auto token = cache.FindAccessToken(Account, QString(), {QStringLiteral("s")});
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->token, QStringLiteral("at-1"));
    EXPECT_EQ(token->expiresOn.toSecsSinceEpoch(), later);
    // Another account, tenant or scope finds nothing; a token about to expire is not handed out.
    EXPECT_FALSE(cache.RefreshToken(QStringLiteral("other")).has_value());
    EXPECT_FALSE(cache.FindAccessToken(Account, QStringLiteral("t"), {QStringLiteral("s")}).has_value());
    // The text changes under the same cache object, so the cache has to read the store again
    // rather than keep its first answer. With 60 seconds left the token has not expired, but it is
    // already too close to its end.
    store->secrets[Name] = soundCache(QDateTime::currentSecsSinceEpoch() + 60);
    EXPECT_FALSE(cache.FindAccessToken(Account, QString(), {QStringLiteral("s")}).has_value());
}

// Every damaged cache reads as an empty one, with one log line that quotes nothing of it, and
// the next answer replaces it with a sound cache.
TEST(TokenCacheRead, DamagedCacheIsAnEmptyCacheAndALogLine)
{
    // The rows go from a broken field out to a broken text. 1.5 is a number but not a whole one,
    // and 18446744073709551615 is 2^64-1, beyond the signed 64-bit range.
    const char *damaged[] = {
        R"({"acct":{"accessTokens":{"|s":{"expiresOn":1}}}})",
        R"({"acct":{"accessTokens":{"|s":{"token":"at-1"}}}})",
        R"({"acct":{"accessTokens":{"|s":{"token":7,"expiresOn":1}}}})",
        R"({"acct":{"accessTokens":{"|s":{"token":"at-1","expiresOn":"soon"}}}})",
        R"({"acct":{"accessTokens":{"|s":{"token":"at-1","expiresOn":1.5}}}})",
        R"({"acct":{"accessTokens":{"|s":{"token":"at-1","expiresOn":18446744073709551615}}}})",
        R"({"acct":{"accessTokens":{"|s":"at-1"}}})",
        R"({"acct":{"accessTokens":["at-1"]}})",
        R"({"acct":{"refreshToken":7}})",
        R"({"acct":{"refreshToken":null}})",
        R"({"acct":"rt-1"})",
        R"({"acct":null})",
        R"(["acct"])",
        R"("acct")",
        "null",
        "{\"acct\":",
        "not json",
    };
    for (const char *text : damaged) {
        SCOPED_TRACE(text);
        auto store = std::make_shared<MemorySecretStore>();
        store->secrets[Name] = QString::fromUtf8(text);
        TokenCache cache(store, Name);
        LogCapture log;
        EXPECT_FALSE(cache.RefreshToken(Account).has_value());
        EXPECT_FALSE(cache.FindAccessToken(Account, QString(), {QStringLiteral("s")}).has_value());
        const QStringList lines = log.Entries(QStringLiteral("SignIn"));
        EXPECT_EQ(lines, QStringList(2, QStringLiteral("The sign-in's token cache is damaged, so it is read as empty.")));

        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
        cache.Store(Account, QStringLiteral("rt-2"), QString(), {QStringLiteral("s")},
                    AccessToken{QStringLiteral("at-2"), later});
        EXPECT_EQ(cache.RefreshToken(Account), QStringLiteral("rt-2"));
        EXPECT_EQ(cache.FindAccessToken(Account, QString(), {QStringLiteral("s")})->token, QStringLiteral("at-2"));
        // Two lines come from the lookups before Store and the third from Store reading the
        // damaged text it replaces; the two lookups after it add none.
        EXPECT_EQ(log.Entries(QStringLiteral("SignIn")).size(), 3) << "the stored cache is sound again";
    }
}

TEST(TokenCacheRead, EmptyOrMissingCacheIsEmptyWithoutALogLine)
{
    // The second round stores a null string, which must count as no cache and not as damaged JSON.
    for (const bool present : {false, true}) {
        auto store = std::make_shared<MemorySecretStore>();
        if (present)
            store->secrets[Name] = QString();
        LogCapture log;
        EXPECT_FALSE(TokenCache(store, Name).RefreshToken(Account).has_value());
        EXPECT_TRUE(log.Entries().isEmpty());
    }
}

TEST(TokenCacheStore, ExpiredEntriesGoAndOtherAccountsStay)
{
    auto store = std::make_shared<MemorySecretStore>();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    store->secrets[Name] = QStringLiteral(
        R"({"other":{"refreshToken":"rt-o"},"acct":{"refreshToken":"rt-1","accessTokens":{"|old":{"token":"at-0","expiresOn":%1},"|s":{"token":"at-1","expiresOn":%2}}}})")
                               .arg(now - 10)
                               .arg(now + 3600);
    TokenCache cache(store, Name);
    // The null refresh token stands for an answer that brought none. The scopes go in as b, a and
    // appear in the key as "t|a b", so the order in which a caller lists them does not matter.
    cache.Store(Account, QString(), QStringLiteral("t"), {QStringLiteral("b"), QStringLiteral("a")},
                AccessToken{QStringLiteral("at-2"), QDateTime::currentDateTimeUtc().addSecs(3600)});
    // The stored text is parsed directly because a lookup gives nothing both for a removed entry
    // and for an expired one that is still there.
    const auto stored = nlohmann::ordered_json::parse(store->secrets[Name].toStdString());
    EXPECT_EQ(stored["other"]["refreshToken"], "rt-o");
    EXPECT_EQ(stored["acct"]["refreshToken"], "rt-1") << "an answer without a refresh token keeps the old one";
    EXPECT_FALSE(stored["acct"]["accessTokens"].contains("|old"));
    EXPECT_TRUE(stored["acct"]["accessTokens"].contains("|s"));
    EXPECT_EQ(stored["acct"]["accessTokens"]["t|a b"]["token"], "at-2");
}
