/*
 * Runs the main window's state: the list of saved fills, the selected one, its editor, and the
 * commands, error and message around them. A selection leads through setSelected and
 * onSelectedChanged to setCurrent, which swaps the editor and links its signals to the window's
 * commands. Changes go through SaveAndShow or RemoveAsync into the store and come back into the
 * list by LoadFills. The commands that wait are coroutines, and this object may be destroyed
 * during a wait, so code that touches it afterwards first checks a QPointer to it.
 */
#include "app/mainviewmodel.h"

#include "app/assistant/assistantviewmodel.h"
#include "app/assistant/plentoractions.h"
// The editor's header uses its table rows inline.
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillassistantcontext.h"
#include "app/fillstore.h"
#include "app/iplentorwindows.h"
#include "app/pickdatabaseviewmodel.h"
#include "app/plentorservices.h"
#include "app/projecttargetquestion.h"
#include "core/filenotfounderror.h"
#include "core/storefile.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/errortext.h"
#include "desktop/idialogservice.h"
#include "desktop/settingsstore.h"
#include "desktop/taskstarter.h"
#include "engine/project/plentorproject.h"
#include "sql/sqlpasswords.h"

#include <QtCore/QFileInfo>

namespace vintrell::app {

namespace {

/// The failures of a project file that the user reads as they stand: the file's own refusal, a
/// missing file, and the file system's refusal to read or write it.
template<class Body>
std::optional<QString> projectFailure(Body body)
{
    // The body is expected to throw. An exception of another type is not caught and goes on to the
    // caller; no value comes back only when the body ends normally.
    try {
        body();
    } catch (const engine::PlentorProjectException &failure) {
        return failure.message();
    } catch (const core::FileNotFoundError &failure) {
        return failure.message();
    } catch (const core::StoreFileError &failure) {
        return failure.message();
    }
    return std::nullopt;
}

} // namespace

MainViewModel::MainViewModel(PlentorServices *services, QObject *parent)
    : QObject(parent), m_services(services), m_fills(new FillListModel(this))
{
    m_newFill = new desktop::AsyncCommand([this](core::CancellationToken) { return NewFillAsync(); },
                                          [this] { return canChange(); }, this);
    m_changeDatabase = new desktop::AsyncCommand([this](core::CancellationToken) { return ChangeDatabaseAsync(); },
                                                 [this] { return m_selected && canChange(); }, this);
    m_openProject = new desktop::AsyncCommand(
        [this](core::CancellationToken cancel) { return OpenProjectAsync(std::move(cancel)); },
        [this] { return canChange(); }, this);
    // Needs a selection but, unlike opening a project, no pause in filling: saving writes a
    // project file and leaves the list and the editor as they are.
    m_saveProject = new desktop::AsyncCommand(
        [this](core::CancellationToken cancel) { return SaveProjectAsync(std::move(cancel)); },
        [this] { return m_selected != nullptr; }, this);
    m_remove = new desktop::AsyncCommand([this](core::CancellationToken) { return RemoveAsync(); },
                                         [this] { return m_selected && canChange(); }, this);
    // This command and the next two ask the editor's own command whether they may run, so the rule
    // stays in one place. setCurrent links the signals that make them ask again.
    m_preview = new desktop::AsyncCommand([this](core::CancellationToken) { return PreviewAsync(); },
                                          [this] { return m_current && m_current->previewCommand()->canRun(); }, this);
    m_saveScript = new desktop::AsyncCommand(
        [this](core::CancellationToken) { return SaveScriptAsync(); },
        [this] { return m_current && m_current->saveScriptCommand()->canRun(); }, this);
    m_fill = new desktop::AsyncCommand([this](core::CancellationToken) { return FillAsync(); },
                                       [this] { return m_current && m_current->fillCommand()->canRun(); }, this);
    m_refreshCurrent = new desktop::AsyncCommand([this](core::CancellationToken) { return RefreshCurrentAsync(); },
                                                 [this] { return m_current != nullptr; }, this);
    m_forgetPassword = new desktop::Command([this] { ForgetPassword(); }, [this] { return isSqlLogin(); }, this);
    m_toggleAssistant = new desktop::Command([this] { setShowAssistant(!m_showAssistant); }, {}, this);
    // The hub holds the assistant service for the life of the process; the conversation only borrows it.
    std::shared_ptr<const assistant::AssistantService> service(m_services->Assistant(),
                                                               [](const assistant::AssistantService *) {});
    // The actions read the editor on show at each call, so they follow the selection.
    m_assistant = new AssistantViewModel(std::move(service), [this] { return AssistantContext(); }, {},
                                         PlentorActions::Create([this] { return QPointer<FillViewModel>(current()); }),
                                         this);
    // Every saved settings change may change the tenant or the sign-in mode the account shows.
    connect(m_services->Settings(), &desktop::SettingsStore::Changed, this,
            [this] { desktop::TaskStarter::StartUi(StartAsync()); });
    LoadFills();
}

desktop::AccountViewModel *MainViewModel::account() const
{
    return m_services->Account();
}

void MainViewModel::setSelected(FillItemViewModel *item)
{
    // An item that is not in the list, such as one from before a reload, counts as no selection.
    if (!m_fills->Contains(item))
        item = nullptr;
    if (item == m_selected)
        return;
    // Stored before the editor is swapped, because setCurrent refreshes commands that read it, and
    // announced after, so that listeners to selectedChanged find the item and its editor together.
    m_selected = item;
    onSelectedChanged(item);
    emit selectedChanged();
    emit isSqlLoginChanged();
    // These are the commands whose conditions read the selection; a new one with such a condition
    // must be refreshed here as well.
    m_remove->refresh();
    m_changeDatabase->refresh();
    m_saveProject->refresh();
    m_forgetPassword->refresh();
}

void MainViewModel::onSelectedChanged(FillItemViewModel *item)
{
    // The database on show stays on show, with what its editor has read.
    if (item && m_current && FillStore::Same(m_current->fill().Target(), item->Saved().Target()))
        return;
    if (m_current && m_current->isBusy())
        m_current->readCancelCommand()->execute();
    if (!item) {
        setCurrent(nullptr);
        return;
    }
    // Opens the store's version, because the copy in the list item may be older than the last
    // edit.
    setCurrent(new FillViewModel(m_services, Latest(item->Saved()), this));
    // The editor asks for a missing password and reads the database itself.
    m_current->readCommand()->execute();
}

void MainViewModel::setCurrent(FillViewModel *editor)
{
    FillViewModel *previous = m_current;
    if (editor == previous)
        return;
    // The old links go first, or the departing editor could still trigger refreshes here until it
    // is deleted.
    for (const QMetaObject::Connection &link : std::as_const(m_currentLinks))
        disconnect(link);
    m_currentLinks.clear();
    m_current = editor;
    if (editor) {
        // The conditions of these four commands include canChange, so they must ask again when a
        // fill starts or ends.
        m_currentLinks << connect(editor->runs(), &FillRunsViewModel::isFillingChanged, this, [this] {
            emit isFillingChanged();
            m_newFill->refresh();
            m_changeDatabase->refresh();
            m_openProject->refresh();
            m_remove->refresh();
        });
        for (desktop::AsyncCommand *command : {editor->previewCommand(), editor->saveScriptCommand(), editor->fillCommand()})
            m_currentLinks << connect(command, &desktop::AsyncCommand::canRunChanged, this,
                                      [this] { notifyCurrentCommands(); });
    }
    // Dropped without further calls; deleted once control is back in the event loop, since the
    // view and a cancelled read may still hold it until then.
    if (previous)
        previous->deleteLater();
    emit currentChanged();
    emit isFillingChanged();
    m_newFill->refresh();
    m_changeDatabase->refresh();
    m_openProject->refresh();
    m_remove->refresh();
    m_refreshCurrent->refresh();
    notifyCurrentCommands();
}

void MainViewModel::notifyCurrentCommands()
{
    m_preview->refresh();
    m_saveScript->refresh();
    m_fill->refresh();
}

FillViewModel *MainViewModel::current() const
{
    return m_current;
}

bool MainViewModel::isFilling() const
{
    return m_current && m_current->isFilling();
}

bool MainViewModel::canChange() const
{
    return !isFilling();
}

void MainViewModel::setMessage(const QString &message)
{
    // Qt's comparison treats a null and an empty string as equal, so nullness is compared as well:
    // going from QString() to "" still sends the signal. setError does the same.
    if (message == m_message && message.isNull() == m_message.isNull())
        return;
    m_message = message;
    emit messageChanged();
}

void MainViewModel::setShowAssistant(bool show)
{
    if (show == m_showAssistant)
        return;
    m_showAssistant = show;
    emit showAssistantChanged();
}

bool MainViewModel::isSqlLogin() const
{
    return m_selected && m_selected->Saved().Target().SignIn() == sql::SqlSignIn::SqlLogin;
}

void MainViewModel::setIsEmpty(bool empty)
{
    if (empty == m_isEmpty)
        return;
    m_isEmpty = empty;
    emit isEmptyChanged();
}

void MainViewModel::setError(const QString &error)
{
    if (error == m_error && error.isNull() == m_error.isNull())
        return;
    m_error = error;
    emit errorChanged();
}

void MainViewModel::LoadFills()
{
    // Copied before Reset rebuilds the list, since the selected item belongs to that list. The
    // selection is then found again by its database; if the store no longer holds it, the
    // selection is cleared and the editor closes.
    const std::optional<sql::SqlTarget> remembered =
        m_selected ? std::optional<sql::SqlTarget>(m_selected->Saved().Target()) : std::nullopt;
    m_fills->Reset(m_services->Store()->Fills(), &PlentorServices::Describe);
    setIsEmpty(m_fills->isEmpty());
    setSelected(remembered ? m_fills->FirstSame(*remembered) : nullptr);
}

SavedFill MainViewModel::Latest(const SavedFill &fill) const
{
    // Looks for the stored entry of the same database. Without one the fill passed in comes back
    // unchanged, which AddPicked relies on for a new database.
    for (const SavedFill &stored : m_services->Store()->Fills()) {
        if (FillStore::Same(stored.Target(), fill.Target()))
            return stored;
    }
    return fill;
}

bool MainViewModel::TryStore(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const core::StoreFileError &failure) {
        setError(QStringLiteral("Could not save the list of fills: ") + desktop::ErrorText::Short(failure));
        return false;
    }
}

