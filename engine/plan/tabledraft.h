#pragma once

// The planner's working state during one planning run: a mutable draft of each table to fill,
// the schema's table index, the tables left out and the problems found. Everything lives inside
// one call of `FillPlanner::Plan`; nothing here is shared between calls.

#include "engine/plan/fillplan.h"
#include "sql/databaseschema.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vintrell::engine::detail {

/// One table being planned.
struct TableDraft
{
    /// A draft of `table` with `rows` to add and nothing planned yet.
    TableDraft(sql::TableInfo table, qint32 rows) : Table(std::move(table)), Rows(rows) { }

    sql::TableInfo Table;
    qint32 Rows = 0;
    std::vector<ColumnFill> Columns;
    std::vector<KeyFill> Keys;
    std::vector<UniqueFill> Uniques;
    std::vector<OrderFill> Orders;
    std::vector<QString> Notes;
    /// Names of the keys left empty because their parent has no rows, in the order recorded.
    std::vector<QString> EmptyParentKeys;
    /// Set by the first column whose values can not be made.
    std::optional<QString> LeaveOut;

    /// The first column fill whose name equals `name` ignoring case, or null.
    ColumnFill *Column(QStringView name);
    const ColumnFill *Column(QStringView name) const;
    /// Puts `fill` in place of the fill named `name` (ignoring case), keeping its position.
    void Replace(QStringView name, ColumnFill fill);
    /// The finished record: the empty-parent notes first, then the draft's own notes. Takes the
    /// draft's lists, which the planner no longer needs.
    TableFill ToFill() &&;
};

/// The schema's tables by full name ignoring case. Under a case-sensitive collation two tables
/// may differ only in case: a look-up then takes the one spelt exactly so, else the first in
/// catalog order.
class SchemaIndex
{
public:
    explicit SchemaIndex(const sql::DatabaseSchema &schema);
    /// The table named `fullName`, or null.
    const sql::TableInfo *Find(QStringView fullName) const;
    const sql::TableInfo *Find(const QString &fullName) const;
    /// The table spelt exactly `fullName`, or null.
    const sql::TableInfo *FindExact(const QString &fullName) const;
    /// The full name of `table`, one of the schema's own, made once per index.
    const QString &NameOf(const sql::TableInfo &table) const;
    /// The place of `table`, one of the schema's own, in the schema's table list.
    std::size_t PositionOf(const sql::TableInfo &table) const { return std::size_t(&table - &m_schema.Tables()[0]); }
    /// The schema table `key` (of one of the schema's tables) points at, or null; looked up once
    /// per key and index. Not for use on several threads at once.
    const sql::TableInfo *ParentOf(const sql::ForeignKeyInfo &key) const;

private:
    const sql::DatabaseSchema &m_schema;
    std::vector<QString> m_names;
    mutable std::unordered_map<const sql::ForeignKeyInfo *, const sql::TableInfo *> m_parents;
    std::unordered_map<QString, int> m_exact;
    std::unordered_map<QString, int, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual> m_first;
};

/// One planning run. `Drafts` holds the working tables in full-name order ignoring case; a table
/// is in the planner's map while `Alive` is set for it. The options' table keys differ ignoring
/// case, so no two drafts do, and a draft is found by its table's exact full name. The key steps
/// read each draft's table from `Sources`, so a draft's own `Table` may stay empty until the
/// draft is finished.
struct PlanningRun
{
    /// A run over `schema` with an index of its own, or with `shared`, an index of the same
    /// schema that the caller keeps between runs.
    PlanningRun(const sql::DatabaseSchema &schema, core::DateTime referenceDate, const SchemaIndex *shared = nullptr);

    const sql::DatabaseSchema &Schema;

private:
    std::unique_ptr<SchemaIndex> m_ownIndex;

public:
    const SchemaIndex &Index;
    core::DateTime ReferenceDate;
    std::vector<TableDraft> Drafts;
    std::vector<bool> Alive;
    /// Per draft, the schema's own table it was made from; per schema table (by its place in the
    /// schema's list), its draft or −1.
    std::vector<const sql::TableInfo *> Sources;
    std::vector<int> BySource;
    std::vector<LeftOutTable> LeftOut;
    std::vector<QString> Problems;

    /// Adds `draft` of the schema table `source`, alive.
    void Add(TableDraft draft, const sql::TableInfo &source);
    /// The draft of the table spelt exactly `fullName`, or −1.
    int DraftOf(const QString &fullName) const;
    /// The draft made from the schema table `table`, or −1.
    int DraftOf(const sql::TableInfo &table) const;
    /// The schema table `key` points at, or null.
    const sql::TableInfo *ParentOf(const sql::ForeignKeyInfo &key) const { return Index.ParentOf(key); }
    /// Takes draft `index` out of the map and lists it as left out with `why`.
    void LeaveOut(int index, QString why);
};

} // namespace vintrell::engine::detail
