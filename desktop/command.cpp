/*
 * Runs a synchronous action behind an optional predicate and signals when the predicate's cached
 * answer changes.
 */
#include "desktop/command.h"

#include "core/cancellation.h"
#include "desktop/uifailurehook.h"

namespace vintrell::desktop {

Command::Command(Body body, Predicate canRun, QObject *parent)
    : QObject(parent), m_body(std::move(body)), m_predicate(std::move(canRun))
{
    m_canRun = !m_predicate || m_predicate();
}

void Command::execute()
{
    // Asks the predicate afresh, because the cached answer may be stale since the last refresh; a
    // refused call does nothing.
    if (m_predicate && !m_predicate())
        return;
    try {
        m_body();
    } catch (const core::OperationCancelled &) {
    } catch (...) {
        UiFailureHook::Report(std::current_exception());
    }
}

void Command::refresh()
{
    const bool canRun = !m_predicate || m_predicate();
    if (canRun == m_canRun)
        return;
    m_canRun = canRun;
    emit canRunChanged();
}

} // namespace vintrell::desktop
