#include "desktop/filepicker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace vintrell::desktop {

namespace {

// The folder of the last pick of each kind, for this run only; UI thread only.
QHash<QString, QString> &lastFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

// A pick the dialog hands back: a local file, or nothing.
std::optional<QString> localPath(const QFileDialog &dialog)
{
    const QList<QUrl> urls = dialog.selectedUrls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString FilePicker::StartFolder(const QString &kind)
{
    const QString last = lastFolders().value(kind);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void FilePicker::ForgetFolders()
{
    lastFolders().clear();
}

QCoro::Task<std::optional<QString>> FilePicker::PickAsync(QWindow *owner, FilePickerOptions options)
{
    // Qt's file dialogs, native or not, live in Qt Widgets and need its application object.
    if (!owner || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        co_return std::nullopt;
    auto dialog = std::make_unique<QFileDialog>(nullptr, options.title, StartFolder(options.kind));
    dialog->setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(options.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(options.nameFilters);
    dialog->setDefaultSuffix(options.defaultSuffix);
    // The caller asks about the file it will write, which may carry a longer suffix than the
    // name the dialog saw.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!options.suggestedName.isEmpty())
        dialog->selectFile(QFileInfo(options.suggestedName).fileName());
    // The dialog is a window of its own, owned by the Qt Quick window: native dialogs take the
    // owner from the transient parent of the dialog's window.
    dialog->setAttribute(Qt::WA_NativeWindow);
    dialog->winId();
    if (QWindow *handle = dialog->windowHandle())
        handle->setTransientParent(owner);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QFileDialog> alive(dialog.get());
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (!alive || result != QDialog::Accepted)
        co_return std::nullopt;
    const std::optional<QString> path = localPath(*dialog);
    if (path && !options.kind.isEmpty())
        lastFolders().insert(options.kind, QFileInfo(*path).absolutePath());
    co_return path;
}

} // namespace vintrell::desktop
