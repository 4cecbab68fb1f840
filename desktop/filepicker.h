#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

#include <optional>

class QQmlEngine;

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
};

/// The shared file picker: Qt Quick's file dialog (`Views/FilePickerDialog.qml`) over an owner
/// window, awaited. The window service reuses it.
class FilePicker
{
public:
    /// The local path the user picked, or nothing when they cancelled, the pick has no local
    /// path, or there is no owner.
    static QCoro::Task<std::optional<QString>> PickAsync(QQmlEngine *engine, QWindow *owner, FilePickerOptions options);
};

} // namespace vintrell::desktop
