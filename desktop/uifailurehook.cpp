/*
 * Keeps one process-wide callback for exceptions that reached the UI boundaries, and falls back to
 * the diagnostic log when that callback is empty or throws.
 */
#include "desktop/uifailurehook.h"

#include "core/diagnosticlog.h"
#include "core/error.h"

namespace vintrell::desktop {

namespace {

UiFailureHook::Handler &handler()
{
    static UiFailureHook::Handler instance;
    return instance;
}

void logFailure(const QString &text, std::exception_ptr failure) noexcept
{
    try {
        // Rethrowing is how the type behind the pointer is found, so that a std::exception keeps
        // its own details in the log.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        core::DiagnosticLog::Error(QStringLiteral("Crash"), text, error);
    } catch (...) {
        core::DiagnosticLog::Error(QStringLiteral("Crash"), text,
                                   core::Error(QStringLiteral("A failure of an unknown type.")));
    }
}

} // namespace

void UiFailureHook::SetHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

void UiFailureHook::Report(std::exception_ptr failure) noexcept
{
    if (!failure)
        return;
    try {
        if (handler()) {
            handler()(failure);
            return;
        }
    } catch (...) {
        // Control goes on to the last line after this, so both the handler's failure and the
        // original one are logged.
        logFailure(QStringLiteral("Handling a failure on the screen's thread"), std::current_exception());
    }
    logFailure(QStringLiteral("A failure on the screen's thread"), failure);
}

} // namespace vintrell::desktop
