/*
 * Carries a cancel request from a source to the tokens that share its state. Callbacks wait in a
 * list in that state: cancel sets the flag, takes the list and runs it, while a registration
 * removes its own entry by id. One mutex guards the flag, the ids and the list, and callbacks run
 * outside it so that they may use the token themselves.
 */
#include "core/cancellation.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vintrell::core {

namespace detail {

struct CancellationState
{
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1 because id 0 marks a registration that holds nothing.
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
};

} // namespace detail

CancellationRegistration::CancellationRegistration(std::weak_ptr<detail::CancellationState> state, quint64 id)
    : m_state(std::move(state))
    , m_id(id)
{
}

// Zeroing the other id keeps its destructor from removing the entry that now belongs here.
CancellationRegistration::CancellationRegistration(CancellationRegistration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration &CancellationRegistration::operator=(CancellationRegistration &&other) noexcept
{
    if (this != &other) {
        // The callback held so far is unregistered before the new one is taken over.
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    if (m_id == 0)
        return;
    // Locking fails once the state is gone, and then there is no list left to clean.
    if (auto state = m_state.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->callbacks, [this](const auto &entry) { return entry.first == m_id; });
    }
    m_id = 0;
    m_state.reset();
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancellationRequested() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void CancellationToken::throwIfCancellationRequested() const
{
    if (isCancellationRequested())
        throw OperationCancelled();
}

CancellationRegistration CancellationToken::onCancelled(std::function<void()> callback) const
{
    if (!m_state)
        return {};
    {
        std::lock_guard lock(m_state->mutex);
        // The flag check and the insertion share one lock, so a concurrent cancel either finds the
        // callback in the list or is noticed here.
        if (!m_state->cancelled) {
            const quint64 id = m_state->nextId++;
            m_state->callbacks.emplace_back(id, std::move(callback));
            return CancellationRegistration(m_state, id);
        }
    }
    callback();
    return {};
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        callbacks.swap(m_state->callbacks);
    }
    for (auto &entry : callbacks)
        entry.second();
}

bool CancellationSource::isCancellationRequested() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

CancellationSource CancellationSource::linkedTo(const CancellationToken &parent)
{
    CancellationSource source;
    // Weak, so that the callback stored with the parent does not keep this source's state alive.
    std::weak_ptr<detail::CancellationState> weak = source.m_state;
    auto registration = parent.onCancelled([weak] {
        if (auto state = weak.lock()) {
            CancellationSource view;
            view.m_state = state;
            view.cancel();
        }
    });
    // Copies of the source share the registration, so the link to the parent lasts until the last
    // copy goes.
    source.m_link = std::make_shared<CancellationRegistration>(std::move(registration));
    return source;
}

OperationCancelled::OperationCancelled(QString message)
    : Error(std::move(message))
{
}

QString OperationCancelled::typeName() const
{
    return QStringLiteral("OperationCanceledException");
}

} // namespace vintrell::core
