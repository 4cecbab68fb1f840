#include "engine/detail/threadwork.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vintrell::engine::detail {

namespace {

// The threads started and not yet done. Never destroyed: a thread may still end while the
// program's static objects go.
struct Threads
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Threads &threads()
{
    static Threads *const all = new Threads;
    return *all;
}

} // namespace

// Shared by the awaiter and the thread. The thread posts the resume only while `context` still
// names the awaiter's context object; the awaiter clears it, under the lock, before it goes.
struct ThreadWork::State
{
    std::function<void()> work;
    std::exception_ptr failure;
    std::mutex mutex;
    QObject *context = nullptr;
};

// The context object of one wait, made and deleted on the awaiting thread.
struct ThreadWork::Context
{
    explicit Context(std::shared_ptr<State> state) : state(std::move(state)) { }
    ~Context()
    {
        {
            std::lock_guard lock(state->mutex);
            state->context = nullptr;
        }
        // Deleting the object drops a resume that was queued but has not run.
        object.reset();
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    std::shared_ptr<State> state;
    std::unique_ptr<QObject> object = std::make_unique<QObject>();
};

ThreadWork::ThreadWork(std::function<void()> work) : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
}

void ThreadWork::await_suspend(std::coroutine_handle<> handle)
{
    m_context = std::make_shared<Context>(m_state);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->context = m_context->object.get();
    }
    {
        const std::lock_guard lock(threads().mutex);
        ++threads().running;
    }
    std::thread([state = m_state, handle]() mutable {
        try {
            state->work();
        } catch (...) {
            state->failure = std::current_exception();
        }
        // What the work held goes here, on its own thread.
        state->work = nullptr;
        {
            std::lock_guard lock(state->mutex);
            if (state->context)
                QMetaObject::invokeMethod(state->context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
        // Counted out last, once nothing of the run is touched any more.
        state.reset();
        const std::lock_guard lock(threads().mutex);
        --threads().running;
        threads().ended.notify_all();
    }).detach();
}

bool ThreadWork::WaitForAll(std::chrono::milliseconds bound)
{
    std::unique_lock lock(threads().mutex);
    return threads().ended.wait_for(lock, bound, [] { return threads().running == 0; });
}

void ThreadWork::await_resume()
{
    if (m_state->failure)
        std::rethrow_exception(m_state->failure);
}

} // namespace vintrell::engine::detail
