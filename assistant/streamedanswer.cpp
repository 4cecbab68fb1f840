/*
 * Builds the finished reply from what a streamed answer has gathered, leaving the gathered fields
 * as they were.
 */
#include "assistant/streamedanswer.h"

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
    // Without a stop reason the answer is not refused, even when `refusalReason` is empty.
    const bool refused = stopReason.has_value() && *stopReason == refusalReason;
    return AssistantReply(text, model, inputTokens, outputTokens, stopReason, refused, std::move(list));
}

} // namespace vintrell::assistant
