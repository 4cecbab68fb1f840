#pragma once

// What a fill knows of the database before it makes a single row: where identities and
// "sequence" columns go on, the unique values already present, the key rows of parent tables and
// the values of the user's own queries and CSV files. The fill reads it from the database
// (`FillStateReader`); the row maker draws on it and adds the rows it makes.

#include "core/textutil.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace vintrell::engine {

/// What one identity read yields: the identity's seed and increment, the last value it handed
/// out and the largest value the column holds.
struct IdentityFacts
{
    qint64 Seed = 1;
    qint64 Increment = 1;
    std::optional<qint64> Last;
    std::optional<qint64> Max;
};

/// Rows of a fixed width stored flat in one value array: a parent pool may hold a million tuples.
class ParentPool
{
public:
    explicit ParentPool(int width = 1) : m_width(std::max(width, 1)) { }

    int Width() const noexcept { return m_width; }
    qsizetype Count() const noexcept { return qsizetype(m_values.size()) / m_width; }
    bool IsEmpty() const noexcept { return m_values.empty(); }
    /// The values of row `index`, one per key column in the key's parent-column order.
    std::span<const FillValue> Row(qsizetype index) const
    {
        return std::span<const FillValue>(m_values).subspan(size_t(index) * size_t(m_width), size_t(m_width));
    }
    /// Appends a row of exactly `Width` values (missing values are NULL, extra ones dropped).
    void Add(std::span<const FillValue> row);

private:
    int m_width;
    std::vector<FillValue> m_values;
};

/// The state of one preview, script or fill. Every map compares its keys ordinally ignoring
/// case; the unique-key sets themselves are ordinal.
class FillState
{
public:
    template<class T>
    using KeyMap = std::map<QString, T, core::OrdinalIgnoreCaseLess>;

    /// The most rows read for a pool or a unique set, and values for a user's query.
    static constexpr qint64 MaxRows = 1000000;

    KeyMap<qint64> NextIdentity;            ///< by table full name
    KeyMap<qint64> IdentityStep;            ///< by table full name; never 0
    KeyMap<qint64> NextSequence;            ///< by table full name "|" column name
    KeyMap<QSet<QString>> UniqueKeys;       ///< by table full name "|" unique-set name
    KeyMap<ParentPool> ParentRows;          ///< by `PoolName`
    KeyMap<std::vector<FillValue>> UserValues; ///< by table full name "|" column name; never empty
    /// Identities (table full name) and "sequence" columns (table full name "|" column name)
    /// whose next value lies beyond the 64-bit range: they have no value left, so their table
    /// ends short.
    std::set<QString, core::OrdinalIgnoreCaseLess> Exhausted;

    /// The parent's full name, "|", and its key columns joined by "," ("dbo.Order|Id,LineNo").
    static QString PoolName(const QString &parent, const TextList &columns);
    /// Records one table's identity and sequence entries and its empty unique-key sets.
    /// `maxima` holds each "sequence" column's current maximum by name, ignoring case;
    /// without `facts` (a table emptied first) the identity starts at its schema's seed.
    void AddTable(const TableFill &table, const KeyMap<std::optional<qint64>> &maxima,
                  const std::optional<IdentityFacts> &facts);

    /// The text as a signed 64-bit integer (white space around and a sign allowed), else the
    /// fallback.
    static qint64 Whole(const std::optional<QString> &text, qint64 fallback);
    /// The table's identity column (the one whose role is identity), or null.
    static const ColumnFill *IdentityColumn(const TableFill &table);
};

} // namespace vintrell::engine
