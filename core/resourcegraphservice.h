#pragma once

#include "core/azuresettings.h"
#include "core/cancellation.h"
#include "core/httpmessage.h"
#include "core/resourcegraphmessages.h"
#include "core/tokencredential.h"

#include <memory>

namespace vintrell::core {

/// Runs Azure Resource Graph queries.
class IResourceGraphService
{
public:
    virtual ~IResourceGraphService() = default;

    /// Every row of the query, page after page, in the order they arrived. `tenantId` null or
    /// empty means the account's home tenant.
    virtual QCoro::Task<std::vector<nlohmann::ordered_json>> QueryAsync(QString query, QString tenantId,
                                                                        CancellationToken cancel) = 0;
};

/// Speaks the Resource Graph "resources" operation over HTTPS with one token per query; every
/// page request goes through the logged HTTP send.
class ResourceGraphService : public IResourceGraphService
{
public:
    explicit ResourceGraphService(std::shared_ptr<TokenCredential> credential, AzureSettings settings = {});

    QCoro::Task<std::vector<nlohmann::ordered_json>> QueryAsync(QString query, QString tenantId,
                                                                CancellationToken cancel) override;

    /// The words of an error answer: "code: message" from its "error" object, else the reason
    /// phrase, else "Unknown error".
    static QString ReadError(const HttpResponse &response);

private:
    QCoro::Task<ResourceGraphResponse> GetPageAsync(ResourceGraphRequest request, QString token,
                                                    CancellationToken cancel) const;

    std::shared_ptr<TokenCredential> m_credential;
    AzureSettings m_settings;
};

} // namespace vintrell::core
