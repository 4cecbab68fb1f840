#include "desktop/crashhandler.h"

#include "core/privatefiles.h"
#include "core/diagnosticlog.h"
#include "core/storefile.h"
#include "desktop/ViewModels/crashviewmodel.h"
#include "desktop/appinfo.h"
#include "desktop/crashreport.h"
#include "desktop/dialoghost.h"
#include "desktop/uifailurehook.h"
#include "desktop/windowregistry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>

#include <cstdio>
#include <cstdlib>

namespace vintrell::desktop {

namespace {

// Process-wide state. The name is set once by Attach, before any hook can run; the engine and
// the showing flag are used on the UI thread only.
QString g_appName;
QPointer<QQmlEngine> g_engine;
bool g_showing = false;
std::terminate_handler g_previousTerminate = nullptr;

const QUrl kCrashWindow(QStringLiteral("qrc:/Vintrell/Desktop/Views/CrashWindow.qml"));

// Runs on the thread that failed: it touches only the report builder, the log and files.
[[noreturn]] void onTerminate()
{
    if (const std::exception_ptr failure = std::current_exception())
        CrashHandler::Save(g_appName, failure, false);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

// One crash window at a time: a report that comes while one is open is saved, not shown.
QCoro::Task<> showWindow(QWindow *owner, QString report, CrashViewModel::Moment moment)
{
    if (g_showing)
        co_return;
    g_showing = true;
    std::exception_ptr failure;
    try {
        if (!g_engine)
            throw core::Error(QStringLiteral("No QML engine was given to the crash handler."));
        CrashViewModel model(g_appName, report, moment);
        co_await DialogHost::ShowAsync(g_engine, kCrashWindow, &model, owner, false);
    } catch (...) {
        failure = std::current_exception();
    }
    g_showing = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            core::DiagnosticLog::Error(QStringLiteral("Crash"), QStringLiteral("Showing the crash window"), error);
        } catch (...) {
        }
    }
}

void onUiFailure(std::exception_ptr failure)
{
    QWindow *owner = WindowRegistry::instance()->crashOwner();
    const QString report = CrashHandler::Save(g_appName, failure, owner != nullptr);
    if (!owner) {
        // Nothing can own the window: end like a background failure; the marker was written.
        std::abort();
    }
    // The task is dropped: ShowAsync catches everything and QCoro frees it at its end.
    CrashHandler::ShowAsync(owner, report, false);
}

void showLastCrash()
{
    QWindow *main = WindowRegistry::instance()->mainWindow();
    if (!main)
        return;
    if (const std::optional<QString> report = CrashHandler::TakeLastCrash())
        CrashHandler::ShowAsync(main, *report, true);
}

} // namespace

void CrashHandler::Attach(const QString &appName, QQmlEngine *engine)
{
    g_appName = appName;
    g_engine = engine;
    g_previousTerminate = std::set_terminate(onTerminate);
    UiFailureHook::SetHandler(onUiFailure);
    WindowRegistry *registry = WindowRegistry::instance();
    QTimer::singleShot(0, registry, [registry] {
        if (registry->mainWindow() && registry->mainWindow()->isExposed()) {
            showLastCrash();
            return;
        }
        auto *connection = new QMetaObject::Connection;
        *connection = QObject::connect(registry, &WindowRegistry::mainWindowShown, registry, [connection] {
            QObject::disconnect(*connection);
            delete connection;
            showLastCrash();
        });
    });
}

QString CrashHandler::MarkerPath(std::optional<QString> folder)
{
    return QDir(folder.value_or(core::DiagnosticLog::DefaultFolder()))
        .filePath(QStringLiteral("last-crash-") + core::DiagnosticLog::AppName() + QStringLiteral(".txt"));
}

QString CrashHandler::Save(const QString &appName, std::exception_ptr error, bool keptGoing,
                           std::optional<QString> folder)
{
    const QString report = CrashReport::Build(appName, error, core::DateTimeOffset::Now(), keptGoing, AppInfo::Version());
    const std::optional<QString> path = core::DiagnosticLog::SaveCrash(report, folder);
    if (!keptGoing && path) {
        // A failed marker write is ignored: the report itself is saved.
        core::WritePrivateFile(MarkerPath(folder), path->toUtf8());
    }
    return report;
}

std::optional<QString> CrashHandler::TakeLastCrash(std::optional<QString> folder)
{
    const QString marker = MarkerPath(folder);
    try {
        const std::optional<QByteArray> named = core::StoreFile::Read(marker);
        if (!named)
            return std::nullopt;
        QFile::remove(marker);
        const QString path = QString::fromUtf8(*named).trimmed();
        if (path.isEmpty())
            return std::nullopt;
        const std::optional<QByteArray> report = core::StoreFile::Read(path);
        if (!report)
            return std::nullopt;
        return QString::fromUtf8(*report);
    } catch (const core::StoreFileError &) {
        QFile::remove(marker);
        return std::nullopt;
    }
}

bool CrashHandler::IsShowing()
{
    return g_showing;
}

QCoro::Task<> CrashHandler::ShowAsync(QWindow *owner, QString report, bool lastTime)
{
    co_await showWindow(owner, std::move(report), lastTime ? CrashViewModel::Moment::LastTime : CrashViewModel::Moment::Now);
}

QCoro::Task<std::optional<QString>> CrashHandler::ShowStartFailureAsync(std::exception_ptr error)
{
    const QString report = CrashReport::Build(g_appName, error, core::DateTimeOffset::Now(),
                                              CrashReport::Where::StartUp, AppInfo::Version());
    const std::optional<QString> path = core::DiagnosticLog::SaveCrash(report);
    // Someone who started the app from a terminal sees why at once, whatever the window does.
    const QString line = g_appName + QStringLiteral(" could not start. ")
        + (path ? QStringLiteral("The crash report is in ") + *path + QLatin1Char('.')
                : QStringLiteral("The crash report could not be saved."));
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    co_await showWindow(nullptr, report, CrashViewModel::Moment::StartUp);
    co_return path;
}

} // namespace vintrell::desktop
