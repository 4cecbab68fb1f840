#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QWindow>

namespace vintrell::desktop {

/// The application's open windows in the order they were opened, and its main window. A window
/// leaves the list when it is closed (and stays hidden) or destroyed. Dialogs shown through
/// `DialogHost` are added by it; the start-up adds the main window. UI thread only.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    static WindowRegistry *instance();

    /// Adds a window at the end of the list (once).
    void add(QWindow *window);
    /// Makes `window` the main window and adds it.
    void setMainWindow(QWindow *window);

    /// The most recently opened window that is still open, or null.
    QWindow *lastOpen() const;
    /// The most recently opened window that is visible, or null.
    QWindow *lastVisible() const;
    /// The main window, or null.
    QWindow *mainWindow() const { return m_main; }

    /// The owner of dialogs and pickers: the last open window, else the main window.
    QWindow *owner() const;
    /// The owner of the crash window: the last visible window, else the main window.
    QWindow *crashOwner() const;

    /// The windows still open, oldest first.
    QList<QWindow *> windows() const;

signals:
    /// The main window was exposed for the first time.
    void mainWindowShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowRegistry(QObject *parent = nullptr);
    void remove(QWindow *window);

    QList<QPointer<QWindow>> m_windows;
    QPointer<QWindow> m_main;
    bool m_mainShown = false;
};

} // namespace vintrell::desktop
