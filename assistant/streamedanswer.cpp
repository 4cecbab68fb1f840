#include "assistant/streamedanswer.h"

#include "assistant/ssereader.h"

namespace vintrell::assistant {

AssistantReply StreamedAnswer::ToReply(QStringView refusalReason) const
{
    SharedList<AssistantCall> list;
    if (!calls.empty()) {
        std::vector<AssistantCall> made;
        made.reserve(calls.size());
        for (const auto &[index, call] : calls)
            made.emplace_back(call.id, call.name, call.input.isEmpty() ? QStringLiteral("{}") : call.input);
        list = makeList(std::move(made));
    }
    const bool refused = stopReason.has_value() && *stopReason == refusalReason;
    return AssistantReply(text, model, inputTokens, outputTokens, stopReason, refused, std::move(list));
}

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

} // namespace vintrell::assistant
