#pragma once

#include "app/assistant/assistantmessagelist.h"
#include "app/assistant/parametercommand.h"
#include "assistant/assistantactions.h"
#include "app/assistant/assistantmessageviewmodel.h"
#include "assistant/assistantrecords.h"
#include "assistant/assistantservice.h"
#include "core/cancellation.h"
#include "desktop/asynccommand.h"
#include "desktop/command.h"
#include "desktop/operationstate.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintrell::app {

/// The conversation with the assistant: the question box, the messages on show and the ask loop,
/// which streams each answer in, runs the actions the model asks for (the user first confirms
/// any that changes something) and asks again until the model answers in text. Lives on the UI
/// thread for as long as the main window; the conversation is kept in memory only.
class AssistantViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QObject *messages READ messagesObject CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QObject *pending READ pendingObject NOTIFY pendingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool isSetUp READ isSetUp NOTIFY isSetUpChanged)
    Q_PROPERTY(QString using READ usingText NOTIFY usingChanged)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *askCommand READ askCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *askCancelCommand READ askCancelCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *sendCommand READ sendCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *clearCommand READ clearCommand CONSTANT)
    Q_PROPERTY(vintrell::app::ParameterCommand *copyCommand READ copyCommand CONSTANT)
    Q_PROPERTY(vintrell::app::ParameterCommand *copyTextCommand READ copyTextCommand CONSTANT)

public:
    /// What the user is looking at; asked once for every request to the service.
    using ContextProvider = std::function<assistant::AssistantContext()>;
    /// Puts a text on the clipboard.
    using Copier = std::function<void(const QString &text)>;

    /// Holds all four for its whole life and reads the set-up once (`refresh`). Without actions,
    /// none is offered to the model and every call is answered as one that does not exist.
    AssistantViewModel(std::shared_ptr<const assistant::AssistantService> service, ContextProvider context,
                       Copier copier, std::optional<assistant::AssistantActions> actions,
                       QObject *parent = nullptr);
    /// Stops a question still running; its loop then ends without touching this object.
    ~AssistantViewModel() override;

    const std::shared_ptr<const assistant::AssistantService> &Service() const { return m_service; }
    AssistantMessageList &Messages() const { return *m_messages; }
    bool isEmpty() const { return m_messages->count() == 0; }
    const QString &input() const { return m_input; }
    void setInput(const QString &input);
    bool isBusy() const { return m_state.isBusy(); }
    /// The action message that waits for the user's Run or Skip, or null.
    AssistantMessageViewModel *Pending() const { return m_pending; }
    /// The failure line under the conversation, or none.
    const std::optional<QString> &Error() const { return m_state.error(); }
    bool isSetUp() const { return m_isSetUp; }
    /// "Anthropic, <model>" or "OpenAI, <model>"; empty without settings.
    const QString &usingText() const { return m_using; }
    const Copier &CopyCallback() const { return m_copier; }
    /// The actions offered to the model, if any.
    const std::optional<assistant::AssistantActions> &Actions() const { return m_actions; }
    /// The panel fills this when the application gave none.
    void SetCopier(Copier copier) { m_copier = std::move(copier); }

    desktop::AsyncCommand *askCommand() const { return m_askCommand; }
    desktop::Command *askCancelCommand() const { return m_askCancelCommand; }
    desktop::Command *sendCommand() const { return m_sendCommand; }
    desktop::Command *clearCommand() const { return m_clearCommand; }
    ParameterCommand *copyCommand() const { return m_copyCommand; }
    ParameterCommand *copyTextCommand() const { return m_copyTextCommand; }

    /// Reads again whether settings and a key exist and which provider and model answer.
    Q_INVOKABLE void refresh();
    /// With an action pending, the typed text becomes the user's reason to skip it; otherwise
    /// asks the typed question when a question can start now.
    void Send();
    /// The ask loop of one question (run as `askCommand`). Failures end up in `error`, never
    /// thrown; a failed or stopped question leaves no message behind.
    QCoro::Task<> AskAsync(core::CancellationToken cancel);
    /// Runs the call of one action message, asking the user first when the action changes
    /// something. Fills the message's result and note; only a cancellation is thrown.
    QCoro::Task<> RunAsync(QPointer<AssistantMessageViewModel> message, core::CancellationToken cancel);
    /// The conversation on show as history entries for the service, oldest first.
    std::vector<assistant::AssistantMessage> History() const;
    /// Takes back the messages one question added and puts the question back into the box.
    void Undo(const std::vector<QPointer<AssistantMessageViewModel>> &added, const QString &question);
    /// Starts a new conversation.
    void Clear();
    /// Copies a user or answer message's text, or an action message's result.
    void Copy(const AssistantMessageViewModel *message) const;
    /// Copies a text, such as a code block's.
    void CopyText(const QString &text) const;

    bool CanAsk() const;
    bool CanSend() const;
    bool CanClear() const;

signals:
    void isEmptyChanged();
    void inputChanged();
    void isBusyChanged();
    void pendingChanged();
    void errorChanged();
    void isSetUpChanged();
    void usingChanged();

private:
    void setPending(AssistantMessageViewModel *pending);
    void setError(std::optional<QString> error);
    void RaiseIsEmpty();
    const assistant::AssistantAction *Offered(const QString &name) const;
    QObject *messagesObject() const { return m_messages; }
    QObject *pendingObject() const { return m_pending; }
    QString errorText() const { return m_state.errorText(); }

    std::shared_ptr<const assistant::AssistantService> m_service;
    ContextProvider m_context;
    Copier m_copier;
    std::optional<assistant::AssistantActions> m_actions;
    AssistantMessageList *m_messages = nullptr;
    QString m_input;
    // The question under way, and the error line.
    desktop::OperationState m_state;
    QPointer<AssistantMessageViewModel> m_pending;
    bool m_isSetUp = false;
    QString m_using;
    // Set when the user asked to stop the running question, so stop is offered once per question.
    bool m_stopAsked = false;
    desktop::AsyncCommand *m_askCommand = nullptr;
    desktop::Command *m_askCancelCommand = nullptr;
    desktop::Command *m_sendCommand = nullptr;
    desktop::Command *m_clearCommand = nullptr;
    ParameterCommand *m_copyCommand = nullptr;
    ParameterCommand *m_copyTextCommand = nullptr;
};

} // namespace vintrell::app
