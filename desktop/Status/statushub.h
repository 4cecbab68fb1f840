#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QQuickWindow;

namespace vintrell::desktop {

class BusyNote;

/// What one window shows about work in progress and its last status message. Busy notes and
/// status notes report here; a status bar, once attached, takes over showing both. The hub is a
/// child of its window, so it lives exactly as long as the window.
class StatusHub : public QObject
{
    Q_OBJECT

public:
    /// The window's hub, created on first use.
    static StatusHub *Of(QQuickWindow *window);

    /// Moves `note` to the end of the busy list (adding it when absent) and raises `Changed`.
    void Start(BusyNote *note);
    /// Takes `note` off the busy list; raises `Changed` and returns true when it was there.
    bool Remove(BusyNote *note);
    /// Sets the message to a text that is not blank, taking it over from any owner; a blank text
    /// clears the message only when `owner` owns it. Raises `Changed` either way.
    void Say(QObject *owner, const QString &text);
    /// Raises `Changed`.
    void Raise();
    /// Marks that a status bar shows this window's status; never turns back.
    void SetHasBar();

    /// The text of the newest busy note whose text is not blank, or a null string.
    QString Doing() const;
    bool IsBusy() const;
    QString Message() const { return m_message; }
    QObject *MessageOwner() const { return m_owner; }
    bool HasBar() const { return m_hasBar; }

    /// How many busy notes count against the window now (never below 0).
    int Showing() const { return m_showing; }
    /// Applies a change of +1 or -1 to `Showing`: the busy pointer is set on the window while it
    /// is above 0 and the window's own pointer comes back when it reaches 0.
    void ChangeShowing(int change);

signals:
    /// Raised after every change, synchronously.
    void Changed();

private:
    explicit StatusHub(QQuickWindow *window);

    QQuickWindow *m_window;
    QList<QPointer<BusyNote>> m_busy;
    QString m_message;
    QPointer<QObject> m_owner;
    bool m_hasBar = false;
    int m_showing = 0;
};

/// A text with nothing but white space counts as no text.
bool IsBlank(const QString &text);

} // namespace vintrell::desktop
