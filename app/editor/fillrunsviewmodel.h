#pragma once

#include "core/cancellation.h"
#include "desktop/asynccommand.h"
#include "desktop/command.h"
#include "desktop/operationstate.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::app {

/// The fill editor's runs as the views see them: the commands behind its buttons and menus,
/// whether a run (or a fill) is running, the progress line, the error and message lines, and the
/// script written last. The work behind each command is the editor's; this part numbers the runs,
/// keeps their lines, and lets each command run only when it may.
class FillRunsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString progress READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isFilling READ isFilling NOTIFY isFillingChanged)
    Q_PROPERTY(QString scriptPath READ scriptPathText NOTIFY scriptPathChanged)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *readCommand READ readCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *readCancelCommand READ readCancelCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *previewCommand READ previewCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *saveScriptCommand READ saveScriptCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *fillCommand READ fillCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *openScriptCommand READ openScriptCommand CONSTANT)

public:
    using Body = desktop::AsyncCommand::Body;
    /// What the commands run, and when the preview and the two writing commands may run once
    /// no run runs.
    struct Work
    {
        Body Read;
        Body Preview;
        Body SaveScript;
        Body Fill;
        std::function<QCoro::Task<>()> OpenScript;
        std::function<bool()> CanPreview;
        std::function<bool()> CanWrite;
    };

    explicit FillRunsViewModel(Work work, QObject *parent = nullptr);

    /// Reads again; running it during a read cancels that read and starts anew.
    desktop::AsyncCommand *readCommand() const { return m_readCommand; }
    desktop::Command *readCancelCommand() const { return m_readCommand->cancelCommand(); }
    /// The preview, while no run runs and `CanPreview` says so.
    desktop::AsyncCommand *previewCommand() const { return m_previewCommand; }
    /// The script and the fill, while no run runs and `CanWrite` says so.
    desktop::AsyncCommand *saveScriptCommand() const { return m_saveScriptCommand; }
    desktop::AsyncCommand *fillCommand() const { return m_fillCommand; }
    /// Opens the script written last, once there is one.
    desktop::AsyncCommand *openScriptCommand() const { return m_openScriptCommand; }
    /// Re-evaluates whether the preview, script and fill commands can run; done by itself after
    /// `isBusy` changes.
    void Refresh();

    /// Numbers a run and counts it as running (`isBusy`); `End` takes it off again.
    quint64 Begin();
    void End(quint64 run);
    /// Shows a progress line of a run that is still running; a line of an ended run is dropped.
    void ShowStep(quint64 run, const QString &line);
    /// The busy wrapper of preview, script and fill: busy with `firstLine` shown and the error
    /// and message lines cleared; a cancellation ends in the cancelled message and a failure in
    /// the error line; not busy however it ends.
    QCoro::Task<> RunAsync(std::function<QCoro::Task<>(quint64)> work, QString firstLine);

    /// Some run is running.
    bool isBusy() const { return m_state.isBusy(); }
    bool isFilling() const { return m_filling; }
    void setIsFilling(bool filling);
    const std::optional<QString> &progress() const { return m_state.progress(); }
    QString progressText() const { return m_state.progress().value_or(QString()); }
    const std::optional<QString> &error() const { return m_state.error(); }
    QString errorText() const { return m_state.errorText(); }
    void setError(std::optional<QString> error);
    /// Shows a failed save as the error line; `ClearSaveFailure` takes back only such a line.
    void ShowSaveFailure(const QString &text);
    void ClearSaveFailure();
    const std::optional<QString> &message() const { return m_message; }
    QString messageText() const { return m_message.value_or(QString()); }
    void setMessage(std::optional<QString> message);
    /// The fill script written last, kept for the editor's life.
    const std::optional<QString> &scriptPath() const { return m_scriptPath; }
    QString scriptPathText() const { return m_scriptPath.value_or(QString()); }
    void setScriptPath(std::optional<QString> path);

signals:
    void progressChanged();
    void errorChanged();
    void messageChanged();
    void isBusyChanged();
    void isFillingChanged();
    void scriptPathChanged();

private:
    // The runs still running, by number, with their progress line and the error line.
    desktop::OperationState m_state;
    std::optional<QString> m_message;
    bool m_filling = false;
    std::optional<QString> m_scriptPath;
    // The error line shows the last failed save, which a later successful save takes back.
    bool m_errorIsSaveFailure = false;

    desktop::AsyncCommand *m_readCommand = nullptr;
    desktop::AsyncCommand *m_previewCommand = nullptr;
    desktop::AsyncCommand *m_saveScriptCommand = nullptr;
    desktop::AsyncCommand *m_fillCommand = nullptr;
    desktop::AsyncCommand *m_openScriptCommand = nullptr;
};

} // namespace vintrell::app
