#include "desktop/asyncgate.h"

#include <QtCore/QObject>

#include <coroutine>
#include <deque>

namespace vintrell::desktop {

namespace detail {

struct GateWaiter
{
    std::coroutine_handle<> handle;
    bool granted = false;
    bool cancelled = false;
};

struct GateState
{
    bool taken = false;
    std::deque<std::shared_ptr<GateWaiter>> queue;
    // Waiters resume through queued calls on this object, never inside the call that released
    // the slot or cancelled the wait.
    QObject context;

    void resume(const std::shared_ptr<GateWaiter> &waiter)
    {
        QMetaObject::invokeMethod(&context, [waiter] { waiter->handle.resume(); }, Qt::QueuedConnection);
    }

    void release()
    {
        if (queue.empty()) {
            taken = false;
            return;
        }
        // The slot passes straight to the next waiter: `taken` stays true.
        std::shared_ptr<GateWaiter> next = queue.front();
        queue.pop_front();
        next->granted = true;
        resume(next);
    }

    void cancel(const std::shared_ptr<GateWaiter> &waiter)
    {
        if (waiter->granted || waiter->cancelled)
            return;
        std::erase(queue, waiter);
        waiter->cancelled = true;
        resume(waiter);
    }
};

} // namespace detail

namespace {

// Holds a plain pointer: g++ 12 can destroy a co_await operand with a non-trivial destructor
// twice. The coroutine frame keeps the waiter alive.
struct WaitForTurn
{
    detail::GateWaiter *waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    void await_resume() const noexcept {}
};

} // namespace

AsyncGate::Lease &AsyncGate::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        if (m_state)
            m_state->release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

AsyncGate::Lease::~Lease()
{
    if (m_state)
        m_state->release();
}

AsyncGate::AsyncGate() : m_state(std::make_shared<detail::GateState>()) {}

bool AsyncGate::busy() const
{
    return m_state->taken;
}

QCoro::Task<AsyncGate::Lease> AsyncGate::WaitAsync(core::CancellationToken cancel)
{
    cancel.throwIfCancellationRequested();
    std::shared_ptr<detail::GateState> state = m_state;
    if (!state->taken) {
        state->taken = true;
        co_return Lease(state);
    }
    auto waiter = std::make_shared<detail::GateWaiter>();
    state->queue.push_back(waiter);
    // The token may be cancelled on another thread: the callback only posts to the UI thread.
    core::CancellationRegistration registration = cancel.onCancelled([state, weak = std::weak_ptr(waiter)] {
        QMetaObject::invokeMethod(&state->context, [state, weak] {
            if (auto waiting = weak.lock())
                state->cancel(waiting);
        }, Qt::QueuedConnection);
    });
    co_await WaitForTurn{waiter.get()};
    registration.reset();
    if (waiter->cancelled)
        throw core::OperationCancelled();
    co_return Lease(state);
}

} // namespace vintrell::desktop