bool MainViewModel::SaveAndShow(const SavedFill &fill, const std::optional<SavedFill> &replaced)
{
    // Cleared before the write, because TryStore sets the error on failure and clearing later
    // would wipe it.
    setError(QString());
    setMessage(QString());
    // One write for both changes: a failed write leaves the old entry, the list and the
    // selection as they were.
    const bool stored = TryStore([&] {
        // Going from database A to B must take A's entry out as B's goes in; if both targets are
        // the same database, a plain Save will do.
        if (replaced && !FillStore::Same(replaced->Target(), fill.Target()))
            m_services->Store()->SaveReplacing(fill, *replaced);
        else
            m_services->Store()->Save(fill);
    });
    if (!stored)
        return false;
    // Closing the editor first makes a new one for the stored fill, even for the database on show.
    setSelected(nullptr);
    LoadFills();
    // The selection was emptied above, so LoadFills had nothing to restore and the new editor
    // opens once, here.
    setSelected(m_fills->FirstSame(fill.Target()));
    return true;
}

QCoro::Task<std::optional<sql::SqlTarget>> MainViewModel::PickDatabaseAsync(QString title,
                                                                           std::optional<sql::SqlTarget> current)
{
    // Deleted once control is back in the event loop: the window may still hold it while it closes.
    std::unique_ptr<PickDatabaseViewModel, void (*)(PickDatabaseViewModel *)> picker(
        new PickDatabaseViewModel(m_services, std::move(title), std::move(current)),
        [](PickDatabaseViewModel *model) { model->deleteLater(); });
    // This object may be gone after the wait; from here on the code uses the local picker and no
    // member.
    co_await m_services->Windows()->ShowPickDatabaseAsync(picker.get());
    co_return picker->Picked();
}

