#include "core/vintrellpaths.h"

#include "core/privatefiles.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace vintrell::core {

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
QString homeFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("HOME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_dir && *found->pw_dir)
        return QString::fromLocal8Bit(found->pw_dir);
    return QStringLiteral("/");
}
#endif

} // namespace

QString VintrellPaths::LocalDataFolder()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Written by hand: QStandardPaths takes a relative XDG_DATA_HOME and yields "//.local/share"
    // without HOME.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.startsWith(u'/'))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(homeFolder() + QStringLiteral("/.local/share"));
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString VintrellPaths::AppDataFolder()
{
    const QString base = LocalDataFolder();
    // A missing base folder is created rather than falling back to a relative "Vintrell"
    // folder in whatever the working directory happens to be.
    MakePrivateFolders(base);
    return QDir::toNativeSeparators(QDir::cleanPath(base + QStringLiteral("/Vintrell")));
}

} // namespace vintrell::core
