/*
 * Folds the events of an Anthropic answer stream into one StreamedAnswer. The events must come in
 * stream order, since a tool call is opened by its start event and later deltas find it by block
 * index. Each step returns only the text that its own event added, while the answer gathers the
 * whole. Event types without a branch change nothing and give an empty step.
 */
#include "assistant/anthropicevents.h"

#include "assistant/assistantexception.h"
#include "assistant/detail/providerjson.h"
#include "assistant/providerhttp.h"

namespace vintrell::assistant {

using detail::Json;

StreamStep AnthropicEvents::Step(StreamedAnswer &answer, const SseEvent &event, const QString &key)
{
    const Json data = detail::ParseJson(event.Data());
    detail::RequireObject(data, "event data");
    // The type inside the data wins; the event's name is used only when the data has no such
    // member. With neither, the type is empty and the event is ignored.
    QString type;
    if (const Json *member = detail::Member(data, "type"))
        type = detail::TextOf(*member);
    else
        type = event.Name().value_or(QString());

    StreamStep step;
    if (type == u"content_block_start") {
        const Json *block = detail::ObjectMember(data, "content_block");
        if (block != nullptr && detail::MemberIs(*block, "type", "tool_use")) {
            const qint32 index = detail::Int32Of(data.at("index"));
            StreamedAnswer::CallDraft call{detail::TextOf(block->at("id")), detail::TextOf(block->at("name")), {}};
            // The block index is the key by which later deltas find this call; a second start with
            // the same index replaces the draft.
            answer.calls.insert_or_assign(index, std::move(call));
        }
    } else if (type == u"content_block_delta") {
        const Json *delta = detail::ObjectMember(data, "delta");
        if (delta != nullptr && detail::MemberIs(*delta, "type", "input_json_delta")) {
            const auto call = answer.calls.find(detail::Int32Of(data.at("index")));
            // Input for a block that was not started as a tool call is dropped.
            if (call != answer.calls.end()) {
                if (const Json *partial = detail::Member(*delta, "partial_json"))
                    call->second.input += detail::TextOf(*partial);
            }
        } else if (delta != nullptr && detail::MemberIs(*delta, "type", "text_delta")) {
            step.piece = detail::TextOf(delta->at("text"));
            answer.text += step.piece;
        }
    } else if (type == u"message_start") {
        if (const Json *message = detail::ObjectMember(data, "message")) {
            const Json *model = detail::Member(*message, "model");
            if (model != nullptr && !model->is_null())
                answer.model = detail::TextOf(*model);
            const Json *usage = detail::ObjectMember(*message, "usage");
            if (const Json *tokens = usage != nullptr ? detail::Member(*usage, "input_tokens") : nullptr)
                answer.inputTokens = detail::Int32Of(*tokens);
        }
    } else if (type == u"message_delta") {
        const Json *delta = detail::ObjectMember(data, "delta");
        const Json *reason = delta != nullptr ? detail::Member(*delta, "stop_reason") : nullptr;
        // The reason can be null in the stream, and then an earlier one is kept.
        if (reason != nullptr && reason->is_string())
            answer.stopReason = detail::TextOf(*reason);
        const Json *usage = detail::ObjectMember(data, "usage");
        if (const Json *tokens = usage != nullptr ? detail::Member(*usage, "output_tokens") : nullptr)
            answer.outputTokens = detail::Int32Of(*tokens);
    } else if (type == u"error") {
        throw AssistantException(QStringLiteral("Anthropic stopped the answer: ")
                                 + ProviderHttp::ErrorMessage(event.Data(), key));
    }
    return step;
}

} // namespace vintrell::assistant
