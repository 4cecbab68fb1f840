#pragma once

#include "assistant/assistantrecords.h"
#include "assistant/assistantsettings.h"
#include "core/cancellation.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vintrell::assistant {

/// Takes one non-empty piece of answer text; the provider awaits the task before it reads on, so
/// the pieces arrive one at a time and in order.
using ChunkCallback = std::function<QCoro::Task<>(QString piece)>;

/// A model provider: one streamed question and the list of models a key can use. Failing to
/// reach the provider is a `core::HttpRequestException`, the client's time limit one of kind
/// `Timeout`; the provider's own refusals are `AssistantException`s.
class IAssistantProvider
{
public:
    virtual ~IAssistantProvider() = default;

    /// Sends the system prompt, the messages (oldest first, ending with the user message that
    /// holds the context block) and the offered actions (null counts as none), hands each piece
    /// of answer text to `onChunk` (may be empty) and returns the whole reply.
    virtual QCoro::Task<AssistantReply> AskAsync(AssistantSettings settings, QString key, QString system,
                                                 SharedList<AssistantMessage> messages,
                                                 SharedList<AssistantAction> actions, ChunkCallback onChunk,
                                                 core::CancellationToken cancel) = 0;
    /// The models the key can use, newest first.
    virtual QCoro::Task<SharedList<AssistantModel>> ListModelsAsync(AssistantSettings settings, QString key,
                                                                    core::CancellationToken cancel) = 0;
};

} // namespace vintrell::assistant
