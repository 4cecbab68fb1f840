#pragma once

#include "core/cancellation.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace vintrell::tds::detail {

class TlsSession;

/// Encrypts and sends whole packet groups on a thread of its own, so that making the next
/// rows overlaps with TLS and the system calls of the last ones. While groups are queued or
/// being sent, it alone touches the TLS session's sending side and the socket's sending side;
/// the owner reads nothing until `idle()` (the transport waits for that before every read).
/// Once idle, its thread sleeps and touches neither, so one writer serves many bulk loads:
/// the owner may send and read itself in between and push again later.
///
/// The queue is bounded by the owner: `queuedBytes` tells how much waits, `ProgressWait`
/// waits until less does. A failure to send is kept and reported by `failure()`; later groups
/// are dropped.
class PacketWriter
{
public:
    /// `socket` is the connected socket's descriptor (non-blocking); `tls` is null for a
    /// plain connection. Both outlive the writer.
    PacketWriter(qintptr socket, TlsSession *tls);
    /// Stops the thread; groups still queued are dropped.
    ~PacketWriter();
    PacketWriter(const PacketWriter &) = delete;
    PacketWriter &operator=(const PacketWriter &) = delete;

    /// Queues packets (shared, not copied: the caller must not change them afterwards).
    void push(QByteArray packets);
    /// Bytes queued or being sent.
    qint64 queuedBytes() const;
    /// Nothing queued and nothing being sent.
    bool idle() const { return queuedBytes() == 0; }
    /// Why sending failed, or empty.
    QString failure() const;
    /// The session it encrypts with (null for a plain connection).
    TlsSession *tls() const { return m_tls; }
    /// Whether its progress calls arrive on the calling thread (the thread that made it).
    bool ownedByThisThread() const;

    /// Bytes all writers of the process have put on their sockets (for measurements: the
    /// system's write counters do not see sends).
    static qint64 totalBytesSent();
    /// Writer threads the process has started, and those still running (for measurements and
    /// tests: a connection keeps one writer across its bulk loads).
    static qint64 threadsStarted();
    static qint64 threadsRunning();

    /// Called on the owner's thread after a group is sent (or dropped) while `setWaiting(true)`.
    std::function<void()> onProgress;
    /// Whether the owner waits for progress; the writer posts to its thread only then.
    void setWaiting(bool waiting) { m_waiting.store(waiting); }

private:
    void run();
    bool sendAll(const char *data, qsizetype size);

    qintptr m_socket;
    TlsSession *m_tls;
    std::unique_ptr<QObject> m_notifier; // lives on the owner's thread
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    bool m_stop = false;
    bool m_sleeping = false; // the thread waits for work
    std::atomic<bool> m_waiting{false};
    QString m_failure;
    std::thread m_thread;
};

/// Awaits until at most `below` bytes wait in `writer`, the writer fails, or the token is
/// cancelled. Resumes through a queued call on a context object it owns, like `SocketWait`.
class ProgressWait
{
public:
    ProgressWait(std::shared_ptr<PacketWriter> writer, qint64 below, core::CancellationToken token);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    /// False when the token was cancelled.
    bool await_resume() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace vintrell::tds::detail
