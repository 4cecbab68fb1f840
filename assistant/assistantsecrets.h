#pragma once

#include "assistant/assistantsettings.h"
#include "core/secretstore.h"

#include <QtCore/QString>

#include <memory>

namespace vintrell::assistant {

/// The providers' API keys, kept only in the OS secret store under "assistant-key:" and the
/// lower-case provider name, one key per provider. Nothing is cached: every question asks the
/// store again. Reading a key is the store's `Get` under `Key`, forgetting it the store's
/// `Remove` under the same name.
class AssistantSecrets
{
public:
    explicit AssistantSecrets(std::shared_ptr<core::ISecretStore> store);

    /// "assistant-key:anthropic" or "assistant-key:openai" (any value but `OpenAI` counts as
    /// Anthropic).
    static QString Key(AssistantProvider provider);

    /// The store holds a non-empty key for the provider; false when the store cannot be reached.
    bool Has(AssistantProvider provider) const;

    /// Stores the key trimmed of white space. Throws `AssistantException` for a blank key and
    /// when the OS secret store cannot be reached (with the store's failure as inner one).
    void Set(AssistantProvider provider, const QString &key) const;

    /// The store the keys live in.
    core::ISecretStore &Store() const { return *m_store; }

private:
    std::shared_ptr<core::ISecretStore> m_store;
};

} // namespace vintrell::assistant
