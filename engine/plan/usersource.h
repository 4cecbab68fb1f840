#pragma once

#include "engine/plan/fillsettings.h"

#include <QtCore/QString>

#include <vector>

namespace vintrell::engine {

/// A column whose values come from outside the database schema: a user's SQL query or CSV file.
struct UserSource
{
    QString Table;     ///< the table's full name as the options key it
    QString Column;    ///< the column's name as the options key it
    QString Generator; ///< "sql" or "csv"
    QString Source;    ///< the query text or the file path (empty when none was given)

    /// Every "sql" and "csv" column of the options, in the options' order, with its query or
    /// file: what a caller shows and confirms before it runs settings it did not write.
    static std::vector<UserSource> Of(const FillOptions &options);
};

} // namespace vintrell::engine
