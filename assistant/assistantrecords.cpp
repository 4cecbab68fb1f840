/*
 * Implements the value records that pass between the conversation and a provider: messages,
 * actions, calls, context, request, reply and model. The constructors move their arguments into
 * place and check next to nothing, so odd combinations are kept as given. Each record can write
 * itself as text through RecordText, field by field. The hash functions thread one seed through
 * the fields in a fixed order, and the request's hash builds on that of its context. Absent texts
 * and shared lists go through the two hashOf helpers, which settle what counts as the same value.
 */
#include "assistant/assistantrecords.h"

#include "assistant/detail/recordtext.h"

#include <QtCore/QHash>

namespace vintrell::assistant {

namespace {

using detail::RecordText;

// The flag keeps an absent text apart from an empty one: the first mixes in only false, the second
// true and then "".
size_t hashOf(const std::optional<QString> &text, size_t seed)
{
    return text ? qHashMulti(seed, true, *text) : qHashMulti(seed, false);
}

// Hashes the list's address, not its elements. Two lists built separately from the same messages
// will normally hash differently, so a hashed lookup of a request or reply relies on the same list
// object being shared. A null list hashes as address 0.
template<class T>
size_t hashOf(const SharedList<T> &list, size_t seed)
{
    return qHashMulti(seed, reinterpret_cast<quintptr>(list.get()));
}

} // namespace

QString enumName(AssistantRole role)
{
    switch (role) {
    case AssistantRole::User:
        return QStringLiteral("User");
    case AssistantRole::Assistant:
        return QStringLiteral("Assistant");
    case AssistantRole::Action:
        return QStringLiteral("Action");
    case AssistantRole::Result:
        return QStringLiteral("Result");
    }
    // A value outside the four cases is written as its number, so the text is never empty.
    return QString::number(static_cast<qint32>(role));
}

// Nothing ties the optional fields to the role: a User message with a call id is accepted and kept
// as it is.
AssistantMessage::AssistantMessage(AssistantRole role, QString text, std::optional<QString> callId,
                                   std::optional<QString> action, std::optional<QString> arguments)
    : m_role(role), m_text(std::move(text)), m_callId(std::move(callId)), m_action(std::move(action)),
      m_arguments(std::move(arguments))
{
}

QString AssistantMessage::toString() const
{
    return RecordText("AssistantMessage")
        .add("Role", enumName(m_role))
        .add("Text", m_text)
        .add("CallId", m_callId)
        .add("Action", m_action)
        .add("Arguments", m_arguments)
        .finish();
}

AssistantAction::AssistantAction(QString name, QString description, QString parameters, bool changes)
    : m_name(std::move(name)), m_description(std::move(description)), m_parameters(std::move(parameters)),
      m_changes(changes)
{
}

QString AssistantAction::toString() const
{
    return RecordText("AssistantAction")
        .add("Name", m_name)
        .add("Description", m_description)
        .add("Parameters", m_parameters)
        .add("Changes", m_changes)
        .finish();
}

// The arguments stay the raw text that was passed in. They are not parsed here, so a reader must
// cope with invalid JSON, as AssistantBlocks::ArgumentLines does by returning such text unchanged.
AssistantCall::AssistantCall(QString id, QString name, QString arguments)
    : m_id(std::move(id)), m_name(std::move(name)), m_arguments(std::move(arguments))
{
}

QString AssistantCall::toString() const
{
    return RecordText("AssistantCall").add("Id", m_id).add("Name", m_name).add("Arguments", m_arguments).finish();
}

// All thirteen parameters have the same type, so two swapped arguments still compile. A change of
// order here must be repeated in every caller, among them Scrub in assistantprompt.cpp, which
// passes them by position.
AssistantContext::AssistantContext(Text tool, Text platform, Text dialect, Text signedInAs, Text server,
                                   Text database, Text target, Text selection, Text objects, Text differences,
                                   Text statistics, Text rules, Text output)
    : m_tool(std::move(tool)), m_platform(std::move(platform)), m_dialect(std::move(dialect)),
      m_signedInAs(std::move(signedInAs)), m_server(std::move(server)), m_database(std::move(database)),
      m_target(std::move(target)), m_selection(std::move(selection)), m_objects(std::move(objects)),
      m_differences(std::move(differences)), m_statistics(std::move(statistics)), m_rules(std::move(rules)),
      m_output(std::move(output))
{
}

QString AssistantContext::toString() const
{
    return RecordText("AssistantContext")
        .add("Tool", m_tool)
        .add("Platform", m_platform)
        .add("Dialect", m_dialect)
        .add("SignedInAs", m_signedInAs)
        .add("Server", m_server)
        .add("Database", m_database)
        .add("Target", m_target)
        .add("Selection", m_selection)
        .add("Objects", m_objects)
        .add("Differences", m_differences)
        .add("Statistics", m_statistics)
        .add("Rules", m_rules)
        .add("Output", m_output)
        .finish();
}

// A null history becomes an empty list, so History() can be walked without a null check. The
// actions get no such treatment: a null list stays null and must be tested before use.
AssistantRequest::AssistantRequest(AssistantContext context, SharedList<AssistantMessage> history, QString task,
                                   SharedList<AssistantAction> actions)
    : m_context(std::move(context)),
      m_history(history ? std::move(history) : makeList<AssistantMessage>({})),
      m_task(std::move(task)), m_actions(std::move(actions))
{
}

QString AssistantRequest::toString() const
{
    return RecordText("AssistantRequest")
        .add("Context", m_context.toString())
        .add("History", m_history)
        .add("Task", m_task)
        .add("Actions", m_actions)
        .finish();
}

// The list of calls may be null, which NeedsActions treats like an empty one.
AssistantReply::AssistantReply(QString text, QString model, qint32 inputTokens, qint32 outputTokens,
                               std::optional<QString> stopReason, bool refused, SharedList<AssistantCall> calls)
    : m_text(std::move(text)), m_model(std::move(model)), m_inputTokens(inputTokens), m_outputTokens(outputTokens),
      m_stopReason(std::move(stopReason)), m_refused(refused), m_calls(std::move(calls))
{
}

// A reply without a stop reason counts as not cut.
bool AssistantReply::WasCut() const
{
    // Anthropic says "max_tokens", OpenAI "length"; the comparison is exact.
    return m_stopReason && (*m_stopReason == u"max_tokens" || *m_stopReason == u"length");
}

bool AssistantReply::NeedsActions() const
{
    return m_calls && !m_calls->empty();
}

QString AssistantReply::toString() const
{
    // The last two entries are not stored fields but are worked out from the stop reason and the
    // calls at the time of writing.
    return RecordText("AssistantReply")
        .add("Text", m_text)
        .add("Model", m_model)
        .add("InputTokens", m_inputTokens)
        .add("OutputTokens", m_outputTokens)
        .add("StopReason", m_stopReason)
        .add("Refused", m_refused)
        .add("Calls", m_calls)
        .add("WasCut", WasCut())
        .add("NeedsActions", NeedsActions())
        .finish();
}

AssistantModel::AssistantModel(QString id, QString name, std::optional<core::DateTimeOffset> released)
    : m_id(std::move(id)), m_name(std::move(name)), m_released(std::move(released))
{
}

QString AssistantModel::toString() const
{
    // The explicit optional gives both branches a common type, since a plain QString and
    // std::nullopt have none.
    return RecordText("AssistantModel")
        .add("Id", m_id)
        .add("Name", m_name)
        .add("Released", m_released ? std::optional<QString>(m_released->ToString()) : std::nullopt)
        .finish();
}

// Records that compare equal must hash equal, here and in the overloads below. Leaving a compared
// field out of a hash costs only collisions, but adding one that equality ignores would make
// lookups miss.
size_t qHash(const AssistantMessage &message, size_t seed)
{
    seed = qHashMulti(seed, static_cast<qint32>(message.Role()), message.Text());
    seed = hashOf(message.CallId(), seed);
    seed = hashOf(message.Action(), seed);
    return hashOf(message.Arguments(), seed);
}

size_t qHash(const AssistantAction &action, size_t seed)
{
    return qHashMulti(seed, action.Name(), action.Description(), action.Parameters(), action.Changes());
}

size_t qHash(const AssistantCall &call, size_t seed)
{
    return qHashMulti(seed, call.Id(), call.Name(), call.Arguments());
}

size_t qHash(const AssistantContext &context, size_t seed)
{
    // The loop goes over pointers, so no text is copied. Because each step feeds the next seed,
    // position matters: a name under Server and the same name under Database lead to different
    // inputs. A field added to the context needs its entry here to take part in the hash.
    for (const auto *field : {&context.Tool(), &context.Platform(), &context.Dialect(), &context.SignedInAs(),
                              &context.Server(), &context.Database(), &context.Target(), &context.Selection(),
                              &context.Objects(), &context.Differences(), &context.Statistics(), &context.Rules(),
                              &context.Output()})
        seed = hashOf(*field, seed);
    return seed;
}

size_t qHash(const AssistantRequest &request, size_t seed)
{
    seed = qHash(request.Context(), seed);
    // History and actions count by list identity, while the context and the task count by content.
    seed = hashOf(request.History(), seed);
    seed = qHashMulti(seed, request.Task());
    return hashOf(request.Actions(), seed);
}

size_t qHash(const AssistantReply &reply, size_t seed)
{
    // WasCut and NeedsActions are left out, because they follow from the stop reason and the
    // calls, which are hashed.
    seed = qHashMulti(seed, reply.Text(), reply.Model(), reply.InputTokens(), reply.OutputTokens());
    seed = hashOf(reply.StopReason(), seed);
    seed = qHashMulti(seed, reply.Refused());
    return hashOf(reply.Calls(), seed);
}

size_t qHash(const AssistantModel &model, size_t seed)
{
    seed = qHashMulti(seed, model.Id(), model.Name());
    // Only the tick count of the release enters the hash, so two release values with equal
    // UtcTicks() hash alike however else they differ. The flag keeps a model without a release
    // date apart from one whose tick count is 0.
    return model.Released() ? qHashMulti(seed, true, model.Released()->UtcTicks()) : qHashMulti(seed, false);
}

} // namespace vintrell::assistant
