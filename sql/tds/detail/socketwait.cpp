#include "sql/tds/detail/socketwait.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>

#include <limits>
#include <mutex>

namespace vintrell::tds::detail {

namespace {
// Shared with the cancellation callback, which may run on another thread after the wait is gone:
// it posts to the context only while the guard still names it.
struct Guard
{
    std::mutex mutex;
    QObject *context = nullptr;
};
} // namespace

struct SocketWait::State
{
    QAbstractSocket *socket = nullptr;
    Event event = Event::ReadyRead;
    qint64 timeoutMs = -1;
    core::CancellationToken token;
    std::coroutine_handle<> handle;
    std::unique_ptr<QObject> context;
    std::shared_ptr<Guard> guard;
    core::CancellationRegistration registration;
    bool done = false;
    Outcome outcome = Outcome::Signalled;

    ~State()
    {
        if (guard) {
            std::lock_guard lock(guard->mutex);
            guard->context = nullptr;
        }
        registration.reset();
        // Deleting the context drops its connections, its timer and any resume still queued for it.
        context.reset();
    }

    void finish(Outcome result)
    {
        if (done)
            return;
        done = true;
        outcome = result;
        // No more events for this wait: only the queued resume below may still reach the context.
        QObject::disconnect(socket, nullptr, context.get(), nullptr);
        for (auto *timer : context->findChildren<QTimer *>())
            timer->stop();
        const std::coroutine_handle<> h = handle;
        QMetaObject::invokeMethod(context.get(), [h] { h.resume(); }, Qt::QueuedConnection);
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
    s->handle = handle;
    s->context = std::make_unique<QObject>();
    QObject *context = s->context.get();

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

    s->guard = std::make_shared<Guard>();
    s->guard->context = context;
    std::weak_ptr<Guard> weak = s->guard;
    s->registration = s->token.onCancelled([weak, s] {
        const auto guard = weak.lock();
        if (!guard)
            return;
        std::lock_guard lock(guard->mutex);
        if (!guard->context)
            return;
        // The queued call runs on the context's thread and is dropped if the context is deleted first.
        QMetaObject::invokeMethod(guard->context, [s] { s->finish(Outcome::Cancelled); }, Qt::QueuedConnection);
    });
}

SocketWait::Outcome SocketWait::await_resume() const
{
    if (!m_state->done && m_state->token.isCancellationRequested())
        return Outcome::Cancelled;
    return m_state->outcome;
}

} // namespace vintrell::tds::detail
