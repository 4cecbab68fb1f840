#pragma once

#include <QtCore/QString>

namespace vintrell::core {

/// Where the application keeps its per-user files.
class VintrellPaths
{
public:
    /// The per-user local application-data folder joined with "Vintrell": every settings file,
    /// the remembered account, the logs and (on Windows) the secret file live there. Always an
    /// absolute path. The base folder (on Linux `XDG_DATA_HOME` when absolute, else
    /// "~/.local/share") is created, readable by the user only, when it is missing; the
    /// "Vintrell" folder itself is created by whoever writes the first file in it.
    static QString AppDataFolder();

    /// The base folder as the rules above give it, without creating anything.
    static QString LocalDataFolder();
};

} // namespace vintrell::core
