#include "desktop/asynccommand.h"

#include "desktop/taskstarter.h"
#include "desktop/uifailurehook.h"

#include <QtCore/QPointer>

namespace vintrell::desktop {

AsyncCommand::AsyncCommand(Body body, Predicate canRun, QObject *parent, Overlap overlap)
    : QObject(parent), m_body(std::move(body)), m_predicate(std::move(canRun)), m_overlap(overlap)
{
    m_cancel = new Command([this] { if (m_source) m_source->cancel(); }, [this] { return m_running; }, this);
    m_canRun = !m_predicate || m_predicate();
}

void AsyncCommand::execute()
{
    TaskStarter::StartUi(executeAsync());
}

QCoro::Task<> AsyncCommand::executeAsync()
{
    if ((m_running && m_overlap == Overlap::Refuse) || (m_predicate && !m_predicate()))
        co_return;
    QPointer<AsyncCommand> self(this);
    // A restart: the running body sees its token cancelled and ends as any cancelled run.
    if (m_source)
        m_source->cancel();
    m_source.emplace();
    const quint64 run = ++m_runs;
    const core::CancellationToken token = m_source->token();
    setRunning(true);
    // A copy: the body's frame refers to its closure, which must outlive the run even if the
    // command is dropped meanwhile.
    Body body = m_body;
    std::exception_ptr failure;
    try {
        co_await body(token);
    } catch (const core::OperationCancelled &) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && run == m_runs) {
        m_source.reset();
        setRunning(false);
    }
    if (failure)
        UiFailureHook::Report(failure);
}

void AsyncCommand::refresh()
{
    const bool canRun = (!m_running || m_overlap == Overlap::Restart) && (!m_predicate || m_predicate());
    if (canRun != m_canRun) {
        m_canRun = canRun;
        emit canRunChanged();
    }
    m_cancel->refresh();
}

void AsyncCommand::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
    refresh();
}

} // namespace vintrell::desktop