QCoro::Task<> MainViewModel::NewFillAsync()
{
    QPointer<MainViewModel> self(this);
    const std::optional<sql::SqlTarget> picked =
        co_await PickDatabaseAsync(QStringLiteral("The database to fill with test data"), std::nullopt);
    if (self && picked)
        AddPicked(*picked);
}

QCoro::Task<> MainViewModel::ChangeDatabaseAsync()
{
    if (!m_selected)
        co_return;
    QPointer<MainViewModel> self(this);
    // Copied before the dialog opens, so the answer applies to the fill the user asked about even
    // if the selection moves meanwhile. It is both the source of the settings and the entry to
    // replace.
    const SavedFill latest = Latest(m_selected->Saved());
    const std::optional<sql::SqlTarget> picked =
        co_await PickDatabaseAsync(QStringLiteral("The database to fill, in place of ") + latest.Name(), latest.Target());
    if (self && picked)
        SaveAndShow(latest.WithTarget(*picked), latest);
}

void MainViewModel::AddPicked(const sql::SqlTarget &picked)
{
    // A database that is already on the list keeps its saved settings and takes just the target
    // from the pick; a new one starts with the settings of a fresh SavedFill.
    const SavedFill known = Latest(SavedFill(picked));
    SaveAndShow(known.WithTarget(picked));
}

