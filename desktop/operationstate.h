#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace vintrell::desktop {

/// The busy, progress and error state of a view model whose work runs asynchronously. Each run
/// takes a number while it runs (`Begin`, `End`); the owner is busy while any runs. A progress
/// line shows only while its run still runs, and goes when the last run ends. The error line is
/// the owner's to set and clear. The owner forwards the change signals to its own properties.
class OperationState : public QObject
{
    Q_OBJECT

public:
    explicit OperationState(QObject *parent = nullptr);

    /// Numbers a run and counts it as running; `isBusyChanged` when it is the only one.
    quint64 Begin();
    /// Takes the run off again; when it was the last, the progress line goes and then
    /// `isBusyChanged`. False for a run that is not running (ended already, or never begun).
    bool End(quint64 run);
    bool isBusy() const { return !m_running.isEmpty(); }
    bool IsRunning(quint64 run) const { return m_running.contains(run); }

    const std::optional<QString> &progress() const { return m_progress; }
    void setProgress(std::optional<QString> progress);
    /// Shows `line` as the progress of `run` while it runs; a line of an ended run is dropped.
    void ShowStep(quint64 run, const QString &line);

    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    /// The error as a text: null for none.
    QString errorText() const { return m_error.value_or(QString()); }
    /// Takes a null text as no error and any other text, the empty one too, as the error.
    void setErrorText(const QString &error);

signals:
    void isBusyChanged();
    void progressChanged();
    void errorChanged();

private:
    QSet<quint64> m_running;
    quint64 m_lastRun = 0;
    std::optional<QString> m_progress;
    std::optional<QString> m_error;
};

} // namespace vintrell::desktop
