#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vintrell::core {

/// Creates the folder and any missing parents, each new one readable by the user only
/// (0700); folders that already exist keep their permissions. True when the path is a
/// folder afterwards.
bool MakePrivateFolders(const QString &path);

/// Writes the bytes as the whole content of a file readable by the user only (0600),
/// replacing any file of that name. False on any failure.
bool WritePrivateFile(const QString &path, const QByteArray &bytes);

/// Creates the file empty (0600) when it is missing, then sets its modification time to now.
bool TouchPrivateFile(const QString &path);

} // namespace vintrell::core