void MainViewModel::ChangeSelectedTo(const sql::SqlTarget &picked)
{
    if (!m_selected)
        return;
    // Does the same as ChangeDatabaseAsync after its dialog, for a target that is already known.
    const SavedFill latest = Latest(m_selected->Saved());
    SaveAndShow(latest.WithTarget(picked), latest);
}

QCoro::Task<> MainViewModel::OpenProjectAsync(core::CancellationToken cancel)
{
    QPointer<MainViewModel> self(this);
    const std::optional<QString> path = co_await m_services->Windows()->PickProjectAsync();
    if (!self || !path)
        co_return;
    co_await OpenProjectFileAsync(*path, std::move(cancel));
}

QCoro::Task<> MainViewModel::OpenProjectFileAsync(QString path, core::CancellationToken cancel)
{
    QPointer<MainViewModel> self(this);
    std::optional<engine::PlentorProject> project;
    std::exception_ptr failure;
    try {
        project.emplace(co_await engine::PlentorProject::LoadAsync(path, cancel));
    } catch (...) {
        // Kept for later, because reporting the failure touches members and so has to wait for the
        // check of self.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The lambda always throws, so projectFailure either returns a text or lets an unexpected
        // exception leave this coroutine. The optional is therefore never empty at the
        // dereference.
        const std::optional<QString> text = projectFailure([&] { std::rethrow_exception(failure); });
        setError(*text);
        co_return;
    }
    const SavedFill fill = SavedFill::FromProject(*project);
    // Asked before anything is stored, so declining leaves the list as it was. The dialog is a
    // second wait, hence the second check of self.
    if (ProjectTargetQuestion::Needed(m_services->Store()->Fills(), fill)) {
        const bool open = co_await m_services->Dialogs()->ConfirmAsync(ProjectTargetQuestion::Question(fill.Target()),
                                                           ProjectTargetQuestion::Detail(fill));
        if (!self || !open)
            co_return;
    }
    SaveAndShow(fill);
}

