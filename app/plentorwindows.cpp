/*
 * Shows the application's windows and file pickers over whichever window the owner getter names at
 * that moment, and gives their results back through coroutines. Each request looks up the owner
 * first and, without one, ends at once with nothing shown and an empty result. The windows go
 * through the shared dialog host or the password window. The four pickers each take their options
 * from a static builder and meet in one private PickAsync, which settles the final path and asks
 * before an existing file is replaced. Between calls only the engine, the getter and the fill
 * window's address are kept.
 */
#include "app/plentorwindows.h"

#include "app/appviews.h"
#include "app/passwordviewmodel.h"
#include "app/passwordwindow.h"
#include "app/pickdatabasemove.h"
#include "app/pickdatabaseviewmodel.h"
#include "desktop/dialoghost.h"
#include "desktop/dialogservice.h"
#include "desktop/launcher.h"
#include "engine/project/plentorproject.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

namespace vintrell::app {

PlentorWindows::PlentorWindows(QQmlEngine *engine, std::function<QWindow *()> ownerGetter)
    : m_engine(engine), m_ownerGetter(std::move(ownerGetter)), m_fillWindowUrl(FillWindowUrl())
{
}

// Calling an empty std::function throws, so a service made without a getter acts like one whose
// getter finds no window.
QWindow *PlentorWindows::owner() const
{
    return m_ownerGetter ? m_ownerGetter() : nullptr;
}

QUrl PlentorWindows::FillWindowUrl()
{
    return AppViews::Url(QStringLiteral("editor/FillWindow.qml"));
}

QUrl PlentorWindows::PickDatabaseWindowUrl()
{
    return AppViews::Url(QStringLiteral("PickDatabaseWindow.qml"));
}

// Waits until the window closes, whether the model reported that it is done or the user closed it.
// The clean-up after the wait runs in both cases, so it must stay behind the co_await and not move
// into the isDone handler.
QCoro::Task<> PlentorWindows::ShowPickDatabaseAsync(PickDatabaseViewModel *model)
{
    QWindow *window = owner();
    if (!window)
        co_return;
    // The coroutine is suspended while the window is open, and the model may be destroyed in that
    // time. The QPointer then turns null, where the plain pointer would dangle.
    QPointer<PickDatabaseViewModel> alive(model);
    co_await desktop::DialogHost::ShowAsync(m_engine, PickDatabaseWindowUrl(), model, window, QVariant(),
                                            [model](desktop::DialogHost *host) {
                                                // The host's parent is the window itself only when
                                                // the cast succeeds; otherwise the move helper is
                                                // left out and the dialog still works.
                                                if (auto *dialog = qobject_cast<QWindow *>(host->parent()))
                                                    PickDatabaseMove::Attach(dialog);
                                                // The host is the context object, so the connection
                                                // ends with it and the captured host pointer is not
                                                // used after its destruction. The signal reports a
                                                // change in either direction, hence the test for
                                                // true before finishing.
                                                QObject::connect(model, &PickDatabaseViewModel::isDoneChanged, host,
                                                                 [host, model] {
                                                                     if (model->isDone())
                                                                         host->finish(QVariant());
                                                                 });
                                            });
    // A list or a test never outlives the window.
    if (alive) {
        alive->listCancelCommand()->execute();
        alive->pickCancelCommand()->execute();
    }
}

QCoro::Task<std::optional<SqlPasswordAnswer>> PlentorWindows::AskPasswordAsync(QString server, QString user,
                                                                               QString reason)
{
    QWindow *window = owner();
    if (!window)
        co_return std::nullopt;
    // The view model lives in this coroutine's frame, so the pointer given to the window holds for
    // as long as the window is awaited. Returning the answer without awaiting it here would
    // destroy the model under an open window.
    PasswordViewModel model(std::move(server), std::move(user), std::move(reason));
    co_return co_await PasswordWindow::ShowAsync(m_engine, &model, window);
}

// The dialog's own result is dropped, so a caller learns of the user's decisions only through the
// choices object, which must live until the task ends.
QCoro::Task<> PlentorWindows::ShowFillAsync(QObject *choices)
{
    QWindow *window = owner();
    if (!window)
        co_return;
    co_await desktop::DialogHost::ShowAsync(m_engine, m_fillWindowUrl, choices, window, QVariant());
}

QCoro::Task<std::optional<QString>> PlentorWindows::PickSaveScriptAsync(QString suggestedName)
{
    // No path mapping is passed: the path the picker gives is the one the replace question names
    // and the caller receives.
    co_return co_await PickAsync(SaveScriptPicker(std::move(suggestedName)));
}

QCoro::Task<std::optional<QString>> PlentorWindows::PickCsvAsync(QString title)
{
    co_return co_await PickAsync(CsvPicker(std::move(title)));
}

QCoro::Task<std::optional<QString>> PlentorWindows::PickProjectAsync()
{
    co_return co_await PickAsync(ProjectPicker());
}

QCoro::Task<std::optional<QString>> PlentorWindows::PickSaveProjectAsync(QString suggestedName)
{
    // A project is written with its full suffix: "Sales" and "Sales.json" become
    // "Sales.plentor.json", and that is the file the replace question must name.
    co_return co_await PickAsync(SaveProjectPicker(std::move(suggestedName)), &engine::PlentorProject::WithSuffix);
}

QCoro::Task<> PlentorWindows::OpenFileAsync(QString path)
{
    // The owner is not passed to the launcher; without one, nothing is opened.
    if (!owner())
        co_return;
    // Whether the system found an application for it is not the caller's concern.
    desktop::Launcher::OpenPath(path);
}

// Runs the picker, maps the path, then asks about replacing. An empty result means that there was
// no owner, that the picker was cancelled or that the user answered No; callers cannot tell these
// apart.
QCoro::Task<std::optional<QString>> PlentorWindows::PickAsync(desktop::FilePickerOptions options,
                                                              QString (*written)(const QString &))
{
    QWindow *window = owner();
    if (!window)
        co_return std::nullopt;
    // Read before the options are moved into the picker, because they should not be relied on
    // afterwards.
    const bool save = options.save;
    std::optional<QString> path = co_await desktop::FilePicker::PickAsync(window, std::move(options));
    // The mapping comes before the existence check, so the check looks at the file that will be
    // written. Picking "Sales" asks when "Sales.plentor.json" exists, and does not ask when only a
    // plain "Sales" does.
    if (path && written)
        path = written(*path);
    // Three cases need no question: a cancelled pick, a picker that opens files, and a save under
    // a name not yet in use.
    if (!path || !save || !QFileInfo::exists(*path))
        co_return path;
    // The picker leaves the replace question to us, so that it names the file that will be
    // written; No gives nothing, as a cancelled picker does.
    desktop::DialogService confirm(m_engine, m_ownerGetter);
    const bool replace = co_await confirm.ConfirmAsync(
        ReplaceQuestion(*path), QStringLiteral("A file with this name is already in ")
                                    + QDir::toNativeSeparators(QFileInfo(*path).absolutePath())
                                    + QStringLiteral(". Yes writes over it."));
    if (!replace)
        co_return std::nullopt;
    co_return path;
}

QString PlentorWindows::ReplaceQuestion(const QString &path)
{
    return QStringLiteral("Replace ") + QFileInfo(path).fileName() + QStringLiteral("?");
}

// The save flag keeps its default here and in the project picker; the two save builders set it,
// and PickAsync asks about replacing only when it is set.
desktop::FilePickerOptions PlentorWindows::CsvPicker(QString title)
{
    desktop::FilePickerOptions options;
    options.title = std::move(title);
    options.nameFilters = {QStringLiteral("CSV file (*.csv *.txt)"), QStringLiteral("Any file (*)")};
    options.kind = QStringLiteral("csv");
    return options;
}

desktop::FilePickerOptions PlentorWindows::ProjectPicker()
{
    desktop::FilePickerOptions options;
    options.title = QStringLiteral("Choose a SQL Plentor project file");
    options.nameFilters = {QStringLiteral("SQL Plentor project (*.plentor.json)"), QStringLiteral("JSON (*.json)")};
    options.kind = QStringLiteral("project");
    return options;
}

desktop::FilePickerOptions PlentorWindows::SaveProjectPicker(QString suggestedName)
{
    desktop::FilePickerOptions options;
    options.save = true;
    options.title = QStringLiteral("Save the SQL Plentor project file");
    options.nameFilters = {QStringLiteral("SQL Plentor project (*.plentor.json)")};
    // This is only the last part of the project suffix. The full ".plentor.json" comes from the
    // mapping that PickSaveProjectAsync hands to PickAsync.
    options.defaultSuffix = QStringLiteral("json");
    options.suggestedName = std::move(suggestedName);
    options.kind = QStringLiteral("project");
    return options;
}

desktop::FilePickerOptions PlentorWindows::SaveScriptPicker(QString suggestedName)
{
    desktop::FilePickerOptions options;
    options.save = true;
    options.title = QStringLiteral("Save the fill script");
    options.nameFilters = {QStringLiteral("SQL script (*.sql)")};
    options.defaultSuffix = QStringLiteral("sql");
    options.suggestedName = std::move(suggestedName);
    options.kind = QStringLiteral("script");
    return options;
}

} // namespace vintrell::app
