#pragma once

// What the conversion and comparison of one column's values need to know beyond its type: the
// code page its 8-bit text is stored in and what its collation treats as equal.

#include "core/decimal.h"
#include "engine/plan/filltype.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QString>

#include <optional>
#include <utility>

namespace vintrell::engine {

class ColumnFill;

/// One column's type and collation as the value conversion uses them. Made once per planned
/// column; cheap to copy.
class ColumnForm
{
public:
    /// An untyped form (family `Unsupported`) that folds everything a collation may ignore.
    ColumnForm() = default;
    /// A column of `type` in the named collation; without a collation the column's comparison
    /// is unknown, so its keys fold all that any collation may ignore.
    explicit ColumnForm(FillType type, const std::optional<QString> &collation = std::nullopt);
    /// The planned column's type and schema collation.
    static ColumnForm Of(const ColumnFill &column);

    const FillType &Type() const noexcept { return m_type; }
    /// The code page of char, varchar and text values (65001 for UTF-8 and for unknown names).
    int CodePage() const noexcept { return m_codePage; }
    /// A char, varchar or text column whose length counts bytes of a multi-byte code page.
    bool CountsBytes() const noexcept { return m_countsBytes; }

    /// What keys of text values fold besides letter case and trailing white space.
    bool IgnoresAccents() const noexcept { return m_ignoresAccents; } ///< _AI
    bool IgnoresWidth() const noexcept { return m_ignoresWidth; }     ///< no _WS
    bool IgnoresKana() const noexcept { return m_ignoresKana; }       ///< no _KS
    bool FoldsDottedI() const noexcept { return m_foldsDottedI; }     ///< Turkish and Azeri

    /// What the conversion reads of the type for every value, worked out once per column: a
    /// fill converts millions of values of a handful of columns, and reading these off the type
    /// compares its name each time.
    struct Bounds
    {
        ValueKind kind = ValueKind::Text;                    ///< `FillValues::FieldKind` of the type
        std::optional<std::pair<qint64, qint64>> whole;      ///< the range of the four integer types
        core::Decimal min, max;                              ///< `MinValue`, `MaxValue` of a number type
        core::DateTime minDate, maxDate;                     ///< `MinDate`, `MaxDate` of a date type
        qint64 step = 1;                                     ///< the ticks a date-time or time is cut to
        int scale = 0;                                       ///< the scale held to 0..28
    };
    const Bounds &TypeBounds() const noexcept { return m_bounds; }
    /// The bounds of a column of `type`, as the type's own functions give them.
    static Bounds BoundsOf(const FillType &type);

private:
    FillType m_type;
    Bounds m_bounds = BoundsOf(m_type);
    int m_codePage = 65001;
    bool m_countsBytes = false;
    bool m_ignoresAccents = true;
    bool m_ignoresWidth = true;
    bool m_ignoresKana = true;
    bool m_foldsDottedI = true;
};

} // namespace vintrell::engine
