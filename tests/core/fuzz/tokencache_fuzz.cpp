// Fuzz target for the token cache reader: the input is the stored text of the cache. A text
// that is not a sound cache must read as none; any exception, crash or sanitizer report is a
// fault. A sound cache is then looked up and written to as the sign-in does.

#include "core/detail/tokencachedata.h"

#include <cstddef>
#include <cstdint>
#include <string>

using vintrell::core::detail::TokenCacheData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::optional<TokenCacheData::Json> cache = TokenCacheData::Parse(text);
    if (!cache)
        return 0;
    // Every account and key the input names, and one it does not.
    std::vector<std::pair<std::string, std::string>> lookups{{"acct", "|s"}};
    for (const auto &account : cache->items()) {
        lookups.emplace_back(account.key(), "|s");
        if (account.value().contains("accessTokens"))
            for (const auto &token : account.value().at("accessTokens").items())
                lookups.emplace_back(account.key(), token.key());
    }
    for (const auto &[account, key] : lookups) {
        TokenCacheData::RefreshToken(*cache, account);
        TokenCacheData::AccessToken(*cache, account, key);
    }
    TokenCacheData::Store(*cache, lookups.back().first, "rt", lookups.back().second, {"at", 1}, 0);
    // What was written reads back as a sound cache.
    if (!TokenCacheData::Parse(cache->dump(-1, ' ', false, TokenCacheData::Json::error_handler_t::replace)))
        __builtin_trap();
    return 0;
}
