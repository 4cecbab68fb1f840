#include "engine/detail/threadwork.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <exception>
#include <mutex>
#include <thread>

namespace vintrell::engine::detail {

// Shared by the awaiter and the thread. The thread posts the resume only while `context` still
// names the awaiter's context object; the awaiter clears it, under the lock, before it goes.
struct ThreadWork::State
{
    std::function<void()> work;
    std::exception_ptr failure;
    std::mutex mutex;
    QObject *context = nullptr;
};

ThreadWork::ThreadWork(std::function<void()> work) : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
}

ThreadWork::~ThreadWork()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->context = nullptr;
    }
    // Deleting the context drops a resume that was queued but has not run.
    m_context.reset();
}

void ThreadWork::await_suspend(std::coroutine_handle<> handle)
{
    m_context = std::make_unique<QObject>();
    m_state->context = m_context.get();
    std::thread([state = m_state, handle] {
        try {
            state->work();
        } catch (...) {
            state->failure = std::current_exception();
        }
        // What the work held goes here, on its own thread.
        state->work = nullptr;
        std::lock_guard lock(state->mutex);
        if (state->context)
            QMetaObject::invokeMethod(state->context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }).detach();
}

void ThreadWork::await_resume()
{
    if (m_state->failure)
        std::rethrow_exception(m_state->failure);
}

} // namespace vintrell::engine::detail
