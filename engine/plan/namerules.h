#pragma once

// Picks a generator for a column the user chose nothing for, from the column's name (and the
// table's, for a column just called "name" or "title"), its type and the plan's reference date.

#include "core/datetime.h"
#include "engine/plan/filltype.h"
#include "engine/plan/generators.h"
#include "sql/schematables.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace vintrell::engine {

/// The ordered word tests that turn a column into a `GeneratorChoice`; the first test that
/// matches decides. The result depends on nothing but the arguments.
class NameRules
{
public:
    /// The generator, limits and reason for `column` of `table`. The rule's `NullPercent` is
    /// left at 0 for the planner to set.
    static GeneratorChoice Choose(const sql::TableInfo &table, const sql::ColumnInfo &column,
                                  const FillType &type, core::DateTime referenceDate);

    /// The form names are compared in: only letters and decimal digits, lower-cased per UTF-16
    /// unit ("First_Name", "first name" and "FirstName" all give "firstname").
    static QString Normalize(QStringView name);

    /// All that the rules read of the table's name: the first of the table word lists (people,
    /// companies, products, cities, countries, departments) that the normalised name holds, as
    /// 0..5, or 6 for none. Two tables alike in this get alike choices for alike columns.
    static int TableWords(const sql::TableInfo &table);
};

} // namespace vintrell::engine
