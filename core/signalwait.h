#pragma once

#include "core/cancellation.h"
#include "core/queuedresume.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <coroutine>
#include <limits>

namespace vintrell::core {

/// What an awaiter keeps while it waits for one of a sender's signals, a time-out or the caller's
/// cancellation, whichever comes first. `Outcome` is the awaiter's own enumeration; it names at
/// least `Signalled` and `Cancelled`.
///
/// The coroutine is resumed only through the queued call of a `QueuedResume`, never from inside a
/// signal: the resumed code may close or delete the sender. When the first event ends the wait,
/// every connection from the sender and every timer of the wait stop, so nothing but that one
/// resume can follow. It is neither copied nor moved: the connections point at it, so an awaiter
/// holds it in the state its copies share.
template <typename Outcome>
class SignalWait
{
public:
    explicit SignalWait(CancellationToken token) : m_token(std::move(token)) { }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;

    /// Whether the caller has cancelled already: the awaiter need not suspend.
    bool CancelRequested() const { return m_token.isCancellationRequested(); }

    /// Remembers the coroutine and the sender whose signals the wait connects with `EndOn`.
    void Arm(std::coroutine_handle<> handle, QObject *sender)
    {
        m_sender = sender;
        m_resume.Arm(handle);
    }

    /// Ends the wait as signalled when the sender emits `signal`.
    template <typename Sender, typename Signal>
    void EndOn(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, m_resume.Context(), [this] { Finish(Outcome::Signalled); });
    }

    /// Ends the wait with `outcome` after `timeoutMs`; below zero, never.
    void EndAfter(qint64 timeoutMs, Outcome outcome)
    {
        if (timeoutMs < 0)
            return;
        auto *timer = new QTimer(m_resume.Context());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, m_resume.Context(), [this, outcome] { Finish(outcome); });
        timer->start(int(qMin<qint64>(timeoutMs, std::numeric_limits<int>::max())));
    }

    /// Ends the wait as cancelled when the caller's token is cancelled; call it last, since the
    /// token may be cancelled already.
    void EndOnCancel()
    {
        m_resume.OnCancelled(m_token, [this] { Finish(Outcome::Cancelled); });
    }

    /// How the wait ended: a cancellation that came before any event, also when the awaiter
    /// never suspended.
    Outcome Result() const
    {
        if (!m_done && m_token.isCancellationRequested())
            return Outcome::Cancelled;
        return m_outcome;
    }

private:
    void Finish(Outcome result)
    {
        if (m_done)
            return;
        m_done = true;
        m_outcome = result;
        // No more events for this wait: only the queued resume below may still reach the context.
        QObject::disconnect(m_sender, nullptr, m_resume.Context(), nullptr);
        for (auto *timer : m_resume.Context()->findChildren<QTimer *>())
            timer->stop();
        m_resume.Resume();
    }

    CancellationToken m_token;
    QObject *m_sender = nullptr;
    QueuedResume m_resume;
    bool m_done = false;
    Outcome m_outcome = Outcome::Signalled;
};

} // namespace vintrell::core
