/*
 * Runs a blocking call on a detached thread and lets a coroutine await it with a time limit and a
 * cancellation token. The timer, the caller's token and the end of the work all lead to
 * State::finish on the awaiting side, where the first one decides the outcome. The worker shares
 * only the work, the wake source and the finished flag, so it can outlive the wait.
 */
#include "sql/tds/detail/backgroundcall.h"

#include "core/queuedresume.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <atomic>
#include <limits>
#include <thread>

namespace vintrell::tds::detail {

namespace {
std::atomic<int> runningCalls{0};
} // namespace

struct BackgroundCall::State
{
    std::function<void()> work;
    qint64 timeoutMs = -1;
    core::CancellationToken token;
    // Cancelled by the caller's token, or by the worker when the call has ended: either way the
    // wait wakes through the same queued, guarded call.
    core::CancellationSource wake;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    core::QueuedResume resume;
    bool done = false;
    Outcome outcome = Outcome::Finished;

    void finish(Outcome result)
    {
        // The timer and the wake can both fire; the coroutine must be resumed once only.
        if (done)
            return;
        done = true;
        outcome = result;
        for (auto *timer : resume.Context()->findChildren<QTimer *>())
            timer->stop();
        resume.Resume();
    }
};

BackgroundCall::BackgroundCall(std::function<void()> work, qint64 timeoutMs, core::CancellationToken token)
    : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    m_state->timeoutMs = timeoutMs;
    m_state->wake = core::CancellationSource::linkedTo(token);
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
    QObject *context = s->resume.Arm(handle);
    if (s->timeoutMs >= 0) {
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, context, [s] { s->finish(Outcome::TimedOut); });
        // QTimer takes an int of milliseconds, so longer limits are cut to its maximum, about 24.8
        // days.
        timer->start(int(qMin<qint64>(s->timeoutMs, std::numeric_limits<int>::max())));
    }
    s->resume.OnCancelled(s->wake.token(), [s] {
        s->finish(s->finished->load() ? Outcome::Finished : Outcome::Cancelled);
    });

    ++runningCalls;
    // The thread keeps its own references: the wait may be gone long before the call ends.
    std::thread([work = s->work, wake = s->wake, finished = s->finished]() mutable {
        work();
        // Stored before the wake is cancelled: the callback reads this flag to tell a finished
        // call from a cancelled one.
        finished->store(true);
        wake.cancel();
        --runningCalls;
    }).detach();
}

BackgroundCall::Outcome BackgroundCall::await_resume() const
{
    // Not done here means that await_ready skipped the suspension: the work was never started, and
    // the token or the zero time-out was the reason.
    if (!m_state->done)
        return m_state->token.isCancellationRequested() ? Outcome::Cancelled : Outcome::TimedOut;
    return m_state->outcome;
}

} // namespace vintrell::tds::detail
