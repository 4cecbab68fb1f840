/*
 * Hands addresses and local paths to the desktop to open.
 */
#include "desktop/launcher.h"

#include <QtGui/QDesktopServices>

namespace vintrell::desktop {

bool Launcher::Open(const QUrl &address)
{
    if (!address.isValid() || address.isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}

bool Launcher::OpenPath(const QString &path)
{
    // An empty path gives an empty address, which `Open` refuses.
    return Open(QUrl::fromLocalFile(path));
}

} // namespace vintrell::desktop
