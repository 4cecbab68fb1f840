#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QMetaObject>

#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace vintrell::app {

class AssistantViewModel;

/// What the assistant panel does beyond binding its view model: scrolls the conversation to its
/// end when messages come or go (not while an answer's text grows), gives the conversation the
/// clipboard when the application gave no copy action, sends on Ctrl or Meta with Enter, and
/// opens the settings window over the panel's own window. Lives as long as the panel.
class AssistantPanelHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The panel's data context; anything but an `AssistantViewModel` is ignored.
    Q_PROPERTY(QObject *assistant READ assistant WRITE setAssistant NOTIFY assistantChanged)
    /// The `Flickable` that holds the conversation.
    Q_PROPERTY(QQuickItem *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    /// The question box, focused after the settings window closes.
    Q_PROPERTY(QQuickItem *question READ question WRITE setQuestion NOTIFY questionChanged)

public:
    explicit AssistantPanelHelper(QObject *parent = nullptr);

    QObject *assistant() const { return m_assistant; }
    void setAssistant(QObject *assistant);
    QQuickItem *conversation() const { return m_conversation; }
    void setConversation(QQuickItem *conversation);
    QQuickItem *question() const { return m_question; }
    void setQuestion(QQuickItem *question);

    /// A key going to the question box, before the box sees it: true (swallow it) for Enter or
    /// Return with Ctrl or Meta held, after sending when the conversation can send now.
    Q_INVOKABLE bool questionKey(int key, int modifiers);
    /// Opens the settings window modal over the panel's window, then lets the conversation read
    /// its set-up again and focuses the question box. Does nothing outside a window or without a
    /// conversation.
    Q_INVOKABLE void openSettings();
    /// Moves the conversation to its end.
    Q_INVOKABLE void scrollToEnd();

signals:
    void assistantChanged();
    void conversationChanged();
    void questionChanged();

private:
    void messagesChanged();

    QPointer<QObject> m_assistant;
    QPointer<AssistantViewModel> m_model;
    QPointer<QQuickItem> m_conversation;
    QPointer<QQuickItem> m_question;
    QMetaObject::Connection m_frameDone;
    // Set from a change of the message list until the next frame is on screen: the new message's
    // height lands in the content only when the view is laid out.
    bool m_following = false;
};

} // namespace vintrell::app
