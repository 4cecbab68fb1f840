#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QIcon;
class QQmlApplicationEngine;
class QWindow;

namespace vintrell::assistant {
class AssistantService;
}
namespace vintrell::core {
class SignInService;
}
namespace vintrell::desktop {
class AccountViewModel;
class DialogService;
class SettingsStore;
class ThemeSwitcher;
} // namespace vintrell::desktop

namespace vintrell::app {

class FillStore;
class MainViewModel;
class MainWindow;
class PlentorServices;
class PlentorWindows;

/// The owner of the next dialog: the most recently opened window that is still open, else the
/// main window (which may be absent). Asked anew at every call.
QWindow *ownerWindow();

/// The composition root: the one place that creates the stores, the services and the main window.
/// It builds them once, in a fixed order, keeps them for the life of the process and hands them
/// to the main view model through the service hub. UI thread only.
class App : public QObject
{
    Q_OBJECT

public:
    /// The name the crash handler saves and shows failures under.
    static QString Name();
    /// The environment variable that asks for one line on stdout at the main window's first
    /// presented frame ("quit": then close the window, ending the process normally).
    static const char *FirstFrameVariable();

    /// The application icon in every size it is drawn at (16 to 256 pixels, and the SVG).
    static QIcon Icon();
    /// The name of the installed desktop entry ("vintrell-sql-plentor", without ".desktop").
    static QString DesktopFileName();

    explicit App(QObject *parent = nullptr);
    ~App() override;

    /// The start-up sequence. An unreadable store file ("desktop.json", "plentor-desktop.json")
    /// is written to stderr as one scrubbed line naming it and gives false. Any other failure
    /// after the crash handler is attached is saved and shown in the crash window, with no main
    /// window; the result is true and the event loop ends with 1 once that window closes. With
    /// no application object of the desktop kind nothing is read or created and the result is
    /// false.
    bool Start();

    QQmlApplicationEngine *Engine() const { return m_engine.get(); }
    desktop::SettingsStore *Settings() const { return m_settings.get(); }
    FillStore *Store() const { return m_store.get(); }
    PlentorServices *Services() const { return m_services.get(); }
    MainViewModel *ViewModel() const { return m_viewModel.get(); }
    MainWindow *Window() const { return m_window.get(); }
    desktop::ThemeSwitcher *Theme() const { return m_theme.get(); }

signals:
    /// The posted first account refresh is starting.
    void refreshStarting();

private:
    bool prepareSettings();
    void buildRest();
    void watchFirstFrame();

    // Members are destroyed in reverse: the window before its view model, the view model
    // before the hub, the hub before what it points at, the engine last.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<desktop::SettingsStore> m_settings;
    std::unique_ptr<desktop::ThemeSwitcher> m_theme;
    std::unique_ptr<core::SignInService> m_signIn;
    std::unique_ptr<desktop::AccountViewModel> m_account;
    std::unique_ptr<FillStore> m_store;
    std::unique_ptr<desktop::DialogService> m_dialogs;
    std::unique_ptr<PlentorWindows> m_windows;
    std::unique_ptr<assistant::AssistantService> m_assistant;
    std::unique_ptr<PlentorServices> m_services;
    std::unique_ptr<MainViewModel> m_viewModel;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace vintrell::app
