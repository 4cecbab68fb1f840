#include "desktop/desktopapplication.h"

#include "desktop/uifailurehook.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtQuick/QQuickWindow>

namespace vintrell::desktop {

DesktopApplication::DesktopApplication(int &argc, char **argv) : QApplication(argc, argv) {}

namespace {

// A widgets application matches shortcuts only in widget windows, so a QShortcut of a Qt Quick
// window never fires: a key press that window left unused runs its matching enabled shortcut.
bool runWindowShortcut(const QPointer<QQuickWindow> &window, QEvent *event)
{
    if (!window || event->isAccepted())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    for (QShortcut *shortcut : window->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly)) {
        if (shortcut->isEnabled() && shortcut->key().matches(pressed) == QKeySequence::ExactMatch) {
            emit shortcut->activated();
            return true;
        }
    }
    return false;
}

} // namespace

bool DesktopApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // The receiver may be gone once the event is handled (a deferred delete): only a key
        // press's window is looked at afterwards, and only while it lives.
        QPointer<QQuickWindow> window;
        if (event->type() == QEvent::KeyPress)
            window = qobject_cast<QQuickWindow *>(receiver);
        const bool done = QApplication::notify(receiver, event);
        if (runWindowShortcut(window, event))
            return true;
        return done;
    } catch (...) {
        UiFailureHook::Report(std::current_exception());
        return false;
    }
}

} // namespace vintrell::desktop
