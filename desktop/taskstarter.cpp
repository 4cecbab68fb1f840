#include "desktop/taskstarter.h"

#include "core/cancellation.h"
#include "core/diagnosticlog.h"
#include "desktop/uifailurehook.h"

namespace vintrell::desktop {

namespace {

// The returned task is dropped by the starters: QCoro then lets the coroutine finish on its own
// and frees it at its end.
QCoro::Task<> keepUi(QCoro::Task<> task)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (const core::OperationCancelled &) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        UiFailureHook::Report(failure);
}

QCoro::Task<> keepBackground(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const core::OperationCancelled &) {
    } catch (const std::exception &error) {
        core::DiagnosticLog::Error(QStringLiteral("Task"), QStringLiteral("A background task"), error);
    } catch (...) {
        core::DiagnosticLog::Error(QStringLiteral("Task"), QStringLiteral("A background task"),
                                   core::Error(QStringLiteral("A failure of an unknown type.")));
    }
}

} // namespace

void TaskStarter::StartUi(QCoro::Task<> task)
{
    keepUi(std::move(task));
}

void TaskStarter::StartBackground(QCoro::Task<> task)
{
    keepBackground(std::move(task));
}

} // namespace vintrell::desktop
