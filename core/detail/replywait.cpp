#include "core/detail/replywait.h"

#include "core/queuedresume.h"

#include <QtCore/QObject>
#include <QtNetwork/QNetworkReply>

namespace vintrell::core::detail {

struct ReplyWait::State
{
    QNetworkReply *reply = nullptr;
    Event event = Event::Body;
    CancellationToken token;
    QueuedResume resume;
    bool done = false;
    Outcome outcome = Outcome::Signalled;

    void finish(Outcome result)
    {
        if (done)
            return;
        done = true;
        outcome = result;
        QObject::disconnect(reply, nullptr, resume.Context(), nullptr);
        resume.Resume();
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
    QObject *context = s->resume.Arm(handle);

    if (s->event == Event::Head)
        QObject::connect(s->reply, &QNetworkReply::metaDataChanged, context, [s] { s->finish(Outcome::Signalled); });
    else
        QObject::connect(s->reply, &QIODevice::readyRead, context, [s] { s->finish(Outcome::Signalled); });
    QObject::connect(s->reply, &QNetworkReply::finished, context, [s] { s->finish(Outcome::Signalled); });

    s->resume.OnCancelled(s->token, [s] { s->finish(Outcome::Cancelled); });
}

ReplyWait::Outcome ReplyWait::await_resume() const
{
    if (!m_state->done && m_state->token.isCancellationRequested())
        return Outcome::Cancelled;
    return m_state->outcome;
}

} // namespace vintrell::core::detail
