#pragma once

#include "core/error.h"

#include <functional>
#include <memory>

namespace vintrell::core {

namespace detail {
struct CancellationState;
}

/// Registration of a callback on a token; dropping it (or calling `reset`) unregisters the
/// callback, after which it is never called. Move-only.
class CancellationRegistration
{
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, quint64 id);
    CancellationRegistration(CancellationRegistration &&other) noexcept;
    CancellationRegistration &operator=(CancellationRegistration &&other) noexcept;
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;
    ~CancellationRegistration();

    void reset();

private:
    std::weak_ptr<detail::CancellationState> m_state;
    quint64 m_id = 0;
};

/// The caller's side of cancellation: a cheap, copyable view of a source. A default-constructed
/// token can never be cancelled. Thread-safe.
class CancellationToken
{
public:
    CancellationToken() = default;

    bool isCancellationRequested() const;
    /// Whether this token can ever be cancelled (false for the default token).
    bool canBeCancelled() const { return m_state != nullptr; }
    /// Throws `OperationCancelled` when cancellation was requested.
    void throwIfCancellationRequested() const;
    /// Calls `callback` once when cancellation is requested; at once (on this thread) when it
    /// already was. The callback runs on the thread that cancels, outside the token's lock.
    [[nodiscard]] CancellationRegistration onCancelled(std::function<void()> callback) const;

    /// A token that is never cancelled.
    static CancellationToken none() { return {}; }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);
    std::shared_ptr<detail::CancellationState> m_state;
};

/// The owner's side: cancels every token made from it. Thread-safe; cancelling twice is harmless.
class CancellationSource
{
public:
    CancellationSource();

    CancellationToken token() const;
    void cancel();
    bool isCancellationRequested() const;

    /// A source that is cancelled when `parent` is, or when cancelled itself.
    static CancellationSource linkedTo(const CancellationToken &parent);

private:
    std::shared_ptr<detail::CancellationState> m_state;
    std::shared_ptr<CancellationRegistration> m_link;
};

/// A cancelled operation: an outcome, never shown as an error. Its message says what did not
/// happen ("Cancelled. Nothing was changed.").
class OperationCancelled : public Error
{
public:
    explicit OperationCancelled(QString message = QStringLiteral("The operation was cancelled."));
    QString typeName() const override;
};

} // namespace vintrell::core
