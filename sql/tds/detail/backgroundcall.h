#pragma once

#include "core/cancellation.h"

#include <QtCore/QtGlobal>

#include <coroutine>
#include <functional>
#include <memory>

namespace vintrell::tds::detail {

/// Runs a blocking call (one that may wait on the network with no way to stop it, such as a
/// GSSAPI call reaching the KDC) on a thread of its own, and awaits its end, a time-out or a
/// cancellation, so that the calling thread's event loop keeps going.
///
/// After a time-out or a cancellation the call still runs to its end on its thread: `work` must
/// own (share) everything it touches. The coroutine is resumed on the awaiting thread through a
/// queued call on a context object the wait owns; if the coroutine is destroyed first, nothing
/// is resumed. Copies share one wait.
class BackgroundCall
{
public:
    enum class Outcome { Finished, TimedOut, Cancelled };

    /// `timeoutMs` below zero waits without a time limit.
    BackgroundCall(std::function<void()> work, qint64 timeoutMs, core::CancellationToken token);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    Outcome await_resume() const;

    /// Calls started and not yet finished, abandoned ones included (for tests).
    static int running();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace vintrell::tds::detail
