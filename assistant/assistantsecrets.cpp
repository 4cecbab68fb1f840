/*
 * Builds the store name of each provider's API key and checks and saves keys under it, so writing
 * and reading meet at the same entry.
 */
#include "assistant/assistantsecrets.h"

#include "assistant/assistantexception.h"
#include "core/textutil.h"

namespace vintrell::assistant {

AssistantSecrets::AssistantSecrets(std::shared_ptr<core::ISecretStore> store) : m_store(std::move(store)) { }

QString AssistantSecrets::Key(AssistantProvider provider)
{
    // A saved key is found only under the exact name it was saved with, so changing this text
    // would orphan keys already stored.
    return QStringLiteral("assistant-key:") + core::ToLowerInvariant(AssistantSettings::NameOf(provider));
}

bool AssistantSecrets::Has(AssistantProvider provider) const
{
    const auto key = m_store->Get(Key(provider));
    return key && !key->isEmpty();
}

void AssistantSecrets::Set(AssistantProvider provider, const QString &key) const
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        throw AssistantException(QStringLiteral("The key is empty."));
    // Only an unreachable store becomes a sentence here; other failures pass unchanged.
    try {
        m_store->Set(Key(provider), trimmed);
    } catch (const core::SecureStoreUnavailableException &) {
        throw AssistantException(
            QStringLiteral("The key could not be kept: the system's secure store cannot be reached. On Linux, install "
                           "and unlock a keyring such as gnome-keyring."),
            std::current_exception());
    }
}

} // namespace vintrell::assistant
