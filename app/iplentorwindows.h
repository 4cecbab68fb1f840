#pragma once

#include "app/sqlpasswordanswer.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vintrell::app {

class PickDatabaseViewModel;

/// The application's own dialogs, its file pickers and the system's file launcher, so that no
/// view model touches a window. Every operation runs on the UI thread and finds its owner window
/// anew; with none it gives its empty answer at once and shows nothing. Parameters by value: the
/// caller's frame moves on while a dialog is open.
class IPlentorWindows
{
public:
    virtual ~IPlentorWindows() = default;

    /// The database picker over `model` (which must outlive the call); completes when it has
    /// closed. The caller reads `model->Picked()`.
    virtual QCoro::Task<> ShowPickDatabaseAsync(PickDatabaseViewModel *model) = 0;
    /// The password window for one SQL login; the answer, or none when cancelled or closed.
    virtual QCoro::Task<std::optional<SqlPasswordAnswer>> AskPasswordAsync(QString server, QString user,
                                                                           QString reason) = 0;
    /// The save picker for a fill script; the chosen local path, or none.
    virtual QCoro::Task<std::optional<QString>> PickSaveScriptAsync(QString suggestedName) = 0;
    /// The fill confirmation window over `choices` (the fill editor's choices object, which must
    /// outlive the call); completes when it has closed. The caller reads the answer from `choices`.
    virtual QCoro::Task<> ShowFillAsync(QObject *choices) = 0;
    /// The open picker for a CSV value file; the chosen local path, or none.
    virtual QCoro::Task<std::optional<QString>> PickCsvAsync(QString title) = 0;
    /// The open picker for a project file; the chosen local path, or none.
    virtual QCoro::Task<std::optional<QString>> PickProjectAsync() = 0;
    /// The save picker for a project file; the chosen local path, or none.
    virtual QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString suggestedName) = 0;
    /// Hands the local file to the system's launcher; whether it could open it is not reported.
    virtual QCoro::Task<> OpenFileAsync(QString path) = 0;
};

} // namespace vintrell::app
