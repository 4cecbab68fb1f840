#pragma once

#include <array>

namespace vintrell::tds {

/// The DNS suffixes of Azure SQL Database servers, each beginning with a dot: the public cloud
/// first, then the US government and China clouds, then the newer suffix under the general Azure
/// domain. The one list of what is Azure SQL: the client asks for access tokens only for these
/// hosts (without the dot), and the application treats a server whose name ends with one as
/// Azure SQL (no Windows sign-in, no certificate to trust, no backup).
inline constexpr std::array<const char16_t *, 4> AzureSqlSuffixes = {
    u".database.windows.net",
    u".database.usgovcloudapi.net",
    u".database.chinacloudapi.cn",
    u".database.azure.com",
};

} // namespace vintrell::tds
