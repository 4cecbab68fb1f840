/*
 * Turns a socket signal, a time-out or a cancellation into one awaitable outcome. The state is
 * checked first, so that a wait whose event has already happened does not suspend; otherwise every
 * way the wait can end is registered before control goes back to the event loop.
 */
#include "sql/tds/detail/socketwait.h"

#include "core/signalwait.h"

#include <QtNetwork/QAbstractSocket>

namespace vintrell::tds::detail {

struct SocketWait::State
{
    explicit State(core::CancellationToken token) : wait(std::move(token)) { }

    QAbstractSocket *socket = nullptr;
    Event event = Event::ReadyRead;
    qint64 timeoutMs = -1;
    core::SignalWait<Outcome> wait;
};

SocketWait::SocketWait(QAbstractSocket *socket, Event event, qint64 timeoutMs, core::CancellationToken token)
    : m_state(std::make_shared<State>(std::move(token)))
{
    m_state->socket = socket;
    m_state->event = event;
    m_state->timeoutMs = timeoutMs;
}

bool SocketWait::await_ready() const
{
    const State &s = *m_state;
    if (s.wait.CancelRequested())
        return true;
    const auto state = s.socket->state();
    // An unconnected socket counts as ready too, so ending this wait does not by itself mean that
    // the connection was made.
    if (s.event == Event::Connected)
        return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
    if (s.event == Event::BytesWritten)
        return s.socket->bytesToWrite() == 0 || state != QAbstractSocket::ConnectedState;
    // Without a connection no more data will come, so the caller goes on at once and finds out
    // from the socket.
    return s.socket->bytesAvailable() > 0 || state != QAbstractSocket::ConnectedState;
}

void SocketWait::await_suspend(std::coroutine_handle<> handle)
{
    State &s = *m_state;
    s.wait.Arm(handle, s.socket);
    if (s.event == Event::Connected)
        s.wait.EndOn(s.socket, &QAbstractSocket::connected);
    else if (s.event == Event::BytesWritten)
        s.wait.EndOn(s.socket, &QAbstractSocket::bytesWritten);
    else
        s.wait.EndOn(s.socket, &QAbstractSocket::readyRead);
    // These two end the wait whatever event was asked for; a dropped connection would otherwise
    // leave it hanging until the time-out, or forever without one.
    s.wait.EndOn(s.socket, &QAbstractSocket::disconnected);
    s.wait.EndOn(s.socket, &QAbstractSocket::errorOccurred);
    s.wait.EndAfter(s.timeoutMs, Outcome::TimedOut);
    s.wait.EndOnCancel();
}

SocketWait::Outcome SocketWait::await_resume() const
{
    return m_state->wait.Result();
}

} // namespace vintrell::tds::detail
