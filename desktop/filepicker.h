#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vintrell::desktop {

/// What a file picker asks.
struct FilePickerOptions
{
    /// A save picker (else an open picker for one existing file).
    bool save = false;
    QString title;
    /// Named filters as Qt writes them: "Rules file (*.json)".
    QStringList nameFilters;
    /// Added to a typed name without one (save pickers).
    QString defaultSuffix;
    /// The name the save picker starts with, in the folder it opens in; empty for none.
    QString suggestedName;
    /// The kind of file ("project", "script"...): a picker opens in the folder the last pick of
    /// the same kind was made in during this run, else in the home folder.
    QString kind;
};

/// The shared file picker: the desktop's own file dialog where the platform theme offers one
/// (the XDG desktop portal's file chooser, GTK's or KDE's dialog), else Qt's widget dialog, over
/// an owner window, awaited. A save picker never asks about replacing a file itself: only its
/// caller knows the name that will really be written. The window service reuses it.
class FilePicker
{
public:
    /// The local path the user picked, or nothing when they cancelled, the pick has no local
    /// path, or there is no owner.
    static QCoro::Task<std::optional<QString>> PickAsync(QWindow *owner, FilePickerOptions options);

    /// The folder a picker of `kind` opens in now.
    static QString StartFolder(const QString &kind);
    /// Forgets the folders of this run (tests).
    static void ForgetFolders();
};

} // namespace vintrell::desktop
