#pragma once

#include <QtCore/QString>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

namespace vintrell::desktop {

/// The folder of the diagnostics logs and crash reports, opened in the system's file manager.
class LogsFolder
{
public:
    /// The app-data folder joined with "logs".
    static QString Path();
    /// Creates the folder when it is missing (readable by the user only, as the log does) and
    /// opens it with the system's launcher. With no owner, or when the folder cannot be made,
    /// nothing happens and nothing is shown.
    static QCoro::Task<> OpenAsync(QWindow *owner);
};

} // namespace vintrell::desktop
