#include "sql/tds/detail/backgroundcall.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

namespace vintrell::tds::detail {

namespace {

std::atomic<int> runningCalls{0};

// Shared with the worker thread and the cancellation callback, which may outlive the wait: they
// post to the context only while the guard still names it.
struct Guard
{
    std::mutex mutex;
    QObject *context = nullptr;
};

} // namespace

struct BackgroundCall::State
{
    std::function<void()> work;
    qint64 timeoutMs = -1;
    core::CancellationToken token;
    std::coroutine_handle<> handle;
    std::unique_ptr<QObject> context;
    std::shared_ptr<Guard> guard = std::make_shared<Guard>();
    core::CancellationRegistration registration;
    bool done = false;
    Outcome outcome = Outcome::Finished;

    ~State()
    {
        {
            std::lock_guard lock(guard->mutex);
            guard->context = nullptr;
        }
        registration.reset();
        // Deleting the context drops its timer and any resume still queued for it.
        context.reset();
    }

    void finish(Outcome result)
    {
        if (done)
            return;
        done = true;
        outcome = result;
        for (auto *timer : context->findChildren<QTimer *>())
            timer->stop();
        const std::coroutine_handle<> h = handle;
        QMetaObject::invokeMethod(context.get(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    /// Posts `result` to the context's thread, unless the wait is gone.
    static void post(const std::shared_ptr<Guard> &guard, State *s, Outcome result)
    {
        std::lock_guard lock(guard->mutex);
        if (guard->context)
            QMetaObject::invokeMethod(guard->context, [s, result] { s->finish(result); }, Qt::QueuedConnection);
    }
};

BackgroundCall::BackgroundCall(std::function<void()> work, qint64 timeoutMs, core::CancellationToken token)
    : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    m_state->timeoutMs = timeoutMs;
    m_state->token = std::move(token);
}

int BackgroundCall::running()
{
    return runningCalls.load();
}

bool BackgroundCall::await_ready() const
{
    return m_state->token.isCancellationRequested() || m_state->timeoutMs == 0;
}

void BackgroundCall::await_suspend(std::coroutine_handle<> handle)
{
    State *s = m_state.get();
    s->handle = handle;
    s->context = std::make_unique<QObject>();
    QObject *context = s->context.get();
    {
        std::lock_guard lock(s->guard->mutex);
        s->guard->context = context;
    }

    if (s->timeoutMs >= 0) {
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, context, [s] { s->finish(Outcome::TimedOut); });
        timer->start(int(qMin<qint64>(s->timeoutMs, std::numeric_limits<int>::max())));
    }

    std::weak_ptr<Guard> weak = s->guard;
    s->registration = s->token.onCancelled([weak, s] {
        if (const auto guard = weak.lock())
            State::post(guard, s, Outcome::Cancelled);
    });

    ++runningCalls;
    std::thread([work = s->work, guard = s->guard, s] {
        work();
        State::post(guard, s, Outcome::Finished);
        --runningCalls;
    }).detach();
}

BackgroundCall::Outcome BackgroundCall::await_resume() const
{
    if (!m_state->done)
        return m_state->token.isCancellationRequested() ? Outcome::Cancelled : Outcome::TimedOut;
    return m_state->outcome;
}

} // namespace vintrell::tds::detail
