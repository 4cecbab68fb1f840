#pragma once

#include "app/iplentorwindows.h"
#include "desktop/filepicker.h"

#include <QtCore/QUrl>
#include <QtGui/QWindow>

#include <functional>

class QQmlEngine;

namespace vintrell::app {

/// The window service over the shared desktop pieces: the dialog host for its windows, the
/// shared file picker, the confirm dialog for the save pickers' replace question (about the file
/// that will be written: a project picked as "Sales" is asked about as "Sales.plentor.json"),
/// and the system's launcher. Holds only the engine and the owner getter; every call builds its window
/// or picker anew.
class PlentorWindows : public IPlentorWindows
{
public:
    /// `ownerGetter` names the owner of the next dialog at each call (the start-up passes
    /// `WindowRegistry::owner`); the engine must outlive the service.
    PlentorWindows(QQmlEngine *engine, std::function<QWindow *()> ownerGetter);

    QCoro::Task<> ShowPickDatabaseAsync(PickDatabaseViewModel *model) override;
    QCoro::Task<std::optional<SqlPasswordAnswer>> AskPasswordAsync(QString server, QString user,
                                                                   QString reason) override;
    QCoro::Task<std::optional<QString>> PickSaveScriptAsync(QString suggestedName) override;
    QCoro::Task<> ShowFillAsync(QObject *choices) override;
    QCoro::Task<std::optional<QString>> PickCsvAsync(QString title) override;
    QCoro::Task<std::optional<QString>> PickProjectAsync() override;
    /// The picked path with the project suffix (`PlentorProject::WithSuffix`), after the replace
    /// question about that file.
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString suggestedName) override;
    QCoro::Task<> OpenFileAsync(QString path) override;

    /// The address of the database picker in the resources.
    static QUrl PickDatabaseWindowUrl();
    /// The address of the fill confirmation window in the resources.
    static QUrl FillWindowUrl();
    /// Where `ShowFillAsync` finds its window; the default is `FillWindowUrl` (tests show their own).
    void setFillWindowUrl(QUrl url) { m_fillWindowUrl = std::move(url); }

    /// The pickers' options, one builder per picker.
    static desktop::FilePickerOptions CsvPicker(QString title);
    static desktop::FilePickerOptions ProjectPicker();
    static desktop::FilePickerOptions SaveProjectPicker(QString suggestedName);
    static desktop::FilePickerOptions SaveScriptPicker(QString suggestedName);
    /// The replace question of the save pickers: "Replace " + the file name + "?".
    static QString ReplaceQuestion(const QString &path);

private:
    QWindow *owner() const;
    /// Picks; `written` maps the picked path to the one that will be written, which the save
    /// pickers' replace question names and the call returns.
    QCoro::Task<std::optional<QString>> PickAsync(desktop::FilePickerOptions options,
                                                  QString (*written)(const QString &) = nullptr);

    QQmlEngine *m_engine;
    std::function<QWindow *()> m_ownerGetter;
    QUrl m_fillWindowUrl;
};

} // namespace vintrell::app
