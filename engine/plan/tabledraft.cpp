/*
 * Keeps the planner's working state: drafts that are edited and then turned into finished
 * `TableFill` records, and an index that finds schema tables by name. In a `PlanningRun`,
 * `Drafts`, `Sources` and `Alive` run in parallel under one draft number, and `BySource` leads
 * from a table's place in the schema to that number.
 */
#include "engine/plan/tabledraft.h"

#include "core/textutil.h"

namespace vintrell::engine::detail {

ColumnFill *TableDraft::Column(QStringView name)
{
    // The pointer returned points into `Columns`, so adding a column may invalidate it.
    for (ColumnFill &fill : Columns) {
        if (core::EqualsOrdinalIgnoreCase(fill.Name(), name))
            return &fill;
    }
    return nullptr;
}

const ColumnFill *TableDraft::Column(QStringView name) const
{
    return const_cast<TableDraft *>(this)->Column(name);
}

void TableDraft::Replace(QStringView name, ColumnFill fill)
{
    // A name that matches no column leaves the draft unchanged.
    if (ColumnFill *found = Column(name))
        *found = std::move(fill);
}

TableFill TableDraft::ToFill() &&
{
    // The notes must be built first, as they read `Keys`, which is moved away in the return
    // statement.
    std::vector<QString> notes;
    for (const QString &keyName : EmptyParentKeys) {
        QString parent;
        for (const KeyFill &key : Keys) {
            if (key.Name() == keyName) {
                parent = key.Parent();
                break;
            }
        }
        notes.push_back(keyName + QStringLiteral(" is left empty, as ") + parent + QStringLiteral(" has no rows."));
    }
    notes.insert(notes.end(), Notes.begin(), Notes.end());
    return TableFill({.Table = std::move(Table),
                      .Rows = Rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(Columns)),
                      .Keys = core::RecordList<KeyFill>(std::move(Keys)),
                      .Uniques = core::RecordList<UniqueFill>(std::move(Uniques)),
                      .Orders = core::RecordList<OrderFill>(std::move(Orders)),
                      .Notes = TextList(std::move(notes))});
}

SchemaIndex::SchemaIndex(const sql::DatabaseSchema &schema) : m_schema(schema)
{
    const auto &tables = schema.Tables();
    m_names.reserve(tables.size());
    m_exact.reserve(tables.size());
    m_first.reserve(tables.size());
    for (int i = 0; i < int(tables.size()); ++i) {
        m_names.push_back(tables[i].FullName());
        const QString &name = m_names.back();
        m_exact.emplace(name, i);
        m_first.emplace(name, i); // keeps the first in catalog order
    }
}

const sql::TableInfo *SchemaIndex::Find(QStringView fullName) const
{
    return Find(fullName.toString());
}

const sql::TableInfo *SchemaIndex::Find(const QString &fullName) const
{
    // An exact spelling wins. With tables "dbo.Item" and "dbo.ITEM", in that order, "dbo.ITEM"
    // finds the second, while "dbo.item" falls back to the first.
    auto exact = m_exact.find(fullName);
    if (exact != m_exact.end())
        return &m_schema.Tables()[exact->second];
    auto first = m_first.find(fullName);
    return first == m_first.end() ? nullptr : &m_schema.Tables()[first->second];
}

const sql::TableInfo *SchemaIndex::FindExact(const QString &fullName) const
{
    auto exact = m_exact.find(fullName);
    return exact == m_exact.end() ? nullptr : &m_schema.Tables()[exact->second];
}

const QString &SchemaIndex::NameOf(const sql::TableInfo &table) const
{
    // The place comes from the address, so `table` must be an element of the schema's own list; a
    // copy would give a meaningless index.
    return m_names[std::size_t(&table - &m_schema.Tables()[0])];
}

// `m_ownIndex` has to stay declared before `Index`: members are initialised in declaration order,
// and `Index` may refer to what it owns.
PlanningRun::PlanningRun(const sql::DatabaseSchema &schema, core::DateTime referenceDate, const SchemaIndex *shared)
    : Schema(schema)
    , m_ownIndex(shared ? nullptr : std::make_unique<SchemaIndex>(schema))
    , Index(shared ? *shared : *m_ownIndex)
    , ReferenceDate(referenceDate)
    , BySource(schema.Tables().size(), -1)
{
}

void PlanningRun::Add(TableDraft draft, const sql::TableInfo &source)
{
    // The size before the push is the new draft's number, so this comes before `Drafts` grows.
    BySource[Index.PositionOf(source)] = int(Drafts.size());
    Sources.push_back(&source);
    Drafts.push_back(std::move(draft));
    Alive.push_back(true);
}

int PlanningRun::DraftOf(const sql::TableInfo &table) const
{
    return BySource[Index.PositionOf(table)];
}

const sql::TableInfo *SchemaIndex::ParentOf(const sql::ForeignKeyInfo &key) const
{
    // Keyed by the address of `key`. A null result is stored too, so a missing parent is searched
    // for only once.
    auto found = m_parents.find(&key);
    if (found == m_parents.end())
        found = m_parents.emplace(&key, Find(key.ReferencedFullName())).first;
    return found->second;
}

int PlanningRun::DraftOf(const QString &fullName) const
{
    const sql::TableInfo *table = Index.FindExact(fullName);
    return table ? DraftOf(*table) : -1;
}

void PlanningRun::LeaveOut(int index, QString why)
{
    // The draft keeps its slot so that the other numbers stay valid. `DraftOf` still returns it,
    // so a caller has to check `Alive`.
    Alive[index] = false;
    LeftOut.emplace_back(LeftOutTable::Fields{.Table = Index.NameOf(*Sources[index]), .Why = std::move(why)});
}

} // namespace vintrell::engine::detail
