#pragma once

#include <exception>
#include <functional>

namespace vintrell::desktop {

/// Where a failure on the UI thread goes when nothing else caught it: the boundaries of
/// commands, the UI-task starter and the application's event delivery report here. One
/// settable handler; the crash handler installs itself, and until then a failure is logged
/// under "Crash".
class UiFailureHook
{
public:
    using Handler = std::function<void(std::exception_ptr)>;

    /// Replaces the handler; an empty handler restores the logging default.
    static void SetHandler(Handler handler);
    /// Hands a failure to the handler. Never throws: a handler's own failure is logged.
    static void Report(std::exception_ptr failure) noexcept;
};

} // namespace vintrell::desktop
