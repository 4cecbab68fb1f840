#pragma once

#include "app/savedfill.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace vintrell::app {

/// The question asked before the first connection to a target that an opened project file names.
/// Selecting the opened fill reads its database at once: with the user's Entra token or Windows
/// account, a remembered SQL-login password, and the file's certificate-trust flag, and its first
/// preview or fill runs the file's SQL queries and reads its CSV files. A project file can come
/// from anyone, so a connection the list does not hold already, and any query or file it brings,
/// is confirmed first.
class ProjectTargetQuestion
{
public:
    /// Whether the list already holds a fill that connects exactly as the target would: the same
    /// server and database (as the store matches them), sign-in kind and certificate trust, and
    /// for a SQL login the same login (trimmed, ignoring case, as the password cache keys it).
    static bool Known(const QList<SavedFill> &fills, const sql::SqlTarget &target);

    /// Whether opening `fill` asks first: its connection is not listed yet, or it brings SQL
    /// queries or CSV files of its own (which a listed fill of the same database would take on
    /// without a word otherwise).
    static bool Needed(const QList<SavedFill> &fills, const SavedFill &fill);

    /// "Open the fill for <database> on <server>?"
    static QString Question(const sql::SqlTarget &target);
    /// How Vintrell would connect, then every SQL query and CSV file of the settings, since the
    /// first preview or fill runs or reads them.
    static QString Detail(const SavedFill &fill);
};

} // namespace vintrell::app
