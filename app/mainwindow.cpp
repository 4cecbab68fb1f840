/*
 * Loads the QML main window, fills its menus from the view model's command properties and refuses
 * a close while a fill runs. The constructor makes the window's own commands first, then the menus
 * that point at them, then the window itself, which is given this object as `frame`. Each menu
 * item follows the `canRun` of its command, so the menus decide nothing themselves. Settings and
 * About are coroutines started from plain callbacks, and each keeps its view model alive until its
 * dialog closes.
 */
#include "app/mainwindow.h"

#include "app/appviews.h"
#include "app/mainviewmodel.h"
#include "app/plentorservices.h"
#include "desktop/asynccommand.h"
#include "desktop/command.h"
#include "desktop/dialoghost.h"
#include "desktop/dialogservice.h"
#include "desktop/filepicker.h"
#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menumodel.h"
#include "desktop/settingswindow.h"
#include "desktop/taskstarter.h"
#include "desktop/ViewModels/aboutviewmodel.h"
#include "desktop/ViewModels/settingsviewmodel.h"

#include <QtGui/QCloseEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <stdexcept>

namespace vintrell::app {

using desktop::Command;
using desktop::MenuEntry;
using desktop::MenuModel;

// Serves both as the text shown and as the value compared when the fill ends, so both uses must
// take it from here.
QString MainWindow::WaitMessage()
{
    return QStringLiteral("Wait for the fill to finish before closing.");
}

QString MainWindow::AboutNote()
{
    return QStringLiteral("Vintrell signs in as you: your Vintrell account for Azure SQL, or your Windows account for "
                          "SQL Server on your network. A SQL login's password is kept only in the system's secure "
                          "store, and only if you ask.");
}

MainWindow::MainWindow(QQmlEngine *engine, MainViewModel *model, std::function<QWindow *()> ownerGetter, QObject *parent)
    : QObject(parent), m_engine(engine), m_model(model), m_ownerGetter(std::move(ownerGetter))
{
    m_settings = new Command([this] { onSettings(); }, {}, this);
    m_about = new Command([this] { desktop::TaskStarter::StartUi(ShowAboutAsync()); }, {}, this);
    // `m_window` is still null here; the lambda reads it only when the command runs.
    m_exit = new Command([this] { m_window->close(); }, {}, this);
    // Needs the three commands above, because an item made with a null command stays disabled for
    // good. It also has to come before the QML loads, since `menu` and `fillMenu` are CONSTANT
    // properties and a binding would not notice a later change.
    buildMenus();

    QQmlComponent component(engine, AppViews::Url(QStringLiteral("Main.qml")));
    QObject *created = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model)},
         {QStringLiteral("frame"), QVariant::fromValue<QObject *>(this)}});
    // The cast gives null both when creation failed and when the root object is not a window. In
    // the second case the object exists and nobody owns it yet, so it is deleted before the throw;
    // deleting null does nothing.
    m_window.reset(qobject_cast<QQuickWindow *>(created));
    if (!m_window) {
        delete created;
        throw std::runtime_error(("The main window could not be loaded: " + component.errorString()).toStdString());
    }
    MenuModel::SetFor(m_window.get(), m_menu);
    // Ahead of the window's own handling, so a refused close never reaches it.
    m_window->installEventFilter(this);
    // The refusal's note holds only while the fill runs, however it ends.
    connect(model, &MainViewModel::isFillingChanged, this, [this] {
        // Comparing the text keeps any other note that has replaced the refusal in the meantime.
        if (m_model && !IsFilling() && m_model->message() == WaitMessage())
            m_model->setMessage(QString());
    });
}

MainWindow::~MainWindow()
{
    // The filter goes while this object is still whole. The window, declared last, is then
    // destroyed first among the members, and the menus and commands follow later as QObject
    // children.
    if (m_window)
        m_window->removeEventFilter(this);
}

QObject *MainWindow::modelCommand(const char *name) const
{
    // The lookup is by property name at run time: a misspelt name still compiles, gives null here
    // and shows up only as a menu item that is never enabled.
    return m_model ? m_model->property(name).value<QObject *>() : nullptr;
}

namespace {

// Keeps an item enabled exactly when its command can run; an item whose command the view model
// does not offer stays disabled.
MenuEntry *item(MenuModel *menu, const QString &text, QObject *command, QKeySequence keys = {})
{
    auto *entry = menu->Add(new MenuEntry(text, command, std::move(keys)));
    // `canRun` is read by name, so one lambda serves both command classes, which share no cast
    // here. It runs once for the starting state and then on every change; with a null command both
    // casts below fail and the item stays disabled.
    const auto follow = [entry, command] { entry->setEnabled(command && command->property("canRun").toBool()); };
    follow();
    if (auto *plain = qobject_cast<Command *>(command))
        QObject::connect(plain, &Command::canRunChanged, entry, follow);
    else if (auto *async = qobject_cast<desktop::AsyncCommand *>(command))
        QObject::connect(async, &desktop::AsyncCommand::canRunChanged, entry, follow);
    return entry;
}

MenuModel *subMenu(MenuModel *bar, const QString &text)
{
    auto *menu = new MenuModel;
    // The submenu is attached while empty; the caller fills it through the returned pointer.
    bar->Add(new MenuEntry(text, nullptr, {}, menu));
    return menu;
}

} // namespace

