#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace vintrell::desktop {

class StatusHub;

/// The window's status bar: shows a running bar with what is being done while any busy note
/// counts, and the current status message. Once attached to a window, the window's busy and
/// status notes hand their look to it. Its QML (`StatusBar`) draws the frame and the `tools`.
class StatusBar : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StatusBarBase)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(QString doingText READ doingText NOTIFY statusChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY statusChanged)
    Q_PROPERTY(QQuickItem *tools READ tools WRITE setTools NOTIFY toolsChanged)

public:
    explicit StatusBar(QQuickItem *parent = nullptr);
    ~StatusBar() override;

    /// Some busy note counts: the running bar shows.
    bool busy() const { return m_busy; }
    /// The newest busy text, "Working..." when no busy note has one, empty when nothing runs.
    QString doingText() const { return m_doing; }
    /// The hub's message; also the tool tip of the message text.
    QString messageText() const { return m_message; }
    QQuickItem *tools() const { return m_tools; }
    void setTools(QQuickItem *tools);

signals:
    void statusChanged();
    void toolsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void refresh();
    void detach();

    bool m_busy = false;
    QString m_doing;
    QString m_message;
    QPointer<QQuickItem> m_tools;
    QPointer<StatusHub> m_hub;
    QMetaObject::Connection m_hubConnection;
};

} // namespace vintrell::desktop
