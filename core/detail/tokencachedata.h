#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vintrell::core::detail {

/// The stored form of the token cache, checked member by member: an object of accounts, each an
/// object with an optional "refreshToken" string and an optional "accessTokens" object whose
/// entries are objects with a "token" string and an "expiresOn" whole number of seconds since
/// 1970. Pure JSON work, with no store and no log, so that it can be fuzzed on its own.
class TokenCacheData
{
public:
    using Json = nlohmann::ordered_json;

    struct CachedToken
    {
        std::string token;
        std::int64_t expiresOn = 0;
    };

    /// The cache read from its stored text, or none when the text is not a well-formed cache
    /// (malformed JSON, a member missing or of another type). No text at all is an empty cache.
    static std::optional<Json> Parse(const std::optional<std::string> &text);

    /// The account's refresh token, or none.
    static std::optional<std::string> RefreshToken(const Json &cache, const std::string &account);
    /// The access token stored under the key, whatever its expiry, or none.
    static std::optional<CachedToken> AccessToken(const Json &cache, const std::string &account,
                                                  const std::string &key);
    /// Adds or replaces what one token answer gave, dropping the account's tokens that expired
    /// before `now`; an empty refresh token keeps the one stored.
    static void Store(Json &cache, const std::string &account, const std::string &refreshToken,
                      const std::string &key, const CachedToken &token, std::int64_t now);
};

} // namespace vintrell::core::detail
