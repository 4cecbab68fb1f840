#pragma once

// The plain records every part of the assistant passes around: a conversation's messages, the
// actions a host offers to the model and the calls of them, what the user is looking at, one
// request, one reply and one model of a provider's list. All are immutable values; none holds a
// key or a password. Equality compares every field in declaration order (texts ordinally);
// lists compare as the same list object, never item by item.

#include "core/datetimeoffset.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace vintrell::assistant {

/// A read-only list that copies of a record share; two are equal only when they are the same
/// list object (or both null, where a field may be null).
template<class T>
using SharedList = std::shared_ptr<const std::vector<T>>;

/// A new list holding `items`.
template<class T>
SharedList<T> makeList(std::vector<T> items)
{
    return std::make_shared<const std::vector<T>>(std::move(items));
}

/// The kind of one entry of a conversation.
enum class AssistantRole : qint32 {
    /// Words of the user; also the last message of every request, which carries the context block.
    User = 0,
    /// Answer text of the model.
    Assistant = 1,
    /// A call of an action that the model asked for.
    Action = 2,
    /// The result text of one action call, sent back to the model.
    Result = 3,
};

/// The member name ("User", "Assistant", "Action", "Result"), or the number of another value.
QString enumName(AssistantRole role);

/// One entry of a conversation's history.
class AssistantMessage
{
public:
    AssistantMessage(AssistantRole role, QString text, std::optional<QString> callId = std::nullopt,
                     std::optional<QString> action = std::nullopt, std::optional<QString> arguments = std::nullopt);

    AssistantRole Role() const { return m_role; }
    /// The user's words, the answer, the answer text shown with a call, or an action's result.
    const QString &Text() const { return m_text; }
    /// The provider's id of the call (`Action` and `Result` entries only).
    const std::optional<QString> &CallId() const { return m_callId; }
    /// The name of the action called (`Action` entries only).
    const std::optional<QString> &Action() const { return m_action; }
    /// The call's arguments as JSON text (`Action` entries only).
    const std::optional<QString> &Arguments() const { return m_arguments; }

    bool operator==(const AssistantMessage &other) const = default;
    QString toString() const;

private:
    AssistantRole m_role;
    QString m_text;
    std::optional<QString> m_callId;
    std::optional<QString> m_action;
    std::optional<QString> m_arguments;
};

/// An action that the host offers to the model as a tool.
class AssistantAction
{
public:
    AssistantAction(QString name, QString description, QString parameters, bool changes);

    /// The tool name the model uses (lower-case words joined by "_").
    const QString &Name() const { return m_name; }
    /// One or two sentences that tell the model what the action does.
    const QString &Description() const { return m_description; }
    /// A JSON Schema object, as JSON text, for the action's arguments.
    const QString &Parameters() const { return m_parameters; }
    /// The action changes something, so the user confirms each call before it runs.
    bool Changes() const { return m_changes; }

    bool operator==(const AssistantAction &other) const = default;
    QString toString() const;

private:
    QString m_name;
    QString m_description;
    QString m_parameters;
    bool m_changes;
};

/// One call of an action, as the model asked for it.
class AssistantCall
{
public:
    AssistantCall(QString id, QString name, QString arguments);

    /// The provider's id of the call, echoed back with its result.
    const QString &Id() const { return m_id; }
    const QString &Name() const { return m_name; }
    /// The arguments as JSON text.
    const QString &Arguments() const { return m_arguments; }

    bool operator==(const AssistantCall &other) const = default;
    QString toString() const;

private:
    QString m_id;
    QString m_name;
    QString m_arguments;
};

/// Thirteen texts that describe what the user is looking at, in the order the context block
/// writes them; each may be absent or blank.
class AssistantContext
{
public:
    using Text = std::optional<QString>;

    explicit AssistantContext(Text tool = {}, Text platform = {}, Text dialect = {}, Text signedInAs = {},
                     Text server = {}, Text database = {}, Text target = {}, Text selection = {},
                     Text objects = {}, Text differences = {}, Text statistics = {}, Text rules = {},
                     Text output = {});

