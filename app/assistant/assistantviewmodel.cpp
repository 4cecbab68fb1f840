/*
 * Runs a conversation in which one question may take several requests. `AskAsync` sends the
 * history, streams the reply into an answer message, passes each requested action to `RunAsync`
 * and sends the results back until a reply needs no action. An action that changes something holds
 * the loop at `m_pending` until it is decided. The messages a question adds are recorded, so that
 * `Undo` can take them back after a failure or a stop. After a `co_await` the coroutines test
 * their `QPointer`s before touching members, because this object or a message may have gone
 * meanwhile.
 */
#include "app/assistant/assistantviewmodel.h"

#include "assistant/assistantexception.h"
#include "assistant/assistantsettingsstore.h"
#include "desktop/errortext.h"

#include <utility>

namespace vintrell::app {

using assistant::AssistantAction;
using assistant::AssistantCall;
using assistant::AssistantContext;
using assistant::AssistantException;
using assistant::AssistantMessage;
using assistant::AssistantReply;
using assistant::AssistantRequest;
using assistant::AssistantRole;

namespace {

// A question makes at most this many requests; the last reply must answer in text.
constexpr int PassLimit = 7;

// The line a failure shows: an assistant failure's own sentence, else the shared short text.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AssistantException &error) {
        return error.message();
    } catch (...) {
        return desktop::ErrorText::Short(std::current_exception());
    }
}

// Rethrowing is how the type behind an `exception_ptr` is found. The callers need it because a
// stop ends the whole question, while another failure of an action is only reported to the model.
bool isCancellation(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const core::OperationCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The call and result entries of an action message, as the service's history holds them.
void appendAction(std::vector<AssistantMessage> &history, const AssistantMessageViewModel &message)
{
    // The message must hold a call, as it is dereferenced here without a test.
    const AssistantCall &call = *message.Call();
    history.emplace_back(AssistantRole::Action, message.text(), call.Id(), call.Name(), call.Arguments());
    // The call's id stands in both entries and ties the result to its call. A message without a
    // result yet gives an empty text.
    history.emplace_back(AssistantRole::Result, message.Result().value_or(QString()), call.Id());
}

} // namespace

AssistantViewModel::AssistantViewModel(std::shared_ptr<const assistant::AssistantService> service,
                                       ContextProvider context, Copier copier,
                                       std::optional<assistant::AssistantActions> actions, QObject *parent)
    : QObject(parent),
      m_service(std::move(service)),
      m_context(std::move(context)),
      m_copier(std::move(copier)),
      m_actions(std::move(actions)),
      m_messages(new AssistantMessageList(this))
{
    connect(&m_state, &desktop::OperationState::isBusyChanged, this, &AssistantViewModel::isBusyChanged);
    connect(&m_state, &desktop::OperationState::errorChanged, this, &AssistantViewModel::errorChanged);
    m_askCommand = new desktop::AsyncCommand([this](core::CancellationToken cancel) { return AskAsync(std::move(cancel)); },
                                             [this] { return CanAsk(); }, this);
    // A stopped question still counts as running until its coroutine ends. The flag is set first,
    // so the refresh after the cancel already finds the command disabled and stop cannot be asked
    // twice.
    m_askCancelCommand = new desktop::Command(
        [this] {
            m_stopAsked = true;
            m_askCommand->cancelCommand()->execute();
            m_askCancelCommand->refresh();
        },
        [this] { return m_askCommand->running() && !m_stopAsked; }, this);
    connect(m_askCommand, &desktop::AsyncCommand::runningChanged, this, [this] {
        // Reset before the refresh, so that each new question offers stop again.
        if (m_askCommand->running())
            m_stopAsked = false;
        m_askCancelCommand->refresh();
    });
    m_sendCommand = new desktop::Command([this] { Send(); }, [this] { return CanSend(); }, this);
    m_clearCommand = new desktop::Command([this] { Clear(); }, [this] { return CanClear(); }, this);
    // A parameter that is not an assistant message becomes null in the cast, and `Copy` ignores
    // null.
    m_copyCommand = new ParameterCommand(
        [this](const QVariant &parameter) { Copy(qobject_cast<AssistantMessageViewModel *>(parameter.value<QObject *>())); },
        this);
    m_copyTextCommand = new ParameterCommand([this](const QVariant &parameter) { CopyText(parameter.toString()); }, this);
    // What may run depends on whether a question is under way.
    connect(&m_state, &desktop::OperationState::isBusyChanged, this, [this] {
        m_askCommand->refresh();
        m_sendCommand->refresh();
        m_clearCommand->refresh();
    });
    refresh();
}

