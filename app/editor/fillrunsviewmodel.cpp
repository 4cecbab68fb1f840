/*
 * Wraps the editor's asynchronous work in commands and follows its runs through one
 * `OperationState`, whose busy, progress and error signals are passed on. Preview, script and fill
 * are gated on no run being busy, and `Refresh` has them check again when that changes. `RunAsync`
 * brackets a piece of work with `Begin` and `End` and turns its outcome into the message or error
 * line.
 */
#include "app/editor/fillrunsviewmodel.h"

#include "app/editor/filltexts.h"
#include "desktop/errortext.h"

#include <QtCore/QPointer>

namespace vintrell::app {

FillRunsViewModel::FillRunsViewModel(Work work, QObject *parent) : QObject(parent)
{
    connect(&m_state, &desktop::OperationState::isBusyChanged, this, [this] {
        emit isBusyChanged();
        Refresh();
    });
    connect(&m_state, &desktop::OperationState::progressChanged, this, &FillRunsViewModel::progressChanged);
    connect(&m_state, &desktop::OperationState::errorChanged, this, &FillRunsViewModel::errorChanged);

    // The preview and the writing commands wait while any run runs.
    const auto idle = [this](std::function<bool()> can) {
        return [this, can = std::move(can)] { return !isBusy() && can(); };
    };
    // Not gated by `idle`, so a read can start while another run is busy.
    m_readCommand = new desktop::AsyncCommand(std::move(work.Read), {}, this, desktop::AsyncCommand::Overlap::Restart);
    m_previewCommand = new desktop::AsyncCommand(std::move(work.Preview), idle(std::move(work.CanPreview)), this);
    // `CanWrite` is copied here because the fill command below needs it too; moving it already
    // would leave that one an empty function.
    m_saveScriptCommand = new desktop::AsyncCommand(std::move(work.SaveScript), idle(work.CanWrite), this);
    m_fillCommand = new desktop::AsyncCommand(std::move(work.Fill), idle(std::move(work.CanWrite)), this);
    m_openScriptCommand = new desktop::AsyncCommand(
        [open = std::move(work.OpenScript)](core::CancellationToken) { return open(); },
        [this] { return m_scriptPath.has_value(); }, this);
}

void FillRunsViewModel::Refresh()
{
    // Called while the commands are made too, before they all exist.
    for (desktop::AsyncCommand *command : {m_previewCommand, m_saveScriptCommand, m_fillCommand}) {
        if (command)
            command->refresh();
    }
}

quint64 FillRunsViewModel::Begin()
{
    return m_state.Begin();
}

void FillRunsViewModel::End(quint64 run)
{
    m_state.End(run);
}

void FillRunsViewModel::ShowStep(quint64 run, const QString &line)
{
    m_state.ShowStep(run, line);
}

// Both arguments are taken by value to live in the coroutine's frame: a lambda's captures must
// last until the task it started has finished.
QCoro::Task<> FillRunsViewModel::RunAsync(std::function<QCoro::Task<>(quint64)> work, QString firstLine)
{
    QPointer<FillRunsViewModel> self(this);
    const quint64 run = Begin();
    setError(std::nullopt);
    setMessage(std::nullopt);
    ShowStep(run, firstLine);
    bool cancelled = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<> working = work(run);
        co_await working;
    } catch (const core::OperationCancelled &) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may be destroyed during the await; from here on members are touched only if it
    // still exists.
    if (!self)
        co_return;
    if (cancelled)
        setMessage(FillTexts::RunCancelled());
    else if (failure)
        setError(desktop::ErrorText::Short(failure));
    // Comes after the outcome lines, so whoever reacts to the end of the busy state finds them
    // set.
    End(run);
}

void FillRunsViewModel::setIsFilling(bool filling)
{
    if (m_filling == filling)
        return;
    m_filling = filling;
    emit isFillingChanged();
}

void FillRunsViewModel::setError(std::optional<QString> error)
{
    // Any error set here replaces a save failure, so the mark goes with it.
    m_errorIsSaveFailure = false;
    m_state.setError(std::move(error));
}

void FillRunsViewModel::ShowSaveFailure(const QString &text)
{
    setError(text);
    // Must follow `setError`, which clears the mark.
    m_errorIsSaveFailure = true;
}

void FillRunsViewModel::ClearSaveFailure()
{
    // If a run's error has replaced the save failure, a later successful save leaves that error
    // standing.
    if (m_errorIsSaveFailure)
        setError(std::nullopt);
}

void FillRunsViewModel::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

void FillRunsViewModel::setScriptPath(std::optional<QString> path)
{
    if (m_scriptPath == path)
        return;
    m_scriptPath = std::move(path);
    emit scriptPathChanged();
    // The command's condition reads `m_scriptPath`, so it is checked again once the path is
    // stored.
    m_openScriptCommand->refresh();
}

} // namespace vintrell::app