    const Text &Tool() const { return m_tool; }
    const Text &Platform() const { return m_platform; }
    /// The SQL dialect that answers must use.
    const Text &Dialect() const { return m_dialect; }
    const Text &SignedInAs() const { return m_signedInAs; }
    const Text &Server() const { return m_server; }
    const Text &Database() const { return m_database; }
    /// The side that changes are made to.
    const Text &Target() const { return m_target; }
    const Text &Selection() const { return m_selection; }
    /// Schema text of the objects in view.
    const Text &Objects() const { return m_objects; }
    /// Differences between two sides.
    const Text &Differences() const { return m_differences; }
    /// Figures about the work.
    const Text &Statistics() const { return m_statistics; }
    /// Settings and rules in force.
    const Text &Rules() const { return m_rules; }
    /// Output of the last run.
    const Text &Output() const { return m_output; }

    bool operator==(const AssistantContext &other) const = default;
    QString toString() const;

private:
    Text m_tool;
    Text m_platform;
    Text m_dialect;
    Text m_signedInAs;
    Text m_server;
    Text m_database;
    Text m_target;
    Text m_selection;
    Text m_objects;
    Text m_differences;
    Text m_statistics;
    Text m_rules;
    Text m_output;
};

/// One question to the model.
class AssistantRequest
{
public:
    /// A null history becomes a new empty list.
    AssistantRequest(AssistantContext context, SharedList<AssistantMessage> history, QString task,
                     SharedList<AssistantAction> actions = nullptr);

    /// What the user is looking at now.
    const AssistantContext &Context() const { return m_context; }
    /// The conversation so far, oldest first; never null.
    const SharedList<AssistantMessage> &History() const { return m_history; }
    /// The user's current question; empty when the model carries on after action results.
    const QString &Task() const { return m_task; }
    /// The actions offered as tools; null means none.
    const SharedList<AssistantAction> &Actions() const { return m_actions; }

    bool operator==(const AssistantRequest &other) const = default;
    QString toString() const;

private:
    AssistantContext m_context;
    SharedList<AssistantMessage> m_history;
    QString m_task;
    SharedList<AssistantAction> m_actions;
};

/// The outcome of one request.
class AssistantReply
{
public:
    AssistantReply(QString text, QString model, qint32 inputTokens, qint32 outputTokens,
                   std::optional<QString> stopReason, bool refused, SharedList<AssistantCall> calls = nullptr);

    /// The whole answer text (the streamed pieces joined).
    const QString &Text() const { return m_text; }
    /// The model that answered, as the provider names it.
    const QString &Model() const { return m_model; }
    qint32 InputTokens() const { return m_inputTokens; }
    qint32 OutputTokens() const { return m_outputTokens; }
    /// The provider's reason for stopping, as it sent it.
    const std::optional<QString> &StopReason() const { return m_stopReason; }
    /// The provider refused or filtered the answer.
    bool Refused() const { return m_refused; }
    /// The actions the model asks to run, in the order sent; may be null.
    const SharedList<AssistantCall> &Calls() const { return m_calls; }

    /// The answer stopped at the output limit: `StopReason` is exactly "max_tokens" or "length".
    bool WasCut() const;
    /// `Calls` holds at least one call.
    bool NeedsActions() const;

    bool operator==(const AssistantReply &other) const = default;
    QString toString() const;

private:
    QString m_text;
    QString m_model;
    qint32 m_inputTokens;
    qint32 m_outputTokens;
    std::optional<QString> m_stopReason;
    bool m_refused;
    SharedList<AssistantCall> m_calls;
};

/// One entry of a provider's model list.
class AssistantModel
{
public:
    AssistantModel(QString id, QString name, std::optional<core::DateTimeOffset> released = std::nullopt);

    /// The id to put in the settings and requests.
    const QString &Id() const { return m_id; }
    /// The display name (the id where the provider gives none).
    const QString &Name() const { return m_name; }
    /// When the provider says the model was created.
    const std::optional<core::DateTimeOffset> &Released() const { return m_released; }

    /// `Released` compares as an instant: the same moment at two offsets is equal.
    bool operator==(const AssistantModel &other) const = default;
    QString toString() const;

private:
    QString m_id;
    QString m_name;
    std::optional<core::DateTimeOffset> m_released;
};

size_t qHash(const AssistantMessage &message, size_t seed = 0);
size_t qHash(const AssistantAction &action, size_t seed = 0);
size_t qHash(const AssistantCall &call, size_t seed = 0);
size_t qHash(const AssistantContext &context, size_t seed = 0);
/// Lists by identity, as equality compares them.
size_t qHash(const AssistantRequest &request, size_t seed = 0);
size_t qHash(const AssistantReply &reply, size_t seed = 0);
/// `Released` by its instant, as equality compares it.
size_t qHash(const AssistantModel &model, size_t seed = 0);

} // namespace vintrell::assistant
