#include "app/application.h"

#include "app/appviews.h"
#include "app/assistant/assistantviews.h"
#include "app/fillstore.h"
#include "app/mainviewmodel.h"
#include "app/mainwindow.h"
#include "app/plentorservices.h"
#include "app/plentorwindows.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantservice.h"
#include "assistant/assistantsettingsstore.h"
#include "core/secretscrubber.h"
#include "core/secretstore.h"
#include "core/signinservice.h"
#include "core/storefile.h"
#include "core/vintrellpaths.h"
#include "desktop/crashhandler.h"
#include "desktop/desktopapplication.h"
#include "desktop/diagnosticsswitch.h"
#include "desktop/dialogservice.h"
#include "desktop/look.h"
#include "desktop/Menu/menukeys.h"
#include "desktop/settingsstore.h"
#include "desktop/taskstarter.h"
#include "desktop/themeswitcher.h"
#include "desktop/uiprobe.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/windowplace.h"
#include "desktop/windowregistry.h"
#include "engine/plentorservice.h"
#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"

#include <QtCore/QDir>
#include <QtGui/QIcon>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace vintrell::app {

namespace {

QString appData(const char *name)
{
    return QDir(core::VintrellPaths::AppDataFolder()).filePath(QString::fromLatin1(name));
}

// One line on stderr, never with a secret in it.
void reportEarlyFailure(const QString &text)
{
    const QByteArray line = core::SecretScrubber::Scrub(text).simplified().toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}

} // namespace

QWindow *ownerWindow()
{
    return desktop::WindowRegistry::instance()->owner();
}

QString App::Name()
{
    return QStringLiteral("Vintrell SQL Plentor");
}

const char *App::FirstFrameVariable()
{
    return "VINTRELL_FIRST_FRAME";
}

QIcon App::Icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vintrell-sql-plentor-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString App::DesktopFileName()
{
    return QStringLiteral("vintrell-sql-plentor");
}

App::App(QObject *parent) : QObject(parent) {}

App::~App()
{
    // A fill script still being written stops before anything its thread reads goes: the old
    // file stays and the temporary one is removed.
    engine::PlentorService::StopScripts(std::chrono::seconds(30));
}

bool App::Start()
{
    // Only the desktop application object has the window list and the main window; under any
    // other nothing is read or created.
    if (!qobject_cast<desktop::DesktopApplication *>(QCoreApplication::instance()))
        return false;
    // Every window, the crash window included, carries the icon; the task switcher and the
    // desktop's launcher find the entry by its name.
    QGuiApplication::setWindowIcon(Icon());
    QGuiApplication::setDesktopFileName(DesktopFileName());
    if (!prepareSettings())
        return false;
    std::exception_ptr failure;
    try {
        buildRest();
        return true;
    } catch (const core::StoreFileError &error) {
        // The list of fills could not be read (a folder in its place, no read rights): like an
        // unreadable settings file, one line names the file, without a crash report.
        reportEarlyFailure(error.message());
        return false;
    } catch (...) {
        failure = std::current_exception();
    }
    // No main window will open, so nothing would ever show the report: show it now, without
    // an owner, and end the process with a failure code once it is closed.
    m_window.reset();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    desktop::TaskStarter::StartUi([](std::exception_ptr error) -> QCoro::Task<> {
        co_await desktop::CrashHandler::ShowStartFailureAsync(error);
        QCoreApplication::exit(1);
    }(failure));
    return true;
}

bool App::prepareSettings()
{
    // Before the crash handler is attached nothing would report a failure, and an exception
    // leaving here would abort: the one line names the file and the process ends normally.
    try {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        desktop::Look::PrepareEngine(*m_engine);
        m_settings = std::make_unique<desktop::SettingsStore>(appData("desktop.json"));
        m_theme = std::make_unique<desktop::ThemeSwitcher>();
        m_theme->Follow(m_settings.get());
    } catch (const core::Error &error) {
        reportEarlyFailure(error.message());
        return false;
    } catch (const std::exception &error) {
        reportEarlyFailure(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void App::buildRest()
{
    // From here on the crash handler sees every failure.
    desktop::CrashHandler::Attach(Name(), m_engine.get());
    desktop::DiagnosticsSwitch::Follow(m_settings.get());

    // The application never opens a browser unless the user asks to sign in.
    m_signIn = std::make_unique<core::SignInService>(appData("account.json"), false);
    m_account = std::make_unique<desktop::AccountViewModel>(m_signIn.get(), m_settings.get());
    // The fill defaults (no backup, read the rows back) are the store's own.
    m_store = std::make_unique<FillStore>(appData("plentor-desktop.json"));

    const std::shared_ptr<sql::SqlPasswords> passwords = sql::SqlPasswords::Shared();
    SqlServiceFactory sqlFactory = [passwords](std::shared_ptr<core::TokenCredential> credential) {
        return std::shared_ptr<sql::ISqlService>(std::make_shared<sql::SqlService>(std::move(credential), passwords));
    };
    m_dialogs = std::make_unique<desktop::DialogService>(m_engine.get(), [] { return ownerWindow(); });
    m_windows = std::make_unique<PlentorWindows>(m_engine.get(), [] { return ownerWindow(); });

    auto secrets = std::make_shared<core::OsSecretStore>();
    m_assistant = std::make_unique<assistant::AssistantService>(assistant::AssistantSettingsStore(appData("assistant.json")),
                                                                assistant::AssistantSecrets(secrets));

    m_services = std::make_unique<PlentorServices>(std::move(sqlFactory), m_account.get(), m_assistant.get(),
                                                   m_settings.get(), m_store.get(), m_dialogs.get(), m_windows.get(),
                                                   passwords);
    m_viewModel = std::make_unique<MainViewModel>(m_services.get());

    // The assistant dock's helper types, before the window that holds the dock loads.
    AssistantViews::Register();
    m_window = std::make_unique<MainWindow>(m_engine.get(), m_viewModel.get(), [] { return ownerWindow(); });
    // Every gesture of the window's menu also works as the window's key, from anywhere in it.
    desktop::MenuKeys::Attach(m_window->Window());
    desktop::WindowRegistry::instance()->setMainWindow(m_window->Window());
    // Centred on the screen's working area, frame included, and no larger than it.
    desktop::WindowPlace::Attach(m_window->Window());
    watchFirstFrame();
    m_window->Window()->show();
    // Only the desktop end-to-end tests set its variable.
    desktop::UiProbe::StartFromEnvironment(this);

    // The first account refresh runs once the start-up has returned, with the window in place.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit refreshStarting();
            desktop::TaskStarter::StartUi(m_viewModel->StartAsync());
        },
        Qt::QueuedConnection);
}

void App::watchFirstFrame()
{
    const QByteArray asked = qgetenv(FirstFrameVariable());
    if (asked.isEmpty())
        return;
    const bool quit = asked == "quit";
    QQuickWindow *window = m_window->Window();
    auto reported = std::make_shared<std::atomic_bool>(false);
    // frameSwapped may come from the render thread: the time is taken there, the close is queued.
    connect(window, &QQuickWindow::frameSwapped, this, [this, reported, quit] {
        if (reported->exchange(true))
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first frame %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        if (quit)
            QMetaObject::invokeMethod(this, [this] { m_window->Window()->close(); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

} // namespace vintrell::app
