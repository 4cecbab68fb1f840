#include "assistant/detail/answerreading.h"

#include "assistant/ssereader.h"

namespace vintrell::assistant::detail {

QCoro::Task<AssistantReply> ReadAnswerAsync(core::HttpStream stream, QString provider, StreamedAnswer answer,
                                            StreamStepper step, QString refusalReason, ChunkCallback onChunk,
                                            core::CancellationToken cancel)
{
    // The reader owns the stream from here on and closes it when it goes, on every way out.
    SseReader reader(std::move(stream), provider);
    for (;;) {
        std::optional<SseEvent> event = co_await reader.NextAsync(cancel);
        if (!event)
            break;
        StreamStep next = step(answer, *event);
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

} // namespace vintrell::assistant::detail
