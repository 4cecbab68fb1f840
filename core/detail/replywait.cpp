#include "core/detail/replywait.h"

#include <QtCore/QObject>
#include <QtNetwork/QNetworkReply>

#include <mutex>

namespace vintrell::core::detail {

namespace {
// Shared with the cancellation callback, which may run on another thread after the wait is gone:
// it posts to the context only while the guard still names it.
struct Guard
{
    std::mutex mutex;
    QObject *context = nullptr;
};
} // namespace

struct ReplyWait::State
{
    QNetworkReply *reply = nullptr;
    Event event = Event::Body;
    CancellationToken token;
    std::coroutine_handle<> handle;
    std::unique_ptr<QObject> context;
    std::shared_ptr<Guard> guard;
    CancellationRegistration registration;
    bool done = false;
    Outcome outcome = Outcome::Signalled;

    ~State()
    {
        if (guard) {
            std::lock_guard lock(guard->mutex);
            guard->context = nullptr;
        }
        registration.reset();
        // Deleting the context drops its connections and any resume still queued for it.
        context.reset();
    }

    void finish(Outcome result)
    {
        if (done)
            return;
        done = true;
        outcome = result;
        QObject::disconnect(reply, nullptr, context.get(), nullptr);
        const std::coroutine_handle<> h = handle;
        QMetaObject::invokeMethod(context.get(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

ReplyWait::ReplyWait(QNetworkReply *reply, Event event, CancellationToken token)
    : m_state(std::make_shared<State>())
{
    m_state->reply = reply;
    m_state->event = event;
    m_state->token = std::move(token);
}

bool ReplyWait::HeadIsIn(const QNetworkReply &reply)
{
    return reply.isFinished() || reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool ReplyWait::await_ready() const
{
    const State &s = *m_state;
    if (s.token.isCancellationRequested())
        return true;
    if (s.event == Event::Head)
        return HeadIsIn(*s.reply);
    return s.reply->bytesAvailable() > 0 || s.reply->isFinished();
}

void ReplyWait::await_suspend(std::coroutine_handle<> handle)
{
    State *s = m_state.get();
    s->handle = handle;
    s->context = std::make_unique<QObject>();
    QObject *context = s->context.get();

    if (s->event == Event::Head)
        QObject::connect(s->reply, &QNetworkReply::metaDataChanged, context, [s] { s->finish(Outcome::Signalled); });
    else
        QObject::connect(s->reply, &QIODevice::readyRead, context, [s] { s->finish(Outcome::Signalled); });
    QObject::connect(s->reply, &QNetworkReply::finished, context, [s] { s->finish(Outcome::Signalled); });

    s->guard = std::make_shared<Guard>();
    s->guard->context = context;
    std::weak_ptr<Guard> weak = s->guard;
    s->registration = s->token.onCancelled([weak, s] {
        const auto guard = weak.lock();
        if (!guard)
            return;
        std::lock_guard lock(guard->mutex);
        if (!guard->context)
            return;
        // The queued call runs on the context's thread and is dropped if the context is deleted first.
        QMetaObject::invokeMethod(guard->context, [s] { s->finish(Outcome::Cancelled); }, Qt::QueuedConnection);
    });
}

ReplyWait::Outcome ReplyWait::await_resume() const
{
    if (!m_state->done && m_state->token.isCancellationRequested())
        return Outcome::Cancelled;
    return m_state->outcome;
}

} // namespace vintrell::core::detail
