#pragma once

#include "core/cancellation.h"

#include <coroutine>
#include <functional>
#include <memory>

class QObject;

namespace vintrell::core {

/// The resuming half of an awaiter that waits on Qt signals: the coroutine is resumed only
/// through a queued call on a context object owned here, never from inside a signal (the
/// resumed code may delete the object that signalled). Dropping it (when the awaiting coroutine
/// is destroyed while suspended) deletes the context, and with it every connection made to the
/// context, every timer parented to it and every resume or cancellation still queued for it.
class QueuedResume
{
public:
    QueuedResume() = default;
    QueuedResume(const QueuedResume &) = delete;
    QueuedResume &operator=(const QueuedResume &) = delete;
    ~QueuedResume();

    /// Remembers the coroutine and makes the context on the calling thread; connect the awaited
    /// signals to it.
    QObject *Arm(std::coroutine_handle<> handle);
    /// Runs `cancelled` on the context's thread, queued, when the token is cancelled while the
    /// context lives. The token's callback may run on any thread.
    void OnCancelled(const CancellationToken &token, std::function<void()> cancelled);
    /// Resumes the coroutine from the event loop.
    void Resume();
    QObject *Context() const { return m_context.get(); }

private:
    struct Guard;
    std::coroutine_handle<> m_handle;
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<Guard> m_guard;
    CancellationRegistration m_registration;
};

} // namespace vintrell::core
