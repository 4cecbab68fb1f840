#pragma once

// How a fill or a script empties the planned tables before it fills them: one DELETE per table,
// children before parents (the reverse plan order). A key that points from a table emptied later
// to one emptied before it (a loop of keys the planner broke by leaving a nullable key empty)
// would make that DELETE fail while rows of both tables point at each other, so its columns are
// cleared first.

#include "engine/plan/fillplan.h"

#include <QtCore/QString>

#include <vector>

namespace vintrell::engine {

/// The statements that empty a plan's tables. Static: it keeps no state.
class FillEmptying
{
public:
    /// One UPDATE that sets a key's columns to NULL in the rows that hold any of them.
    struct KeyClear
    {
        std::size_t Table = 0; ///< the table's index in the plan's tables
        QString Statement;
    };

    /// The key clears the emptying needs before its first DELETE, tables in the order they are
    /// emptied and keys in each table's order. Throws `PlentorException`, before anything runs,
    /// when such a key has a column that can not be NULL.
    static std::vector<KeyClear> Clears(const FillPlan &plan);
};

} // namespace vintrell::engine
