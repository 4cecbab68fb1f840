#pragma once

#include "core/cancellation.h"
#include "desktop/command.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::desktop {

/// A user action whose body is asynchronous. One run at a time: while it runs, `canRun` is false
/// and `cancelCommand` can run, which cancels the body's token. A cancelled body ends quietly;
/// any other failure goes to `UiFailureHook` once. A command made with `Overlap::Restart` can run
/// while it runs: the running body's token is cancelled and a new run starts at once; `running`
/// stays true until the newest run has ended.
class AsyncCommand : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(bool canRun READ canRun NOTIFY canRunChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(vintrell::desktop::Command *cancelCommand READ cancelCommand CONSTANT)

public:
    using Body = std::function<QCoro::Task<>(core::CancellationToken)>;
    using Predicate = std::function<bool()>;
    /// What running the command while it runs does.
    enum class Overlap {
        Refuse,  ///< nothing: the running body goes on alone
        Restart, ///< cancels the running body's token and starts a new run
    };

    explicit AsyncCommand(Body body, Predicate canRun = {}, QObject *parent = nullptr,
                          Overlap overlap = Overlap::Refuse);

    /// Not running (or restarting), and the predicate allowed it when last evaluated.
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
    Overlap m_overlap = Overlap::Refuse;
    // Numbers the runs, so that only the newest run's end clears `running` and the token source.
    quint64 m_runs = 0;
    std::optional<core::CancellationSource> m_source;
    Command *m_cancel = nullptr;
};

} // namespace vintrell::desktop
