#pragma once

// What SQL Server lets one column hold beyond its type: the bounds and value lists of the
// table's enabled check constraints that can be read, and the limits the user set for a column
// they chose. A row that breaks a check is refused, and with it the whole fill, so the row maker
// holds parent picks, column orders and numbered columns within these limits.

#include "core/datetime.h"
#include "core/decimal.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace vintrell::engine {

class CheckBound;
class CheckList;

/// One column's limits; cheap to copy. `Keeps` reads no check text: the constraints are read
/// once, when the limits are made.
class ColumnLimits
{
public:
    /// No limits: every value keeps them.
    ColumnLimits() = default;

    /// The limits of `column` in `table`: every readable bound and list of the table's enabled
    /// check constraints on it that its type can follow, and, when `user` is given, the user's
    /// `Min`, `Max`, `From` and `To`.
    static ColumnLimits Of(const sql::TableInfo &table, const ColumnFill &column, const ColumnSettings *user = nullptr);

    bool IsEmpty() const { return m_bounds.empty() && m_lists.empty(); }
    /// Whether a value converted for the column keeps every limit; NULL keeps them all, as SQL
    /// Server judges a check.
    bool Keeps(const FillValue &value) const;
    /// The largest whole number that every upper number bound allows; none without one.
    std::optional<core::Decimal> MostWhole() const;

private:
    struct Bound
    {
        QString op;
        std::optional<core::Decimal> number;
        std::optional<core::DateTime> date;
    };

    void add(const CheckBound &bound, const FillType &type);
    void add(const CheckList &list, const FillType &type);

    std::vector<Bound> m_bounds;
    std::vector<std::vector<FillValue>> m_lists; ///< each a list the value must be one of
};

} // namespace vintrell::engine
