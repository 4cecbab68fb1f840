#pragma once

#include <QtCore/QString>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QQmlEngine;

namespace vintrell::desktop {

/// Turns failures that escaped the program's own handling into saved, scrubbed crash reports
/// and shows them. Three hooks:
/// - the process's unhandled exception is a `std::set_terminate` handler: a failure it finds is
///   saved with "the app had to close" and leaves the last-crash marker, then the process ends
///   as before (fatal signals are not exceptions and are left to the system);
/// - failures of background tasks are logged by `TaskStarter::StartBackground`;
/// - failures on the UI thread arrive through `UiFailureHook` (fed by `DesktopApplication::notify`,
///   the command boundaries and the UI-task starter): saved and shown over the last visible
///   window, else the main window; with neither, saved with the marker and the process ends.
/// The previous run's crash is shown over the main window when it is first exposed.
class CrashHandler
{
public:
    /// Installs the hooks; call once on the UI thread after the application object exists.
    static void Attach(const QString &appName, QQmlEngine *engine);

    /// Builds and saves a report (the default logs folder for nothing); when `keptGoing` is
    /// false and the report was written, the marker names it. Returns the report even when
    /// nothing could be saved.
    static QString Save(const QString &appName, std::exception_ptr error, bool keptGoing,
                        std::optional<QString> folder = std::nullopt);
    /// The report the last fatal failure left, or nothing; the marker is removed either way.
    static std::optional<QString> TakeLastCrash(std::optional<QString> folder = std::nullopt);
    /// The marker file: "last-crash-" + the log's form of the app name + ".txt" in the folder.
    static QString MarkerPath(std::optional<QString> folder = std::nullopt);

    /// Shows the crash window over `owner` until it closes; while one is open, nothing more is
    /// shown. A failure to show it is logged under "Crash" and goes no further.
    static QCoro::Task<> ShowAsync(QWindow *owner, QString report, bool lastTime);
    /// A failure that stopped the start-up after `Attach`: saves its report (no marker, since it
    /// is shown now), writes one line naming the report to stderr, and shows the crash window
    /// without an owner until it closes. Returns the saved report's path, if any.
    static QCoro::Task<std::optional<QString>> ShowStartFailureAsync(std::exception_ptr error);
    /// Whether a crash window is open.
    static bool IsShowing();
};

} // namespace vintrell::desktop
