#pragma once

#include "core/cancellation.h"

#include <coroutine>
#include <memory>

class QAbstractSocket;

namespace vintrell::tds::detail {

/// Awaits one event of a socket (connected, data to read, or buffered bytes handed to the
/// system), a time-out or a cancellation.
///
/// The coroutine is always resumed from the event loop through a queued call on a context object
/// that the wait owns, never from inside the socket's signal: the resumed code may close or
/// destroy the socket. If the awaiting coroutine is destroyed while suspended, the context goes
/// with it and every pending resume, timer and connection is dropped with it. Copies share one
/// wait (the coroutine machinery may copy the awaiter).
class SocketWait
{
public:
    enum class Event { Connected, ReadyRead, BytesWritten };
    enum class Outcome { Signalled, TimedOut, Cancelled };

    /// `timeoutMs` below zero waits without a time limit.
    SocketWait(QAbstractSocket *socket, Event event, qint64 timeoutMs, core::CancellationToken token);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    Outcome await_resume() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace vintrell::tds::detail
