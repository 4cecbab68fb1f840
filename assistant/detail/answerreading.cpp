#include "assistant/detail/answerreading.h"

#include "assistant/providerhttp.h"
#include "assistant/ssereader.h"

namespace vintrell::assistant::detail {

QCoro::Task<AssistantReply> AskAsync(core::HttpRequest request, QString provider, QString key, QString model,
                                     EventStep step, QString refusalReason, ChunkCallback onChunk,
                                     std::chrono::milliseconds limit, core::CancellationToken cancel)
{
    core::HttpStream stream = co_await ProviderHttp::SendAsync(std::move(request), provider, key, limit, cancel);
    // The reader owns the stream from here on and closes it when it goes, on every way out.
    SseReader reader(std::move(stream), provider);
    StreamedAnswer answer(std::move(model));
    for (;;) {
        std::optional<SseEvent> event = co_await reader.NextAsync(cancel);
        if (!event)
            break;
        StreamStep next = step(answer, *event, key);
        if (!next.piece.isEmpty() && onChunk) {
            co_await onChunk(next.piece);
            cancel.throwIfCancellationRequested();
        }
        if (next.done)
            break;
    }
    reader.Close();
    co_return answer.ToReply(refusalReason);
}

QCoro::Task<QByteArray> FetchAsync(core::HttpRequest request, QString provider, QString key,
                                   std::chrono::milliseconds limit, core::CancellationToken cancel)
{
    core::HttpStream stream = co_await ProviderHttp::SendAsync(std::move(request), provider, key, limit, cancel);
    QByteArray body = co_await stream.ReadAllAsync(cancel);
    stream.Close();
    co_return body;
}

} // namespace vintrell::assistant::detail
