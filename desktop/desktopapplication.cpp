#include "desktop/desktopapplication.h"

#include "desktop/uifailurehook.h"

namespace vintrell::desktop {

DesktopApplication::DesktopApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool DesktopApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        UiFailureHook::Report(std::current_exception());
        return false;
    }
}

} // namespace vintrell::desktop
