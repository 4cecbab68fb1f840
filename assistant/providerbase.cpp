/*
 * Runs the two exchanges every provider shares, asking a question and listing models, with the
 * differences taken from the wire's strings and function pointers. Both build a signed request
 * first, then pass it on with the time limit and cancellation token. An ask also gets its headers
 * and JSON body before it is sent.
 */
#include "assistant/providerbase.h"

#include <QtCore/QUrl>

namespace vintrell::assistant {

ProviderBase::ProviderBase(Wire wire, std::chrono::milliseconds timeLimit)
    : m_wire(std::move(wire)), m_timeLimit(timeLimit)
{
}

core::HttpRequest ProviderBase::Request(QByteArray method, const AssistantSettings &settings, const QString &path,
                                        const QString &key) const
{
    // The path is appended to the endpoint as plain text, so the slash between them comes from the
    // path, as in "/v1/models".
    core::HttpRequest request =
        core::HttpRequest::WithCredential(std::move(method), QUrl(settings.EndpointOrDefault() + path));
    m_wire.sign(request, key);
    return request;
}

QCoro::Task<AssistantReply> ProviderBase::AskAsync(AssistantSettings settings, QString key, QString system,
                                                   SharedList<AssistantMessage> messages,
                                                   SharedList<AssistantAction> actions, ChunkCallback onChunk,
                                                   core::CancellationToken cancel)
{
    core::HttpRequest ask = Request("POST", settings, m_wire.askPath, key);
    ask.request.setRawHeader("accept", "text/event-stream");
    if (m_wire.askHeaders)
        m_wire.askHeaders(ask, settings);
    // A null list becomes an empty vector, so the wire's body function can take plain references
    // and needs no null test.
    JsonContent content;
    content.text = m_wire.body(settings, system, messages ? *messages : std::vector<AssistantMessage>{},
                               actions ? *actions : std::vector<AssistantAction>{});
    content.SetOn(ask);

    // The strings are passed by value, so the running exchange does not depend on this object's
    // wire or on the settings.
    QCoro::Task<AssistantReply> asking =
        detail::AskAsync(std::move(ask), m_wire.displayName, key, settings.Model(), m_wire.step,
                         m_wire.refusalReason, std::move(onChunk), m_timeLimit, cancel);
    AssistantReply reply = co_await asking;
    co_return reply;
}

QCoro::Task<SharedList<AssistantModel>> ProviderBase::ListModelsAsync(AssistantSettings settings, QString key,
                                                                      core::CancellationToken cancel)
{
    core::HttpRequest list = Request("GET", settings, m_wire.modelsPath, key);
    // Taken before the exchange: nothing of the provider is read once it is under way.
    const auto models = m_wire.models;
    QCoro::Task<QByteArray> fetching =
        detail::FetchAsync(std::move(list), m_wire.displayName, key, m_timeLimit, cancel);
    const QByteArray body = co_await fetching;
    // The body is parsed only once it has arrived whole, and a parse failure reaches whoever
    // awaits this task.
    co_return makeList(models(body));
}

} // namespace vintrell::assistant
