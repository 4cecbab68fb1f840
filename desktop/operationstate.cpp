/*
 * Tracks asynchronous runs by number: Begin hands one out, and ShowStep and End accept it only
 * while it is in the running set. The progress and error setters signal only on a real change.
 */
#include "desktop/operationstate.h"

namespace vintrell::desktop {

OperationState::OperationState(QObject *parent) : QObject(parent) { }

quint64 OperationState::Begin()
{
    const bool wasBusy = isBusy();
    const quint64 run = ++m_lastRun;
    m_running.insert(run);
    if (!wasBusy)
        emit isBusyChanged();
    return run;
}

bool OperationState::End(quint64 run)
{
    if (!m_running.remove(run))
        return false;
    // With runs 1 and 2 active, End(1) stays silent; End(2) then clears the progress before
    // isBusyChanged, so handlers see no stale line.
    if (!isBusy()) {
        setProgress(std::nullopt);
        emit isBusyChanged();
    }
    return true;
}

void OperationState::setProgress(std::optional<QString> progress)
{
    if (m_progress == progress)
        return;
    m_progress = std::move(progress);
    emit progressChanged();
}

void OperationState::ShowStep(quint64 run, const QString &line)
{
    if (IsRunning(run))
        setProgress(line);
}

void OperationState::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void OperationState::setErrorText(const QString &error)
{
    setError(error.isNull() ? std::nullopt : std::optional<QString>(error));
}

} // namespace vintrell::desktop
