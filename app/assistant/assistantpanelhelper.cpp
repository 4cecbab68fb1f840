/*
 * Connects the assistant panel's items to its view model. A change in the message list runs
 * messagesChanged, which turns on m_following until a frame has been shown; scrollToEnd moves the
 * view only during that time. The panel's items and model are held as QPointer, since they can be
 * destroyed before this object, and are checked before use.
 */
#include "app/assistant/assistantpanelhelper.h"

#include "app/assistant/assistantsettingsviewmodel.h"
#include "app/assistant/assistantsettingswindow.h"
#include "app/assistant/assistantviewmodel.h"
#include "core/clipboardwriter.h"
#include "desktop/command.h"
#include "desktop/taskstarter.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>

namespace vintrell::app {

AssistantPanelHelper::AssistantPanelHelper(QObject *parent)
    : QObject(parent)
{
}

void AssistantPanelHelper::setAssistant(QObject *assistant)
{
    if (m_assistant == assistant)
        return;
    // The old list is reached through m_model, so it has to be disconnected before m_model is
    // replaced.
    if (m_model)
        disconnect(&m_model->Messages(), nullptr, this, nullptr);
    m_assistant = assistant;
    m_model = qobject_cast<AssistantViewModel *>(assistant);
    if (m_model) {
        AssistantMessageList *messages = &m_model->Messages();
        connect(messages, &QAbstractItemModel::rowsInserted, this, &AssistantPanelHelper::messagesChanged);
        connect(messages, &QAbstractItemModel::rowsRemoved, this, &AssistantPanelHelper::messagesChanged);
        connect(messages, &QAbstractItemModel::modelReset, this, &AssistantPanelHelper::messagesChanged);
        if (!m_model->CopyCallback())
            m_model->SetCopier([](const QString &text) { core::ClipboardWriter::SetText(text); });
    }
    emit assistantChanged();
}

void AssistantPanelHelper::setConversation(QQuickItem *conversation)
{
    if (m_conversation == conversation)
        return;
    if (m_conversation)
        disconnect(m_conversation, nullptr, this, nullptr);
    m_conversation = conversation;
    // Connected by name because contentHeight is not a member of QQuickItem, the type the
    // conversation is held as.
    if (m_conversation)
        connect(m_conversation, SIGNAL(contentHeightChanged()), this, SLOT(scrollToEnd()));
    emit conversationChanged();
}

void AssistantPanelHelper::setQuestion(QQuickItem *question)
{
    if (m_question == question)
        return;
    m_question = question;
    emit questionChanged();
}

void AssistantPanelHelper::messagesChanged()
{
    m_following = true;
    scrollToEnd();
    // Without a window no frame will come to end the following, so it ends here.
    if (!m_conversation || !m_conversation->window()) {
        m_following = false;
        return;
    }
    // A second change before the frame arrives drops the earlier connection and waits anew.
    disconnect(m_frameDone);
    m_frameDone = connect(
        m_conversation->window(), &QQuickWindow::frameSwapped, this,
        [this] {
            m_following = false;
            disconnect(m_frameDone);
        },
        Qt::QueuedConnection);
    // Asks for a frame even if nothing else needs drawing, so that frameSwapped comes and ends the
    // following.
    m_conversation->window()->update();
}

void AssistantPanelHelper::scrollToEnd()
{
    // A content height change alone (an answer growing) does not move the view.
    if (!m_following || !m_conversation)
        return;
    // A content height of 900 in a view of 600 gives 300; content shorter than the view gives 0
    // instead of a negative offset.
    const qreal end = std::max(0.0, m_conversation->property("contentHeight").toReal() - m_conversation->height());
    m_conversation->setProperty("contentY", end);
}

bool AssistantPanelHelper::questionKey(int key, int modifiers)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    if (m_model) {
        desktop::Command *send = m_model->sendCommand();
        // The command's state is brought up to date first, as canRun is read right after. The key
        // is swallowed even when nothing can be sent.
        send->refresh();
        if (send->canRun())
            send->execute();
    }
    return true;
}

void AssistantPanelHelper::openSettings()
{
    if (!m_model || !m_question || !m_question->window())
        return;
    QQmlEngine *engine = qmlEngine(m_question);
    if (!engine)
        return;
    // The pointers are passed as parameters, not captured: a coroutine keeps its parameters in its
    // frame, while captures would go with the lambda object. The frame also owns `settings` for as
    // long as the window is awaited.
    desktop::TaskStarter::StartUi([](QPointer<AssistantPanelHelper> self, QPointer<AssistantViewModel> model,
                                     QQmlEngine *engine, QPointer<QQuickWindow> owner) -> QCoro::Task<> {
        auto settings = std::make_unique<AssistantSettingsViewModel>(model->Service());
        co_await AssistantSettingsWindow::ShowAsync(engine, settings.get(), owner.data());
        if (model)
            model->refresh();
        if (self && self->m_question)
            self->m_question->forceActiveFocus();
    }(this, m_model, engine, m_question->window()));
}

} // namespace vintrell::app
