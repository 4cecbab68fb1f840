#pragma once

// Work that would hold the calling thread for long (writing a fill script of a million rows)
// runs on a thread of its own, so the caller's event loop, the UI thread's among them, goes on.

#include <QtCore/QtGlobal>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

class QObject;

namespace vintrell::engine::detail {

/// Awaiting it runs `work` on a new thread and resumes the awaiting coroutine on the awaiting
/// thread, through that thread's event loop, once `work` has returned; a failure of `work` is
/// rethrown there. `work` must own (share) everything it touches and stop when asked through a
/// token it holds: when the awaiting coroutine is destroyed first, the work runs to its end on
/// its thread and nothing is resumed. Await it as a named object (g++ 12 destroys a temporary
/// inside a co_await expression twice).
///
/// Copies share one run (QCoro awaits a copy).
class ThreadWork
{
public:
    explicit ThreadWork(std::function<void()> work);

    /// Waits until every thread started here has returned from its work and let go of what it
    /// held, at most `bound`; true when none is left. For the end of the program, once the work
    /// was asked to stop.
    static bool WaitForAll(std::chrono::milliseconds bound);

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    struct State;
    struct Context;
    std::shared_ptr<State> m_state;
    // Lives on the awaiting thread with the awaiter; the resume is queued to it, and goes with it.
    std::shared_ptr<Context> m_context;
};

} // namespace vintrell::engine::detail
