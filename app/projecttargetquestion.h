#pragma once

#include "app/savedfill.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace vintrell::app {

/// The question asked before the first connection to a target that an opened project file names.
/// Selecting the opened fill reads its database at once: with the user's Entra token or Windows
/// account, a remembered SQL-login password, and the file's certificate-trust flag. A project file
/// can come from anyone, so a connection the list does not hold already is confirmed first.
class ProjectTargetQuestion
{
public:
    /// Whether the list already holds a fill that connects exactly as the target would: the same
    /// server and database (as the store matches them), sign-in kind and certificate trust, and
    /// for a SQL login the same login (trimmed, ignoring case, as the password cache keys it).
    static bool Known(const QList<SavedFill> &fills, const sql::SqlTarget &target);

    /// "Open the fill for <database> on <server>?"
    static QString Question(const sql::SqlTarget &target);
    /// How Vintrell would connect, then every SQL query and CSV file of the settings, since the
    /// first preview or fill runs or reads them.
    static QString Detail(const SavedFill &fill);
};

} // namespace vintrell::app
