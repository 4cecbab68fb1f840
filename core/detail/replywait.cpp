/*
 * Lets a coroutine sleep until a network reply reaches its next step. await_ready answers at once
 * when that step is already there; otherwise await_suspend arms the shared wait on the reply's
 * signals and the token, and await_resume hands back the wait's result.
 */
#include "core/detail/replywait.h"

#include "core/signalwait.h"

#include <QtNetwork/QNetworkReply>

namespace vintrell::core::detail {

struct ReplyWait::State
{
    explicit State(CancellationToken token) : wait(std::move(token)) { }

    QNetworkReply *reply = nullptr;
    Event event = Event::Body;
    SignalWait<Outcome> wait;
};

ReplyWait::ReplyWait(QNetworkReply *reply, Event event, CancellationToken token)
    : m_state(std::make_shared<State>(std::move(token)))
{
    m_state->reply = reply;
    m_state->event = event;
}

bool ReplyWait::HeadIsIn(const QNetworkReply &reply)
{
    return reply.isFinished() || reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool ReplyWait::await_ready() const
{
    const State &s = *m_state;
    // Asked before the reply is looked at, so a cancelled caller does not suspend.
    if (s.wait.CancelRequested())
        return true;
    if (s.event == Event::Head)
        return HeadIsIn(*s.reply);
    return s.reply->bytesAvailable() > 0 || s.reply->isFinished();
}

void ReplyWait::await_suspend(std::coroutine_handle<> handle)
{
    State &s = *m_state;
    s.wait.Arm(handle, s.reply);
    if (s.event == Event::Head)
        s.wait.EndOn(s.reply, &QNetworkReply::metaDataChanged);
    else
        s.wait.EndOn(s.reply, &QIODevice::readyRead);
    // Ends either kind of wait: a reply may finish without another header or byte, and the
    // coroutine would stay suspended.
    s.wait.EndOn(s.reply, &QNetworkReply::finished);
    s.wait.EndOnCancel();
}

ReplyWait::Outcome ReplyWait::await_resume() const
{
    return m_state->wait.Result();
}

} // namespace vintrell::core::detail
