#pragma once

// A step of work on another thread that a test holds: the working thread arrives and waits there
// until the test, which waited for the arrival and did what it had to meanwhile, releases it. So
// a test acts at a moment that is certain, however fast or loaded the machine is.

#include "core/cancellation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vintrell::testing {

class HeldStep
{
public:
    /// On the working thread: notes the arrival, then waits until released, at most `bound`
    /// (a test that never releases must not hang the run). False when the bound passed.
    bool Arrive(std::chrono::milliseconds bound = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        return m_changed.wait_for(lock, bound, [this] { return m_released; });
    }

    /// As above, and let go as well once `token` is cancelled: a test that stops the work
    /// instead of releasing it waits for the work to end, not for the bound.
    bool Arrive(const core::CancellationToken &token, std::chrono::milliseconds bound = std::chrono::seconds(60))
    {
        const core::CancellationRegistration registration = token.onCancelled([this] { Release(); });
        return Arrive(bound);
    }

    /// Whether the working thread has arrived.
    bool HasArrived() const
    {
        const std::lock_guard lock(m_mutex);
        return m_arrived;
    }

    /// On the test's thread: waits until the working thread has arrived, at most `bound`.
    bool WaitArrived(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [this] { return m_arrived; });
    }

    /// Lets the working thread go on, now or as soon as it arrives.
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_released = false;
};

} // namespace vintrell::testing
