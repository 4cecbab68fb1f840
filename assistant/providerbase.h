#pragma once

#include "assistant/detail/answerreading.h"
#include "assistant/iassistantprovider.h"
#include "assistant/providerhttp.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <chrono>
#include <vector>

namespace vintrell::assistant {

/// What every model provider does alike: a request to a path of the endpoint signed with the
/// key, the streamed ask read event by event, the fetch of the model list, and one time limit
/// for each exchange; failures become the sentences `ProviderHttp` and the answer reading make,
/// each beginning with the provider's name. A provider gives only what sets it apart, as a
/// `Wire`. Keeps no state between calls, and reads nothing of itself once an exchange is under
/// way.
class ProviderBase : public IAssistantProvider
{
public:
    /// The parts of one provider's exchanges that differ from another's.
    struct Wire
    {
        /// The provider name every failure sentence begins with.
        QString displayName;
        /// The paths after the endpoint of an ask and of the model list.
        QString askPath;
        QString modelsPath;
        /// Puts the key and the provider's fixed headers on every request.
        void (*sign)(core::HttpRequest &request, const QString &key) = nullptr;
        /// Puts on an ask the headers its settings call for, after the others; may be null.
        void (*askHeaders)(core::HttpRequest &request, const AssistantSettings &settings) = nullptr;
        /// The request body of an ask.
        QByteArray (*body)(const AssistantSettings &settings, const QString &system,
                           const std::vector<AssistantMessage> &messages,
                           const std::vector<AssistantAction> &actions) = nullptr;
        /// The handling of one event of an answer stream.
        detail::EventStep step = nullptr;
        /// The stop reason that means the provider refused.
        QString refusalReason;
        /// The model list of a listing's body.
        std::vector<AssistantModel> (*models)(const QByteArray &body) = nullptr;
    };

    std::chrono::milliseconds TimeLimit() const { return m_timeLimit; }

    QCoro::Task<AssistantReply> AskAsync(AssistantSettings settings, QString key, QString system,
                                         SharedList<AssistantMessage> messages, SharedList<AssistantAction> actions,
                                         ChunkCallback onChunk, core::CancellationToken cancel) final;
    QCoro::Task<SharedList<AssistantModel>> ListModelsAsync(AssistantSettings settings, QString key,
                                                            core::CancellationToken cancel) final;

protected:
    /// `timeLimit` bounds each exchange with the provider, a streamed answer included.
    ProviderBase(Wire wire, std::chrono::milliseconds timeLimit);

private:
    /// A request of `method` to `path` after the settings' endpoint, signed.
    core::HttpRequest Request(QByteArray method, const AssistantSettings &settings, const QString &path,
                              const QString &key) const;

    Wire m_wire;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace vintrell::assistant
