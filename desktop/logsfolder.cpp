#include "desktop/logsfolder.h"

#include "core/privatefiles.h"
#include "core/vintrellpaths.h"
#include "desktop/launcher.h"

#include <QtCore/QDir>

namespace vintrell::desktop {

QString LogsFolder::Path()
{
    return QDir(core::VintrellPaths::AppDataFolder()).filePath(QStringLiteral("logs"));
}

QCoro::Task<> LogsFolder::OpenAsync(QWindow *owner)
{
    if (!owner)
        co_return;
    const QString folder = Path();
    if (!core::MakePrivateFolders(folder))
        co_return;
    // Whether the launcher took it is not shown: there is nothing the user could do about it.
    Launcher::OpenPath(folder);
    co_return;
}

} // namespace vintrell::desktop
