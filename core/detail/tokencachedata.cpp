/*
 * Checks, reads and updates a token cache held as JSON. Parse takes the text as a whole, so one
 * malformed account rejects the entire cache. The two readers go down level by level through
 * member, which gives null for a missing or wrongly typed level, so they also cope with a cache
 * that did not come from Parse. Store replaces wrongly typed levels with empty objects on its way
 * down.
 */
#include "core/detail/tokencachedata.h"

namespace vintrell::core::detail {

namespace {

using Json = TokenCacheData::Json;

// Looks a member up by type: none when it is missing or of another type. Never the const
// operator[], whose missing member is undefined behaviour.
const Json *member(const Json &object, const std::string &name, Json::value_t type)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    if (found == object.end() || found->type() != type)
        return nullptr;
    return &*found;
}

bool isWholeNumber(const Json &value)
{
    // Unsigned values beyond the signed range would wrap when read as int64: 9223372036854775807
    // passes, one more does not. A value written as 3600.0 is a float and fails.
    return value.is_number_integer() && (value.is_number_unsigned() ? value.get<std::uint64_t>() <= INT64_MAX : true);
}

bool isToken(const Json &entry)
{
    // contains must come before at, which throws for a missing member.
    return entry.is_object() && member(entry, "token", Json::value_t::string) && entry.contains("expiresOn")
           && isWholeNumber(entry.at("expiresOn"));
}

bool isAccount(const Json &account)
{
    if (!account.is_object())
        return false;
    if (account.contains("refreshToken") && !account.at("refreshToken").is_string())
        return false;
    // An account holding just a refresh token is well formed.
    if (!account.contains("accessTokens"))
        return true;
    const Json &tokens = account.at("accessTokens");
    if (!tokens.is_object())
        return false;
    for (const auto &entry : tokens.items())
        if (!isToken(entry.value()))
            return false;
    return true;
}

} // namespace

std::optional<Json> TokenCacheData::Parse(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return Json::object();
    // The false turns exceptions off: malformed text gives a discarded value, which the object
    // test below rejects.
    Json cache = Json::parse(*text, nullptr, false);
    if (!cache.is_object())
        return std::nullopt;
    for (const auto &account : cache.items())
        if (!isAccount(account.value()))
            return std::nullopt;
    return cache;
}

std::optional<std::string> TokenCacheData::RefreshToken(const Json &cache, const std::string &account)
{
    const Json *entry = member(cache, account, Json::value_t::object);
    const Json *refresh = entry ? member(*entry, "refreshToken", Json::value_t::string) : nullptr;
    if (!refresh)
        return std::nullopt;
    return refresh->get<std::string>();
}

std::optional<TokenCacheData::CachedToken> TokenCacheData::AccessToken(const Json &cache, const std::string &account,
                                                                       const std::string &key)
{
    const Json *entry = member(cache, account, Json::value_t::object);
    const Json *tokens = entry ? member(*entry, "accessTokens", Json::value_t::object) : nullptr;
    if (!tokens)
        return std::nullopt;
    const auto found = tokens->find(key);
    if (found == tokens->end() || !isToken(*found))
        return std::nullopt;
    return CachedToken{found->at("token").get<std::string>(), found->at("expiresOn").get<std::int64_t>()};
}

void TokenCacheData::Store(Json &cache, const std::string &account, const std::string &refreshToken,
                           const std::string &key, const CachedToken &token, std::int64_t now)
{
    if (!cache.is_object())
        cache = Json::object();
    // operator[] adds a missing account as null, which the next test turns into an object.
    Json &entry = cache[account];
    if (!entry.is_object())
        entry = Json::object();
    if (!refreshToken.empty())
        entry["refreshToken"] = refreshToken;
    // Taken after refreshToken is written: ordered_json keeps members in a vector, so adding one
    // can move the others and leave an earlier reference dangling.
    Json &tokens = entry["accessTokens"];
    if (!tokens.is_object())
        tokens = Json::object();
    // Expired entries go, so the entry does not grow without end.
    for (auto it = tokens.begin(); it != tokens.end();) {
        // isToken runs first so that at and get cannot throw on a malformed entry. With now at
        // 1000, an expiry of 999 is dropped and 1000 stays.
        if (!isToken(*it) || it->at("expiresOn").get<std::int64_t>() < now)
            it = tokens.erase(it);
        else
            ++it;
    }
    // Written after the purge, so the new token stays whatever its own expiry.
    tokens[key] = Json{{"token", token.token}, {"expiresOn", token.expiresOn}};
}

} // namespace vintrell::core::detail
