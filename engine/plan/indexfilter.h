#pragma once

// Reads the filter of a filtered index, as SQL Server stores it ("([Email] IS NOT NULL)",
// "([IsDeleted]=(0))", "([Status]='A' OR [Status]='B')"), for the one thing the fill must know
// of it: whether a row with NULL in a given column is outside the index. A unique index counts
// NULLs as equal, so a NULL inside it may appear once; outside it, as often as it likes. Filters
// come from the database: reading one takes time linear in its length and never fails.

#include <QtCore/QStringView>

namespace vintrell::engine {

class IndexFilter
{
public:
    /// Whether every row whose `column` is NULL fails the filter: a term of its AND chain is
    /// "[column] IS NOT NULL" or compares the column with a literal (which NULL never meets), or
    /// each branch of an OR does so. False for a filter, or a part of one, that it can not read:
    /// those rows may be inside the index.
    static bool LeavesOutNulls(QStringView filter, QStringView column);
};

} // namespace vintrell::engine
