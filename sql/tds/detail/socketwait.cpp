#include "sql/tds/detail/socketwait.h"

#include "core/queuedresume.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>

#include <limits>

namespace vintrell::tds::detail {

struct SocketWait::State
{
    QAbstractSocket *socket = nullptr;
    Event event = Event::ReadyRead;
    qint64 timeoutMs = -1;
    core::CancellationToken token;
    core::QueuedResume resume;
    bool done = false;
    Outcome outcome = Outcome::Signalled;

    void finish(Outcome result)
    {
        if (done)
            return;
        done = true;
        outcome = result;
        // No more events for this wait: only the queued resume below may still reach the context.
        QObject::disconnect(socket, nullptr, resume.Context(), nullptr);
        for (auto *timer : resume.Context()->findChildren<QTimer *>())
            timer->stop();
        resume.Resume();
    }
};

SocketWait::SocketWait(QAbstractSocket *socket, Event event, qint64 timeoutMs, core::CancellationToken token)
    : m_state(std::make_shared<State>())
{
    m_state->socket = socket;
    m_state->event = event;
    m_state->timeoutMs = timeoutMs;
    m_state->token = std::move(token);
}

bool SocketWait::await_ready() const
{
    const State &s = *m_state;
    if (s.token.isCancellationRequested())
        return true;
    const auto state = s.socket->state();
    if (s.event == Event::Connected)
        return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
    if (s.event == Event::BytesWritten)
        return s.socket->bytesToWrite() == 0 || state != QAbstractSocket::ConnectedState;
    return s.socket->bytesAvailable() > 0 || state != QAbstractSocket::ConnectedState;
}

void SocketWait::await_suspend(std::coroutine_handle<> handle)
{
    State *s = m_state.get();
    QObject *context = s->resume.Arm(handle);

    if (s->event == Event::Connected)
        QObject::connect(s->socket, &QAbstractSocket::connected, context, [s] { s->finish(Outcome::Signalled); });
    else if (s->event == Event::BytesWritten)
        QObject::connect(s->socket, &QAbstractSocket::bytesWritten, context, [s] { s->finish(Outcome::Signalled); });
    else
        QObject::connect(s->socket, &QAbstractSocket::readyRead, context, [s] { s->finish(Outcome::Signalled); });
    QObject::connect(s->socket, &QAbstractSocket::disconnected, context, [s] { s->finish(Outcome::Signalled); });
    QObject::connect(s->socket, &QAbstractSocket::errorOccurred, context, [s] { s->finish(Outcome::Signalled); });

    if (s->timeoutMs >= 0) {
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [s] { s->finish(Outcome::TimedOut); });
        timer->start(int(qMin<qint64>(s->timeoutMs, std::numeric_limits<int>::max())));
    }

    s->resume.OnCancelled(s->token, [s] { s->finish(Outcome::Cancelled); });
}

SocketWait::Outcome SocketWait::await_resume() const
{
    if (!m_state->done && m_state->token.isCancellationRequested())
        return Outcome::Cancelled;
    return m_state->outcome;
}

} // namespace vintrell::tds::detail
