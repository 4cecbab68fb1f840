#pragma once

#include "core/cancellation.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vintrell::desktop {

namespace detail {
struct GateState;
}

/// A one-slot asynchronous semaphore for the UI thread: one holder at a time, the others wait
/// in the order they asked. A cancelled wait leaves the queue and never holds the slot.
class AsyncGate
{
public:
    /// The held slot; dropping it (also while an exception unwinds) passes the slot to the next
    /// waiter. Move-only.
    class Lease
    {
    public:
        Lease() = default;
        explicit Lease(std::shared_ptr<detail::GateState> state) : m_state(std::move(state)) {}
        Lease(Lease &&other) noexcept = default;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

    private:
        std::shared_ptr<detail::GateState> m_state;
    };

    AsyncGate();

    /// Waits for the slot. Throws `core::OperationCancelled` when the token is cancelled first.
    QCoro::Task<Lease> WaitAsync(core::CancellationToken cancel);
    /// Whether someone holds the slot.
    bool busy() const;

private:
    std::shared_ptr<detail::GateState> m_state;
};

} // namespace vintrell::desktop
