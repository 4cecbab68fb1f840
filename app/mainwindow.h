#pragma once

#include "desktop/Menu/menumodel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace vintrell::desktop {
class Command;
} // namespace vintrell::desktop

namespace vintrell::app {

class MainViewModel;

/// The application's main window over the main view model: it builds the window's menu (whose
/// gestures `MenuKeys` turns into window keys), refuses to close while a fill runs, opens the
/// settings window and the about box, runs Change database on a double tap in the fills list
/// and closes on Exit. The view (Main.qml) binds to the view model and to this object as `frame`.
class MainWindow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(vintrell::desktop::MenuModel *menu READ menu CONSTANT)
    Q_PROPERTY(vintrell::desktop::MenuModel *fillMenu READ fillMenu CONSTANT)

public:
    /// The note set when a close is refused.
    static QString WaitMessage();
    /// The about box's note.
    static QString AboutNote();

    /// Creates the window (not shown yet) over `model`; both must outlive it. `ownerGetter` gives
    /// the owner of the settings window's file pickers, asked anew at every pick. Throws
    /// `std::runtime_error` with the view's errors when it fails to load.
    MainWindow(QQmlEngine *engine, MainViewModel *model, std::function<QWindow *()> ownerGetter,
               QObject *parent = nullptr);
    ~MainWindow() override;

    QQuickWindow *Window() const { return m_window.get(); }
    MainViewModel *Model() const { return m_model; }
    /// The window's menu: "File", "Fill", "View", "Help".
    desktop::MenuModel *menu() const { return m_menu; }
    /// The fills list's context menu; its gestures are only shown (Delete is the list's own key).
    desktop::MenuModel *fillMenu() const { return m_fillMenu; }

    /// A fill runs in the editor on show, so the window must stay open.
    bool IsFilling() const;
    /// The account menu's "Settings..." and File, "Settings...".
    Q_INVOKABLE void onSettings();
    /// A double tap in the fills list: Change database when it can run.
    Q_INVOKABLE void onFillDoubleTapped();
    /// Up or Down in the fills list: selects the entry `step` rows from the selected one (the
    /// first entry without a selection), staying at either end.
    Q_INVOKABLE void selectNeighbour(int step);

    /// Shows the settings window over this window until it closes.
    QCoro::Task<> ShowSettingsAsync();
    /// Shows the about box over this window until it closes.
    QCoro::Task<> ShowAboutAsync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    /// The view model's command of that property, or null while the view model has none.
    QObject *modelCommand(const char *name) const;

    QQmlEngine *m_engine;
    QPointer<MainViewModel> m_model;
    std::function<QWindow *()> m_ownerGetter;
    desktop::MenuModel *m_menu = nullptr;
    desktop::MenuModel *m_fillMenu = nullptr;
    desktop::Command *m_settings = nullptr;
    desktop::Command *m_about = nullptr;
    desktop::Command *m_exit = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace vintrell::app
