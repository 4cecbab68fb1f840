#pragma once

#include "assistant/providerbase.h"
#include "assistant/providerhttp.h"

#include <QtCore/QStringList>

#include <chrono>

namespace vintrell::assistant {

/// The Anthropic Messages API: one streamed request per question, and the key's model list.
/// Keeps no state between calls.
class AnthropicProvider final : public ProviderBase
{
public:
    /// The provider name every failure sentence begins with.
    static constexpr const char *DisplayName = "Anthropic";
    /// The API version every request names.
    static constexpr const char *ApiVersion = "2026-10-21";
    /// The beta feature a current model's request asks for.
    static constexpr const char *Beta = "server-side-fallback-2026-07-01";
    static constexpr int MaxTokens = 16000;

    /// `timeLimit` bounds each exchange with the provider, a streamed answer included.
    explicit AnthropicProvider(std::chrono::milliseconds timeLimit = ProviderHttp::TimeLimit);

    /// The model families that get the beta header and the two extra body members.
    static const QStringList &CurrentFamilies();
    /// The identifier, trimmed, begins with a current family's prefix, ignoring case.
    static bool IsCurrent(QStringView model);

    /// The request body of an ask, compact JSON text.
    static QByteArray Body(const AssistantSettings &settings, const QString &system,
                           const std::vector<AssistantMessage> &messages, const std::vector<AssistantAction> &actions);
    /// The model list of a listing's body (its first `ProviderHttp::ModelCountLimit` models), sorted.
    static std::vector<AssistantModel> Models(const QByteArray &body);
};

} // namespace vintrell::assistant
