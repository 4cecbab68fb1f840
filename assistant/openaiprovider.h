#pragma once

#include "assistant/providerbase.h"
#include "assistant/providerhttp.h"

#include <QtCore/QStringList>

#include <chrono>

namespace vintrell::assistant {

/// The OpenAI Chat Completions API: one streamed request per question, and the chat models the
/// key can use. Keeps no state between calls.
class OpenAIProvider final : public ProviderBase
{
public:
    /// The provider name every failure sentence begins with.
    static constexpr const char *DisplayName = "OpenAI";
    static constexpr int MaxTokens = 16000;

    /// `timeLimit` bounds each exchange with the provider, a streamed answer included.
    explicit OpenAIProvider(std::chrono::milliseconds timeLimit = ProviderHttp::TimeLimit);

    /// Words that mark a model as something other than a chat model.
    static const QStringList &ExcludedWords();
    /// The id, lower-cased per unit, starts with "gpt-" or "o" and a digit, and holds no
    /// excluded word.
    static bool IsChatModel(QStringView id);

    /// The request body of an ask, compact JSON text.
    static QByteArray Body(const AssistantSettings &settings, const QString &system,
                           const std::vector<AssistantMessage> &messages, const std::vector<AssistantAction> &actions);
    /// The chat models of a listing's body (the first `ProviderHttp::ModelCountLimit`), sorted; a
    /// "created" outside the dates fails.
    static std::vector<AssistantModel> Models(const QByteArray &body);
};

} // namespace vintrell::assistant