AssistantViewModel::~AssistantViewModel()
{
    // The command is a child of this object and is deleted by `~QObject`, after this body, so it
    // can still be used here.
    if (m_askCommand->running())
        m_askCommand->cancelCommand()->execute();
}

void AssistantViewModel::setInput(const QString &input)
{
    if (input == m_input)
        return;
    m_input = input;
    emit inputChanged();
    m_askCommand->refresh();
    m_sendCommand->refresh();
}

void AssistantViewModel::refresh()
{
    std::optional<assistant::AssistantSettings> settings;
    try {
        settings = m_service->Store().Load();
    } catch (const assistant::AssistantSettingsFileError &) {
        // An unreadable settings file counts as no set-up here; asking names the failure.
    }
    // The test of `settings` comes first and keeps the secrets from being asked without a
    // provider. With settings but no key, this is false while `using` still names the provider and
    // model.
    const bool setUp = settings && m_service->Secrets().Has(settings->Provider());
    const QString using_ = settings ? settings->ProviderName() + QStringLiteral(", ") + settings->Model() : QString();
    if (setUp != m_isSetUp) {
        m_isSetUp = setUp;
        emit isSetUpChanged();
    }
    if (using_ != m_using) {
        m_using = using_;
        emit usingChanged();
    }
}

bool AssistantViewModel::CanAsk() const
{
    return !isBusy() && !m_input.trimmed().isEmpty();
}

bool AssistantViewModel::CanSend() const
{
    // While an action waits for its decision the question is still busy, yet sending must work,
    // because the typed text is then the reason for skipping it.
    return (!isBusy() || m_pending) && !m_input.trimmed().isEmpty();
}

bool AssistantViewModel::CanClear() const
{
    return !isBusy() && m_messages->count() > 0;
}

void AssistantViewModel::Send()
{
    if (m_pending) {
        const QString note = m_input.trimmed();
        // The box is emptied before `Decide`, so the order holds even if the waiting `RunAsync`
        // resumes inside that call.
        setInput(QString());
        m_pending->Decide(false, note);
        return;
    }
    if (m_askCommand->canRun() && CanAsk())
        m_askCommand->execute();
}

// An action message becomes two entries and a message without text is left out. A question, one
// action and its answer thus give four entries: user, action, result, assistant.
std::vector<AssistantMessage> AssistantViewModel::History() const
{
    std::vector<AssistantMessage> history;
    for (int i = 0; i < m_messages->count(); ++i) {
        const AssistantMessageViewModel &message = *m_messages->At(i);
        if (message.isAction()) {
            appendAction(history, message);
        } else if (!message.text().isEmpty()) {
            history.emplace_back(message.isUser() ? AssistantRole::User : AssistantRole::Assistant, message.text());
        }
    }
    return history;
}

