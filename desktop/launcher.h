#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace vintrell::desktop {

/// Opens files, folders and links with the system's launcher (on Linux desktops `xdg-open`).
/// Under the offscreen platform nothing is opened and the answer is false.
class Launcher
{
public:
    /// Opens a link ("https:", "mailto:") or a "file:" address; whether the system took it.
    static bool Open(const QUrl &address);
    /// Opens a local file or folder by its path.
    static bool OpenPath(const QString &path);
};

} // namespace vintrell::desktop
