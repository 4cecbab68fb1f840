#pragma once

#include "core/cancellation.h"
#include "desktop/command.h"

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::desktop {

/// A user action whose body is asynchronous. One run at a time: while it runs, `canRun` is false
/// and `cancelCommand` can run, which cancels the body's token. A cancelled body ends quietly;
/// any other failure goes to `UiFailureHook` once.
class AsyncCommand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canRun READ canRun NOTIFY canRunChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(vintrell::desktop::Command *cancelCommand READ cancelCommand CONSTANT)

public:
    using Body = std::function<QCoro::Task<>(core::CancellationToken)>;
    using Predicate = std::function<bool()>;

    explicit AsyncCommand(Body body, Predicate canRun = {}, QObject *parent = nullptr);

    /// Not running, and the predicate allowed it when last evaluated.
    bool canRun() const { return m_canRun; }
    bool running() const { return m_running; }
    /// Cancels the current run; can run only during a run.
    Command *cancelCommand() const { return m_cancel; }

    /// Starts a run for a caller that does not wait (QML).
    Q_INVOKABLE void execute();
    /// Runs once and completes when the run has ended, its failure already handed on; does
    /// nothing when the command cannot run now.
    QCoro::Task<> executeAsync();
    /// Evaluates the predicate again; call it when the state it reads changes.
    void refresh();

signals:
    void canRunChanged();
    void runningChanged();

private:
    void setRunning(bool running);

    Body m_body;
    Predicate m_predicate;
    bool m_canRun = true;
    bool m_running = false;
    std::optional<core::CancellationSource> m_source;
    Command *m_cancel = nullptr;
};

} // namespace vintrell::desktop