void MainWindow::buildMenus()
{
    m_menu = new MenuModel(this);
    MenuModel *file = subMenu(m_menu, QStringLiteral("File"));
    item(file, QStringLiteral("New fill..."), modelCommand("newFillCommand"), QKeySequence(QStringLiteral("Ctrl+N")));
    item(file, QStringLiteral("Open project..."), modelCommand("openProjectCommand"),
         QKeySequence(QStringLiteral("Ctrl+O")));
    item(file, QStringLiteral("Save as project..."), modelCommand("saveProjectCommand"),
         QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file->Add(MenuEntry::Separator());
    item(file, QStringLiteral("Save fill script..."), modelCommand("saveScriptCommand"),
         QKeySequence(QStringLiteral("Ctrl+S")));
    file->Add(MenuEntry::Separator());
    item(file, QStringLiteral("Settings..."), m_settings);
    file->Add(MenuEntry::Separator());
    item(file, QStringLiteral("Exit"), m_exit);

    MenuModel *fill = subMenu(m_menu, QStringLiteral("Fill"));
    item(fill, QStringLiteral("Read again"), modelCommand("refreshCurrentCommand"), QKeySequence(Qt::Key_F5));
    item(fill, QStringLiteral("Preview rows"), modelCommand("previewCommand"), QKeySequence(QStringLiteral("Ctrl+P")));
    fill->Add(MenuEntry::Separator());
    item(fill, QStringLiteral("Fill..."), modelCommand("fillCommand"));
    fill->Add(MenuEntry::Separator());
    item(fill, QStringLiteral("Change database..."), modelCommand("changeDatabaseCommand"),
         QKeySequence(QStringLiteral("Ctrl+E")));
    item(fill, QStringLiteral("Forget saved password"), modelCommand("forgetPasswordCommand"));
    item(fill, QStringLiteral("Remove from list"), modelCommand("removeCommand"));

    MenuModel *view = subMenu(m_menu, QStringLiteral("View"));
    item(view, QStringLiteral("AI Assistant"), modelCommand("toggleAssistantCommand"),
         QKeySequence(QStringLiteral("Ctrl+Shift+A")));

    MenuModel *help = subMenu(m_menu, QStringLiteral("Help"));
    item(help, QStringLiteral("About Vintrell SQL Plentor"), m_about);

    // Not attached to the window: its gestures are shown only. Ctrl+E works through the window
    // menu, Delete through the list's own key binding.
    m_fillMenu = new MenuModel(this);
    // These entries use the same command objects as the window's menu, so one change of `canRun`
    // updates both menus.
    item(m_fillMenu, QStringLiteral("Change database..."), modelCommand("changeDatabaseCommand"),
         QKeySequence(QStringLiteral("Ctrl+E")));
    item(m_fillMenu, QStringLiteral("Forget saved password"), modelCommand("forgetPasswordCommand"));
    item(m_fillMenu, QStringLiteral("Save as project..."), modelCommand("saveProjectCommand"));
    m_fillMenu->Add(MenuEntry::Separator());
    item(m_fillMenu, QStringLiteral("Remove from list"), modelCommand("removeCommand"), QKeySequence(Qt::Key_Delete));
}

bool MainWindow::IsFilling() const
{
    // The editor on show reports its fill through the view model's `isFilling`; without an
    // editor nothing fills.
    return m_model && m_model->property("isFilling").toBool();
}

void MainWindow::onSettings()
{
    desktop::TaskStarter::StartUi(ShowSettingsAsync());
}

void MainWindow::onFillDoubleTapped()
{
    QObject *command = modelCommand("changeDatabaseCommand");
    // A double tap does not pass through a menu item's enabled state, so `canRun` is tested here
    // before the command is invoked by name.
    if (command && command->property("canRun").toBool())
        QMetaObject::invokeMethod(command, "execute");
}

void MainWindow::selectNeighbour(int step)
{
    if (!m_model || m_model->fills()->isEmpty())
        return;
    const int count = m_model->fills()->count();
    const int at = m_model->fills()->indexOf(m_model->selected());
    // With 5 entries, step 1 from index 4 gives clamp(5, 0, 4) = 4, and step -1 from index 0 stays
    // at 0. Without a selection the index is negative and the first entry is taken whatever the
    // step. The clamp needs count - 1 to be at least 0, hence the early return for an empty list.
    m_model->setSelected(m_model->fills()->At(at < 0 ? 0 : std::clamp(at + step, 0, count - 1)));
}

QCoro::Task<> MainWindow::ShowSettingsAsync()
{
    if (!m_model || !m_window)
        co_return;
    QQmlEngine *engine = m_engine;
    // Lives in the coroutine frame, so it lasts until the awaited window has closed. The picker
    // callback holds its own copy of the owner getter and does not use `this`.
    desktop::SettingsViewModel model(m_model->Services()->Settings(), [owner = m_ownerGetter](desktop::FilePickerOptions options) {
        return desktop::FilePicker::PickAsync(owner(), std::move(options));
    });
    co_await desktop::SettingsWindow::ShowAsync(engine, &model, m_window.get());
}

QCoro::Task<> MainWindow::ShowAboutAsync()
{
    if (!m_window)
        co_return;
    desktop::AboutViewModel model(QStringLiteral("Vintrell SQL Plentor"), AboutNote());
    co_await desktop::DialogHost::ShowAsync(m_engine, desktop::DialogService::AboutWindowUrl(), &model,
                                            m_window.get(), QVariant());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // `IsFilling()` is true only with a live view model, which makes the `m_model` call below
    // valid. Exit is held back too, as its `close()` arrives here as a close event.
    if (watched == m_window.get() && event->type() == QEvent::Close && IsFilling()) {
        event->ignore();
        m_model->setMessage(WaitMessage());
        // True stops the event before the window sees it, while `ignore()` marks the close as
        // refused.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vintrell::app
