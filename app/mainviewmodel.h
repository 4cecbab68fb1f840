#pragma once

#include "app/filllistmodel.h"
#include "assistant/assistantrecords.h"
#include "core/cancellation.h"
#include "desktop/asynccommand.h"
#include "desktop/command.h"
#include "desktop/ViewModels/accountviewmodel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::app {

class AssistantViewModel;
class FillViewModel;
class PlentorServices;

/// The main window's data context: the fills list and its selection, and the flows that change
/// the list (new fill, change database, open a project, remove) or act on the selected fill (save
/// it as a project, forget its password). Every flow that changes the store rebuilds the list
/// from it; entries are never edited in place. Nothing is selected unless the user or one of the
/// flows selects it, so no database is read before the user picks a fill. UI thread only.
class MainViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(vintrell::app::FillListModel *fills READ fills CONSTANT)
    Q_PROPERTY(vintrell::app::FillItemViewModel *selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(vintrell::app::FillViewModel *current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool isFilling READ isFilling NOTIFY isFillingChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool showAssistant READ showAssistant WRITE setShowAssistant NOTIFY showAssistantChanged)
    Q_PROPERTY(bool isSqlLogin READ isSqlLogin NOTIFY isSqlLoginChanged)
    Q_PROPERTY(vintrell::desktop::AccountViewModel *account READ account CONSTANT)
    Q_PROPERTY(vintrell::app::AssistantViewModel *assistant READ assistant CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *newFillCommand READ newFillCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *changeDatabaseCommand READ changeDatabaseCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *openProjectCommand READ openProjectCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *saveProjectCommand READ saveProjectCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *removeCommand READ removeCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *previewCommand READ previewCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *saveScriptCommand READ saveScriptCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *fillCommand READ fillCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *refreshCurrentCommand READ refreshCurrentCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *forgetPasswordCommand READ forgetPasswordCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *toggleAssistantCommand READ toggleAssistantCommand CONSTANT)

public:
    /// Over the service hub, which must outlive the view model. Loads the fills list; selects
    /// nothing.
    explicit MainViewModel(PlentorServices *services, QObject *parent = nullptr);

    FillListModel *fills() const { return m_fills; }
    FillItemViewModel *selected() const { return m_selected; }
    /// Selects an entry of the list (or nothing); an object that is not an entry now selects nothing.
    void setSelected(FillItemViewModel *item);
    /// The fill editor on show, or null; it belongs to this view model.
    FillViewModel *current() const;
    /// The editor on show is running a fill.
    bool isFilling() const;
    bool isEmpty() const { return m_isEmpty; }
    /// The last failure of a list or project action, or null.
    const QString &error() const { return m_error; }
    /// The last outcome note, or null.
    const QString &message() const { return m_message; }
    void setMessage(const QString &message);
    bool showAssistant() const { return m_showAssistant; }
    void setShowAssistant(bool show);
    /// The selected fill signs in with a SQL login.
    bool isSqlLogin() const;
    desktop::AccountViewModel *account() const;
    PlentorServices *Services() const { return m_services; }
    /// The assistant's conversation, which asks `AssistantContext` on every question.
    AssistantViewModel *assistant() const { return m_assistant; }

    desktop::AsyncCommand *newFillCommand() const { return m_newFill; }
    desktop::AsyncCommand *changeDatabaseCommand() const { return m_changeDatabase; }
    desktop::AsyncCommand *openProjectCommand() const { return m_openProject; }
    desktop::AsyncCommand *saveProjectCommand() const { return m_saveProject; }
    desktop::AsyncCommand *removeCommand() const { return m_remove; }
    desktop::AsyncCommand *previewCommand() const { return m_preview; }
    desktop::AsyncCommand *saveScriptCommand() const { return m_saveScript; }
    desktop::AsyncCommand *fillCommand() const { return m_fill; }
    desktop::AsyncCommand *refreshCurrentCommand() const { return m_refreshCurrent; }
    desktop::Command *forgetPasswordCommand() const { return m_forgetPassword; }
    desktop::Command *toggleAssistantCommand() const { return m_toggleAssistant; }

    /// Rebuilds the list from the store and selects the entry of the fill that was selected, or
    /// nothing when it is gone.
    void LoadFills();
    /// The store's current copy of a saved fill (the editor saves every edit there), else the fill.
    SavedFill Latest(const SavedFill &fill) const;
    /// Runs a store action; true when it wrote. An I/O or access failure becomes `error` and
    /// false; the store, the list and the selection are then as they were.
    bool TryStore(const std::function<void()> &action);
    /// Stores `fill` in one write (dropping `replaced` when it names another server or database),
    /// rebuilds the list and selects the fill's entry, so a new editor is built for it. False when
    /// the write failed.
    bool SaveAndShow(const SavedFill &fill, const std::optional<SavedFill> &replaced = std::nullopt);

    /// New fill: the database picker, then `AddPicked`.
    QCoro::Task<> NewFillAsync();
    /// New fill, after the picker: a fill already stored for the same server and database keeps
    /// its settings and takes the picked target; otherwise a new fill with the default settings.
    void AddPicked(const sql::SqlTarget &picked);
    /// Change database: the database picker from the selected fill's target, then `ChangeSelectedTo`.
    QCoro::Task<> ChangeDatabaseAsync();
    /// Change database, after the picker: the selected fill's settings move to the picked target;
    /// the old entry goes when the server or the database changed.
    void ChangeSelectedTo(const sql::SqlTarget &picked);
    /// Open project: the project picker, then `OpenProjectFileAsync`.
    QCoro::Task<> OpenProjectAsync(core::CancellationToken cancel);
    /// Open project, after the picker: reads the project file and shows it as a saved fill. A
    /// target that the list does not hold with the same connection is confirmed first. A failure
    /// of the file becomes `error`, unchanged.
    QCoro::Task<> OpenProjectFileAsync(QString path, core::CancellationToken cancel);
    /// Save as project: the save picker with the database's safe name, then `SaveProjectFileAsync`.
    QCoro::Task<> SaveProjectAsync(core::CancellationToken cancel);
    /// Save as project, after the picker: adds the project suffix, asks before replacing a file
    /// that the picker did not ask about, writes the selected fill. A failure of the file becomes
    /// `error`.
    QCoro::Task<> SaveProjectFileAsync(QString picked, core::CancellationToken cancel);
    /// Asks, then removes the selected fill from the list.
    QCoro::Task<> RemoveAsync();
    /// Drops the selected SQL login's remembered password from memory and the secure store.
    void ForgetPassword();
    /// The editor's preview, script and fill, when an editor is on show.
    QCoro::Task<> PreviewAsync();
    QCoro::Task<> SaveScriptAsync();
    QCoro::Task<> FillAsync();
    /// Reads the database of the editor on show again, unless it is busy.
    QCoro::Task<> RefreshCurrentAsync();
    /// Reads the account again; a failure becomes the account's error text.
    QCoro::Task<> StartAsync();
    /// What the assistant is told the user is looking at; asked on every question.
    assistant::AssistantContext AssistantContext() const;

signals:
    void selectedChanged();
    void currentChanged();
    void isFillingChanged();
    void isEmptyChanged();
    void errorChanged();
    void messageChanged();
    void showAssistantChanged();
    void isSqlLoginChanged();

private:
    /// Shows the database picker and returns what it picked.
    QCoro::Task<std::optional<sql::SqlTarget>> PickDatabaseAsync(QString title, std::optional<sql::SqlTarget> current);
    void setIsEmpty(bool empty);
    void setError(const QString &error);
    void onSelectedChanged(FillItemViewModel *item);
    /// Replaces the editor on show, moving the subscriptions to the new one.
    void setCurrent(FillViewModel *editor);
    /// No editor, or one that is not filling: the list may change.
    bool canChange() const;
    void notifyCurrentCommands();

    PlentorServices *m_services;

    FillListModel *m_fills;
    AssistantViewModel *m_assistant = nullptr;
    QPointer<FillViewModel> m_current;
    QList<QMetaObject::Connection> m_currentLinks;
    QPointer<FillItemViewModel> m_selected;
    bool m_isEmpty = false;
    QString m_error;
    QString m_message;
    bool m_showAssistant = false;

    desktop::AsyncCommand *m_newFill = nullptr;
    desktop::AsyncCommand *m_changeDatabase = nullptr;
    desktop::AsyncCommand *m_openProject = nullptr;
    desktop::AsyncCommand *m_saveProject = nullptr;
    desktop::AsyncCommand *m_remove = nullptr;
    desktop::AsyncCommand *m_preview = nullptr;
    desktop::AsyncCommand *m_saveScript = nullptr;
    desktop::AsyncCommand *m_fill = nullptr;
    desktop::AsyncCommand *m_refreshCurrent = nullptr;
    desktop::Command *m_forgetPassword = nullptr;
    desktop::Command *m_toggleAssistant = nullptr;
};

} // namespace vintrell::app
