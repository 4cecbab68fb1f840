#pragma once

// What a fill reads from the database before it makes a single row: where identities and
// "sequence" columns go on, the unique values already present, the key rows of parent tables and
// the values of the user's own queries and CSV files. The row maker draws on it and adds the
// rows it makes.

#include "core/cancellation.h"
#include "core/textutil.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace vintrell::tds {
class Connection;
}

namespace vintrell::engine {

/// What one identity read yields.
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

/// A column whose values come from outside the database schema: a user's SQL query or CSV file.
struct UserSource
{
    QString Table;     ///< the table's full name as the options key it
    QString Column;    ///< the column's name as the options key it
    QString Generator; ///< "sql" or "csv"
    QString Source;    ///< the query text or the file path (empty when none was given)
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

    /// Reads the state for a plan over an open connection. Inside the connection's open
    /// transaction when it has one (a fill); otherwise (a preview or a script) inside one of its
    /// own that is always rolled back, so no user query can change the database. Only
    /// `options.EmptyFirst` is read: what the emptying clears is not read at all.
    static QCoro::Task<FillState> ReadAsync(tds::Connection *connection, FillPlan plan, FillOptions options,
                                            core::CancellationToken token);

    /// Every "sql" and "csv" column of the options, in the options' order, with its query or
    /// file: what a caller shows and confirms before it runs settings it did not write.
    static std::vector<UserSource> UserSources(const FillOptions &options);

    /// The parent's full name, "|", and its key columns joined by "," ("dbo.Order|Id,LineNo").
    static QString PoolName(const QString &parent, const TextList &columns);
    /// Records one table's identity and sequence entries and its empty unique-key sets.
    /// `maxima` holds each "sequence" column's current maximum by name, ignoring case.
    void AddTable(const TableFill &table, const KeyMap<std::optional<qint64>> &maxima,
                  const std::optional<IdentityFacts> &facts);

    static QCoro::Task<IdentityFacts> ReadIdentityAsync(tds::Connection *connection, sql::TableInfo table,
                                                        QString column, core::CancellationToken token);
    /// A scalar query cast to bigint: none for no row or NULL.
    static QCoro::Task<std::optional<qint64>> ReadLongAsync(tds::Connection *connection, QString text,
                                                            core::CancellationToken token);
    /// Up to `MaxRows` rows of the columns; `withoutNulls` leaves out rows with a NULL in any of
    /// them and orders by them, so a pool reads the same every time.
    static QCoro::Task<ParentPool> ReadRowsAsync(tds::Connection *connection, QString quotedTable, TextList columns,
                                                 bool withoutNulls, core::CancellationToken token);
    /// The first non-NULL column values of the column's query, at most `MaxRows`. Fails when
    /// the query fails, returns nothing, or changes the transaction.
    static QCoro::Task<std::vector<FillValue>> ReadQueryAsync(tds::Connection *connection, TableFill table,
                                                              ColumnFill column, core::CancellationToken token);
    /// The values of the column's CSV file; fails when it has none.
    static std::vector<FillValue> ReadFile(const TableFill &table, const ColumnFill &column);

    /// The quoted two-part name of a table.
    static QString Name(const sql::TableInfo &table);
    /// The text as a signed 64-bit integer (white space around and a sign allowed), else the
    /// fallback.
    static qint64 Whole(const std::optional<QString> &text, qint64 fallback);
};

} // namespace vintrell::engine
