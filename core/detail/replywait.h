#pragma once

#include "core/cancellation.h"

#include <coroutine>
#include <memory>

class QNetworkReply;

namespace vintrell::core::detail {

/// Awaits one step of a network reply: its status line and headers (or its end), or more body
/// bytes (or its end), or the caller's cancellation.
///
/// The coroutine is always resumed from the event loop through a queued call on a context object
/// that the wait owns, never from inside the reply's signal: the resumed code may abort or delete
/// the reply. If the awaiting coroutine is destroyed while suspended, the context goes with it and
/// every pending resume and connection is dropped with it. Copies share one wait (the coroutine
/// machinery may copy the awaiter).
class ReplyWait
{
public:
    enum class Event { Head, Body };
    enum class Outcome { Signalled, Cancelled };

    ReplyWait(QNetworkReply *reply, Event event, CancellationToken token);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    Outcome await_resume() const;

    /// Whether the reply's status line and headers are in, or the reply ended without them.
    static bool HeadIsIn(const QNetworkReply &reply);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace vintrell::core::detail
