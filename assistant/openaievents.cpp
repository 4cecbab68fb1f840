/*
 * Applies one event of a chat completion stream to the answer gathered so far and hands back the
 * text it added. All state between events lives in the answer, so events must come in the order
 * they arrived. Text and call arguments grow by appending, while the model, token counts and stop
 * reason take the latest value sent.
 */
#include "assistant/openaievents.h"

#include "assistant/assistantexception.h"
#include "assistant/detail/providerjson.h"
#include "assistant/providerhttp.h"

namespace vintrell::assistant {

using detail::Json;

namespace {

void readToolCalls(StreamedAnswer &answer, const Json &toolCalls)
{
    for (const Json &element : toolCalls) {
        detail::RequireObject(element, "a tool call");
        const Json *indexMember = detail::Member(element, "index");
        // A fragment without an index takes the number of drafts so far: with drafts 0 and 1
        // present it becomes 2.
        const qint32 index =
            indexMember != nullptr ? detail::Int32Of(*indexMember) : static_cast<qint32>(answer.calls.size());
        // The first fragment for an index creates its draft; later ones find the same draft and
        // add to it.
        StreamedAnswer::CallDraft &call = answer.calls[index];
        if (const Json *id = detail::Member(element, "id"); id != nullptr && id->is_string())
            call.id = detail::TextOf(*id);
        const Json *function = detail::Member(element, "function");
        if (function == nullptr)
            continue;
        detail::RequireObject(*function, "a tool call's function");
        if (const Json *name = detail::Member(*function, "name"); name != nullptr && name->is_string())
            call.name = detail::TextOf(*name);
        // Arguments come in parts and are appended, unlike the id and name: "{\"a\"" followed by
        // ":1}" gives "{\"a\":1}". A part alone need not be valid JSON, so nothing is parsed here.
        if (const Json *arguments = detail::Member(*function, "arguments"); arguments != nullptr && arguments->is_string())
            call.input += detail::TextOf(*arguments);
    }
}

} // namespace

StreamStep OpenAIEvents::Step(StreamedAnswer &answer, const SseEvent &event, const QString &key)
{
    StreamStep step;
    // This end marker is not JSON, so it must be caught before the parse, which would throw on it.
    if (event.Data() == u"[DONE]") {
        step.done = true;
        return step;
    }
    const Json data = detail::ParseJson(event.Data());
    detail::RequireObject(data, "event data");
    if (detail::ObjectMember(data, "error") != nullptr)
        throw AssistantException(QStringLiteral("OpenAI stopped the answer: ")
                                 + ProviderHttp::ErrorMessage(event.Data(), key));
    if (const Json *model = detail::Member(data, "model"); model != nullptr && model->is_string())
        answer.model = detail::TextOf(*model);
    // Usage is read before the choices are looked at, since the event that carries the totals can
    // have an empty choices array and returns just below.
    if (const Json *usage = detail::ObjectMember(data, "usage")) {
        if (const Json *tokens = detail::Member(*usage, "prompt_tokens"))
            answer.inputTokens = detail::Int32Of(*tokens);
        if (const Json *tokens = detail::Member(*usage, "completion_tokens"))
            answer.outputTokens = detail::Int32Of(*tokens);
    }
    const Json *choices = detail::Member(data, "choices");
    if (choices == nullptr || !choices->is_array() || choices->empty())
        return step;
    const Json &choice = detail::RequireObject(choices->front(), "a choice");
    if (const Json *delta = detail::Member(choice, "delta")) {
        detail::RequireObject(*delta, "a choice's delta");
        if (const Json *content = detail::Member(*delta, "content"); content != nullptr && content->is_string()) {
            step.piece = detail::TextOf(*content);
            // The text is kept twice: the piece is what gets shown now, the answer holds the
            // whole.
            answer.text += step.piece;
        }
        if (const Json *toolCalls = detail::Member(*delta, "tool_calls"); toolCalls != nullptr && toolCalls->is_array())
            readToolCalls(answer, *toolCalls);
    }
    // The reason is null until the last piece of a choice, so only a string may set it.
    if (const Json *reason = detail::Member(choice, "finish_reason"); reason != nullptr && reason->is_string())
        answer.stopReason = detail::TextOf(*reason);
    return step;
}

} // namespace vintrell::assistant
