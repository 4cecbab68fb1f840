#pragma once

#include <qcoro/qcorotask.h>

namespace vintrell::desktop {

/// Starts work that nobody awaits. Each starter keeps the task and awaits it to its end, so a
/// failure is never lost with an abandoned task. A cancellation is an outcome and goes nowhere.
class TaskStarter
{
public:
    /// Work of the screen's thread: a failure goes to `UiFailureHook`.
    static void StartUi(QCoro::Task<> task);
    /// Work whose failure only matters to the log: it is written under "Task" as
    /// "A background task failed: ..." and goes no further.
    static void StartBackground(QCoro::Task<> task);
};

} // namespace vintrell::desktop