QCoro::Task<> AssistantViewModel::AskAsync(core::CancellationToken cancel)
{
    QPointer<AssistantViewModel> self(this);
    const QString question = m_input.trimmed();
    // Taken before the new messages join the list; otherwise the question would be sent twice, in
    // the history and as the task.
    std::vector<AssistantMessage> history = History();

    auto *user = new AssistantMessageViewModel(true, question, this);
    QPointer<AssistantMessageViewModel> answer = new AssistantMessageViewModel(false, QString(), this);
    m_messages->Append(user);
    m_messages->Append(answer);
    RaiseIsEmpty();
    setInput(QString());
    setError(std::nullopt);
    const quint64 run = m_state.Begin();
    std::vector<QPointer<AssistantMessageViewModel>> added{user, answer};

    // Kept by the frame: the service and the actions stay while a request is out, even if this
    // view model goes.
    const std::shared_ptr<const assistant::AssistantService> service = m_service;
    const assistant::SharedList<AssistantAction> offered = m_actions ? m_actions->Offered() : nullptr;
    // Each piece is appended to the answer as it streams in; the answer re-cuts only its tail.
    const assistant::ChunkCallback onChunk = [answer](QString piece) -> QCoro::Task<> {
        if (answer)
            answer->AppendText(piece);
        co_return;
    };

    int passes = 0;
    QString task = question;
    std::exception_ptr failure;
    try {
        for (;;) {
            // Built anew for every pass, so the context is current and the history includes the
            // actions run so far.
            AssistantRequest request(m_context ? m_context() : AssistantContext(), assistant::makeList(history), task,
                                     offered);
            const AssistantReply reply = co_await service->AskAsync(std::move(request), onChunk, cancel);
            if (!self || !answer)
                co_return;
            if (!reply.NeedsActions()) {
                // The full text of the reply replaces the pieces streamed so far.
                answer->setText(reply.Text());
                if (reply.Refused())
                    answer->SetNote(reply.Model() + QStringLiteral(" would not answer this."));
                else if (reply.WasCut())
                    answer->SetNote(QStringLiteral("Cut short at the model's limit. Ask for the rest."));
                else
                    answer->SetNote(std::nullopt);
                break;
            }
            // `passes` counts the finished rounds of actions. With a limit of 7, seven rounds run,
            // and an eighth reply that still asks for actions fails here before any of its calls
            // run.
            if (passes == PassLimit)
                throw AssistantException(QStringLiteral("The assistant asked for %1 rounds of actions without answering. "
                                                        "Ask again, more narrowly.")
                                             .arg(PassLimit + 1));
            // The first request carries the question as its task. From the second on, it stands in
            // the history ahead of the calls and results, and the task is empty.
            if (passes == 0)
                history.emplace_back(AssistantRole::User, question);
            // Taken off the list but not deleted: the same message is emptied and appended again
            // below the actions, so the answer stays last.
            m_messages->Remove(answer);
            const std::vector<AssistantCall> calls = *reply.Calls();
            for (std::size_t i = 0; i < calls.size(); ++i) {
                // Only the first call of the first round carries the reply's words. If that reply
                // has two calls, the second message starts without text.
                const QString words = passes == 0 && i == 0 ? reply.Text() : QString();
                QPointer<AssistantMessageViewModel> message = new AssistantMessageViewModel(calls[i], words, this);
                m_messages->Append(message);
                // Recorded before the action runs, so that `Undo` also finds it when the run
                // throws.
                added.push_back(message);
                co_await RunAsync(message, cancel);
                if (!self || !message)
                    co_return;
                appendAction(history, *message);
                // An action may finish although a stop was asked; this keeps the next call or
                // request from starting.
                cancel.throwIfCancellationRequested();
            }
            answer->setText(QString());
            m_messages->Append(answer);
            ++passes;
            task.clear();
        }
    } catch (...) {
        // Only kept here, because the handling touches members and must wait until `self` has been
        // tested.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        Undo(added, question);
        setError(isCancellation(failure) ? QStringLiteral("Stopped.") : failureText(failure));
    }
    m_state.End(run);
}