QCoro::Task<> MainViewModel::SaveProjectFileAsync(QString picked, core::CancellationToken cancel)
{
    if (!m_selected)
        co_return;
    QPointer<MainViewModel> self(this);
    // Taken before the waits below, so the file gets the settings as they were when the save
    // began.
    const SavedFill fill = Latest(m_selected->Saved());
    const QString full = engine::PlentorProject::WithSuffix(picked);
    // The picker asked about the path it returned; a suffixed path is a different file it never saw.
    if (full != picked && QFileInfo::exists(full)) {
        const bool replace = co_await m_services->Dialogs()->ConfirmAsync(
            QStringLiteral("Replace ") + QFileInfo(full).fileName() + QStringLiteral("?"),
            QStringLiteral("A project file with that name is already there. Replacing it loses what it held."));
        if (!self || !replace)
            co_return;
    }
    QString written;
    std::exception_ptr failure;
    try {
        written = co_await engine::PlentorProject::SaveAsync(full, fill.Target(), fill.Options(), cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setError(*projectFailure([&] { std::rethrow_exception(failure); }));
        co_return;
    }
    setError(QString());
    setMessage(QStringLiteral("Saved the fill to ") + written + QStringLiteral("."));
}

QCoro::Task<> MainViewModel::SaveProjectAsync(core::CancellationToken cancel)
{
    if (!m_selected)
        co_return;
    QPointer<MainViewModel> self(this);
    // Needed here just for the suggested file name; SaveProjectFileAsync looks the fill up itself.
    const SavedFill fill = Latest(m_selected->Saved());
    const std::optional<QString> picked = co_await m_services->Windows()->PickSaveProjectAsync(
        FillViewModel::SafeName(fill.Name()) + QStringLiteral(".plentor.json"));
    if (!self || !picked)
        co_return;
    co_await SaveProjectFileAsync(*picked, std::move(cancel));
}

QCoro::Task<> MainViewModel::PreviewAsync()
{
    // The editor's command is awaited, not merely started, so this one lasts as long as it does.
    // The QPointer covers an editor that is gone, and no member is used after the wait.
    // SaveScriptAsync and FillAsync work the same way.
    if (QPointer<FillViewModel> editor = m_current)
        co_await editor->previewCommand()->executeAsync();
}

QCoro::Task<> MainViewModel::SaveScriptAsync()
{
    if (QPointer<FillViewModel> editor = m_current)
        co_await editor->saveScriptCommand()->executeAsync();
}

QCoro::Task<> MainViewModel::FillAsync()
{
    if (QPointer<FillViewModel> editor = m_current)
        co_await editor->fillCommand()->executeAsync();
}

QCoro::Task<> MainViewModel::RefreshCurrentAsync()
{
    // The command is enabled whenever an editor is on show, so a busy one is tested here; the call
    // then ends without a new read.
    if (QPointer<FillViewModel> editor = m_current; editor && !editor->isBusy())
        co_await editor->readCommand()->executeAsync();
}

QCoro::Task<> MainViewModel::RemoveAsync()
{
    if (!m_selected)
        co_return;
    QPointer<MainViewModel> self(this);
    // A copy, since the list item may be gone by the time the dialog closes.
    const SavedFill removed = m_selected->Saved();
    const bool remove = co_await m_services->Dialogs()->ConfirmAsync(
        QStringLiteral("Remove ") + removed.Name() + QStringLiteral(" from the list?"),
        QStringLiteral("The database stays as it is; only Vintrell SQL Plentor's list changes."));
    if (!self || !remove)
        co_return;
    // Reloads only after a successful write. If the removed fill is still selected, LoadFills
    // finds no entry for it, which clears the selection and closes its editor.
    if (TryStore([&] { m_services->Store()->Remove(removed); }))
        LoadFills();
}

void MainViewModel::ForgetPassword()
{
    // Repeats the command's condition for direct calls, and makes sure that m_selected is set for
    // the lines below.
    if (!isSqlLogin())
        return;
    const sql::SqlTarget &target = m_selected->Saved().Target();
    const QString user = target.UserName().value_or(QString());
    // Passwords are forgotten by server and user, so a blank name ends the call. Trimming serves
    // this test alone; the name is passed on as stored.
    if (user.trimmed().isEmpty())
        return;
    m_services->Passwords()->Forget(target.Server(), user);
}

QCoro::Task<> MainViewModel::StartAsync()
{
    // Guards the account and not this object, because nothing else is used after the wait. A
    // failure appears as the account's own error, not as the window's.
    QPointer<desktop::AccountViewModel> shown(account());
    std::exception_ptr failure;
    try {
        co_await shown->RefreshAsync(core::CancellationToken());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && shown)
        shown->SetError(desktop::ErrorText::Short(failure));
}

assistant::AssistantContext MainViewModel::AssistantContext() const
{
    if (!m_current)
        return FillAssistantContext::Without(account()->userName());
    FillAssistantContext::EditorLines lines;
    // With no table selected the selection line stays unset; the other lines are built from the
    // editor as it stands at this call.
    if (const FillTableViewModel *picked = m_current->selectedTable())
        lines.Selection = PlentorActions::TableLine(*picked);
    lines.Objects = PlentorActions::PickedTable(*m_current);
    lines.Statistics = PlentorActions::PlanLines(*m_current);
    lines.Rules = PlentorActions::SettingsLines(*m_current);
    return FillAssistantContext::With(m_current->fill().Target(), account()->userName(), std::move(lines));
}

} // namespace vintrell::app
