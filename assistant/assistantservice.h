#pragma once

#include "assistant/assistantrecords.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantsettings.h"
#include "assistant/assistantsettingsstore.h"
#include "assistant/iassistantprovider.h"
#include "core/cancellation.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vintrell::assistant {

/// The one front of the assistant that the user interface calls: checks the set-up, reads the
/// key, shapes the history into messages ending with the context block and asks the provider the
/// settings name. Keeps nothing between calls: settings and key are read again every time.
/// Failures are `AssistantException`s whose sentence the user reads, except the caller's own
/// cancellation, which passes unchanged.
class AssistantService
{
public:
    /// `fixedProvider`, when given, answers every call instead of the provider the settings name.
    AssistantService(AssistantSettingsStore store, AssistantSecrets secrets,
                     std::shared_ptr<IAssistantProvider> fixedProvider = nullptr);

    const AssistantSettingsStore &Store() const { return m_store; }
    const AssistantSecrets &Secrets() const { return m_secrets; }

    /// One question with the saved settings; `onChunk` (may be empty) gets the answer piece by piece.
    QCoro::Task<AssistantReply> AskAsync(AssistantRequest request, ChunkCallback onChunk,
                                         core::CancellationToken cancel) const;
    /// The models of settings not saved yet; a blank endpoint is the public one, a blank key the
    /// saved one.
    QCoro::Task<SharedList<AssistantModel>> ModelsAsync(AssistantProvider provider, QString endpoint, QString key,
                                                        core::CancellationToken cancel) const;
    /// Asks the saved provider and model for a one-word reply.
    QCoro::Task<AssistantReply> TestAsync(core::CancellationToken cancel) const;

    /// A new provider object for the provider (any value but `OpenAI` is Anthropic).
    static std::shared_ptr<IAssistantProvider> ProviderFor(AssistantProvider provider);

    /// The messages sent for a request: the last 20 history entries, scrubbed and shaped so the
    /// conversation starts with the user and ends before any unanswered call, then the context
    /// block as the last user message.
    static SharedList<AssistantMessage> Messages(const AssistantRequest &request);

    /// How many history entries a request carries at most.
    static constexpr qsizetype HistoryLimit = 20;

private:
    AssistantSettings Ready() const;

    AssistantSettingsStore m_store;
    AssistantSecrets m_secrets;
    std::shared_ptr<IAssistantProvider> m_fixed;
};

} // namespace vintrell::assistant