QCoro::Task<> AssistantViewModel::RunAsync(QPointer<AssistantMessageViewModel> message, core::CancellationToken cancel)
{
    QPointer<AssistantViewModel> self(this);
    if (!message || !message->Call())
        co_return;
    const AssistantCall call = *message->Call();
    // Points into the offered list and is not used after the first `co_await`.
    const AssistantAction *action = Offered(call.Name());
    // An unknown name is answered as a result, so the model can react and the question goes on.
    // `Offered` also returns null without any actions, so `m_actions` holds a value further down.
    if (action == nullptr) {
        message->SetResult(QStringLiteral("There is no action called ") + call.Name() + QStringLiteral("."));
        co_return;
    }

    if (action->Changes()) {
        // Set before the wait, as this is what lets the view show the choice and `Send` pass on a
        // reason.
        setPending(message);
        std::pair<QString, bool> decision;
        std::exception_ptr failure;
        try {
            decision = co_await message->DecisionAsync(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Cleared before a failure is thrown on, so that a stopped question leaves no action
        // waiting.
        setPending(nullptr);
        if (failure)
            std::rethrow_exception(failure);
        if (!message)
            co_return;
        const auto &[note, run] = decision;
        // The result tells the model what happened, and the note tells the user.
        if (!run) {
            if (note.isEmpty()) {
                message->SetResult(QStringLiteral("The user said no, so this did not run."));
                message->SetNote(QStringLiteral("Skipped."));
            } else {
                message->SetResult(QStringLiteral("The user did not run this and said: ") + note);
                message->SetNote(QStringLiteral("Skipped. You said: ") + note);
            }
            co_return;
        }
    }

    // A copy: the runner must outlive its own run even if this view model goes meanwhile.
    const assistant::AssistantActions::Runner runner = m_actions->Run();
    QString result;
    std::exception_ptr failure;
    try {
        result = co_await runner(call, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !message)
        co_return;
    if (failure) {
        // Only a cancellation leaves this method and ends the question. Another failure becomes
        // the action's result, which the model sees in the next request.
        if (isCancellation(failure))
            std::rethrow_exception(failure);
        message->SetResult(QStringLiteral("The action failed: ") + failureText(failure));
        message->SetNote(QStringLiteral("Failed."));
        co_return;
    }
    message->SetResult(result);
}

// Removes messages only; what an action has already changed stays changed. The answer may be off
// the list at this point, since the ask loop takes it out while actions run. The question replaces
// whatever was typed meanwhile.
void AssistantViewModel::Undo(const std::vector<QPointer<AssistantMessageViewModel>> &added, const QString &question)
{
    for (const QPointer<AssistantMessageViewModel> &message : added) {
        if (!message)
            continue;
        m_messages->Remove(message);
        // A view or the loop may still hold it for the rest of this turn of the event loop.
        message->deleteLater();
    }
    setPending(nullptr);
    RaiseIsEmpty();
    setInput(question);
}

void AssistantViewModel::Clear()
{
    // The list is emptied first, and the messages are deleted later, when control is back in the
    // event loop.
    for (AssistantMessageViewModel *message : m_messages->TakeAll())
        message->deleteLater();
    setError(std::nullopt);
    RaiseIsEmpty();
}

void AssistantViewModel::Copy(const AssistantMessageViewModel *message) const
{
    if (message == nullptr || !m_copier)
        return;
    const QString text = message->isAction() ? message->Result().value_or(QString()) : message->text();
    if (!text.isEmpty())
        m_copier(text);
}

void AssistantViewModel::CopyText(const QString &text) const
{
    if (m_copier && !text.isEmpty())
        m_copier(text);
}

void AssistantViewModel::setPending(AssistantMessageViewModel *pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    emit pendingChanged();
    // `CanSend` depends on `m_pending`, so the command must be told of each change.
    m_sendCommand->refresh();
}

void AssistantViewModel::setError(std::optional<QString> error)
{
    m_state.setError(std::move(error));
}

// To be called after the list gains or loses messages, since both `isEmpty` and `CanClear` read
// its count.
void AssistantViewModel::RaiseIsEmpty()
{
    emit isEmptyChanged();
    m_clearCommand->refresh();
}

// The name must match exactly, and the first match wins. The pointer refers to an entry of the
// offered list, which the caller does not own.
const AssistantAction *AssistantViewModel::Offered(const QString &name) const
{
    if (!m_actions || !m_actions->Offered())
        return nullptr;
    for (const AssistantAction &action : *m_actions->Offered()) {
        if (action.Name() == name)
            return &action;
    }
    return nullptr;
}

} // namespace vintrell::app
