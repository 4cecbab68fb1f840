#include "core/queuedresume.h"

#include <QtCore/QObject>

#include <mutex>

namespace vintrell::core {

// Shared with the cancellation callback, which may run on another thread after the wait is gone:
// it posts to the context only while the guard still names it.
struct QueuedResume::Guard
{
    std::mutex mutex;
    QObject *context = nullptr;
};

QueuedResume::~QueuedResume()
{
    if (m_guard) {
        std::lock_guard lock(m_guard->mutex);
        m_guard->context = nullptr;
    }
    m_registration.reset();
    m_context.reset();
}

QObject *QueuedResume::Arm(std::coroutine_handle<> handle)
{
    m_handle = handle;
    m_context = std::make_unique<QObject>();
    return m_context.get();
}

void QueuedResume::OnCancelled(const CancellationToken &token, std::function<void()> cancelled)
{
    m_guard = std::make_shared<Guard>();
    m_guard->context = m_context.get();
    std::weak_ptr<Guard> weak = m_guard;
    m_registration = token.onCancelled([weak, cancelled = std::move(cancelled)] {
        const auto guard = weak.lock();
        if (!guard)
            return;
        std::lock_guard lock(guard->mutex);
        if (guard->context)
            QMetaObject::invokeMethod(guard->context, cancelled, Qt::QueuedConnection);
    });
}

void QueuedResume::Resume()
{
    const std::coroutine_handle<> h = m_handle;
    QMetaObject::invokeMethod(m_context.get(), [h] { h.resume(); }, Qt::QueuedConnection);
}

} // namespace vintrell::core
