/*
 * Sends framed packets to a socket from a dedicated thread, encrypting them first when there is a
 * TLS session. Pushed groups pass through a queue guarded by a mutex, and a count of unsent bytes
 * lets the producer hold back. The first failure is kept as text and ends further sending. A
 * coroutine can wait for the count to fall; the thread posts progress to the owner's thread, where
 * the wait checks its condition and resumes.
 */
#include "sql/tds/detail/packetwriter.h"

#include "sql/tds/detail/tlssession.h"
#include "sql/tds/error.h"

#include "core/queuedresume.h"

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace vintrell::tds::detail {

namespace {
std::atomic<qint64> bytesSent{0};
std::atomic<qint64> started{0};
std::atomic<qint64> running{0};
}

qint64 PacketWriter::totalBytesSent()
{
    return bytesSent.load(std::memory_order_relaxed);
}

qint64 PacketWriter::threadsStarted()
{
    return started.load();
}

qint64 PacketWriter::threadsRunning()
{
    return running.load();
}

PacketWriter::PacketWriter(qintptr socket, TlsSession *tls)
    : m_socket(socket), m_tls(tls), m_notifier(std::make_unique<QObject>())
{
    started.fetch_add(1);
    running.fetch_add(1);
    m_thread = std::thread([this] {
        run();
        running.fetch_sub(1);
    });
}

// Abandons queued groups rather than flushing them, so an owner that needs them sent must wait for
// the count to reach zero first.
PacketWriter::~PacketWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
    // Drops any progress call still queued for the owner's thread.
    m_notifier.reset();
}

bool PacketWriter::ownedByThisThread() const
{
    // The notifier belongs to the thread that constructed the writer, which is also where progress
    // calls are delivered; that thread needs a running Qt event loop.
    return m_notifier->thread() == QThread::currentThread();
}

void PacketWriter::push(QByteArray packets)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // After a failure, groups are dropped silently; the caller learns of it through failure().
        if (!m_failure.isEmpty())
            return;
        m_queued += packets.size();
        m_queue.push_back(std::move(packets));
        wake = m_sleeping;
    }
    // A busy thread takes the next group without being woken.
    if (wake)
        m_wake.notify_one();
}

qint64 PacketWriter::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

QString PacketWriter::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool PacketWriter::sendAll(const char *data, qsizetype size)
{
    qsizetype pos = 0;
    while (pos < size) {
        // The socket may accept only part of the data, so the loop goes on from the new position.
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that could end
        // the process.
        const ssize_t n = ::send(int(m_socket), data + pos, size_t(size - pos), MSG_NOSIGNAL);
        if (n > 0) {
            pos += n;
            bytesSent.fetch_add(n, std::memory_order_relaxed);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // Wait for room, looking up now and then in case the owner wants to stop.
            pollfd p{int(m_socket), POLLOUT, 0};
            ::poll(&p, 1, 100);
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

void PacketWriter::run()
{
    for (;;) {
        QByteArray group;
        {
            std::unique_lock lock(m_mutex);
            m_sleeping = true;
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            m_sleeping = false;
            if (m_stop)
                return;
            group = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Encryption and sending run without the lock, so the owner can keep pushing meanwhile.
        // The group still counts as queued until it has been handled.
        bool sent = true;
        QString why;
        try {
            if (m_tls) {
                // The queue counts bytes before encryption, while the process-wide total counts
                // what the socket accepted, TLS overhead included.
                m_tls->write(group);
                const QByteArray cipher = m_tls->takeOutput();
                sent = sendAll(cipher.constData(), cipher.size());
            } else {
                sent = sendAll(group.constData(), group.size());
            }
            if (!sent)
                why = QStringLiteral("The connection to the server was lost while sending.");
        } catch (const std::exception &e) {
            sent = false;
            why = QString::fromUtf8(e.what());
        }
        {
            std::lock_guard lock(m_mutex);
            m_queued -= group.size();
            // A send cut short by the destructor is not recorded as a failure. After a real one
            // the remaining groups leave both queue and count, so a waiter is not held up by bytes
            // that will never go out.
            if (!sent && m_failure.isEmpty() && !m_stop) {
                m_failure = why;
                for (const QByteArray &dropped : m_queue)
                    m_queued -= dropped.size();
                m_queue.clear();
            }
            // The notifier lives until the thread has been joined, so this call is safe; the
            // destructor drops it if it has not run yet.
            if (m_waiting.load() || !sent)
                QMetaObject::invokeMethod(
                    m_notifier.get(), [this] {
                        if (onProgress)
                            onProgress();
                    },
                    Qt::QueuedConnection);
        }
    }
}

struct ProgressWait::State
{
    std::weak_ptr<PacketWriter> writer;
    qint64 below = 0;
    core::CancellationToken token;
    core::QueuedResume resume;
    bool armed = false;
    bool done = false;
    bool cancelled = false;

    ~State() { release(); }

    /// Stops listening to the writer (it may outlive this wait, or go first).
    void release()
    {
        if (!armed)
            return;
        armed = false;
        if (const auto w = writer.lock()) {
            w->onProgress = nullptr;
            w->setWaiting(false);
        }
    }

    // A writer that is gone or has failed also satisfies the wait, since its count may never fall
    // any further.
    bool satisfied() const
    {
        const auto w = writer.lock();
        return !w || w->queuedBytes() <= below || !w->failure().isEmpty();
    }

    // Progress and cancellation can both arrive here; the first one decides the outcome. Listening
    // stops before the resume, because the resumed coroutine may start another wait on the same
    // writer.
    void finish(bool wasCancelled)
    {
        if (done)
            return;
        done = true;
        cancelled = wasCancelled;
        release();
        resume.Resume();
    }
};

ProgressWait::ProgressWait(std::shared_ptr<PacketWriter> writer, qint64 below, core::CancellationToken token)
    : m_state(std::make_shared<State>())
{
    m_state->writer = writer;
    m_state->below = below;
    m_state->token = std::move(token);
}

bool ProgressWait::await_ready() const
{
    return m_state->token.isCancellationRequested() || m_state->satisfied();
}

void ProgressWait::await_suspend(std::coroutine_handle<> handle)
{
    State *s = m_state.get();
    s->resume.Arm(handle);
    if (const auto w = s->writer.lock()) {
        // Runs on this thread (posted by the writer), so it needs no guard of its own.
        w->onProgress = [s] {
            if (s->satisfied())
                s->finish(false);
        };
        w->setWaiting(true);
        s->armed = true;
    }
    s->resume.OnCancelled(s->token, [s] { s->finish(true); });
    // The writer may have got there between the check and the registration.
    if (s->satisfied())
        s->finish(false);
}

// True means the wait was not cancelled, not that the bytes were sent: a failed writer gives true
// as well, so the caller must check failure(). If the coroutine never suspended, done is still
// false and the token decides.
bool ProgressWait::await_resume() const
{
    if (!m_state->done)
        return !m_state->token.isCancellationRequested();
    return !m_state->cancelled;
}

} // namespace vintrell::tds::detail
