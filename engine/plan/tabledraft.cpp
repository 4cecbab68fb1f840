#include "engine/plan/tabledraft.h"

#include "core/textutil.h"

namespace vintrell::engine::detail {

ColumnFill *TableDraft::Column(QStringView name)
{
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
    if (ColumnFill *found = Column(name))
        *found = std::move(fill);
}

TableFill TableDraft::ToFill() &&
{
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
    auto exact = m_exact.find(fullName);
    if (exact != m_exact.end())
        return &m_schema.Tables()[exact->second];
    auto first = m_first.find(fullName);
    return first == m_first.end() ? nullptr : &m_schema.Tables()[first->second];
}

const QString &SchemaIndex::NameOf(const sql::TableInfo &table) const
{
    return m_names[std::size_t(&table - &m_schema.Tables()[0])];
}

PlanningRun::PlanningRun(const sql::DatabaseSchema &schema, core::DateTime referenceDate, const SchemaIndex *shared)
    : Schema(schema)
    , m_ownIndex(shared ? nullptr : std::make_unique<SchemaIndex>(schema))
    , Index(shared ? *shared : *m_ownIndex)
    , ReferenceDate(referenceDate)
{
}

void PlanningRun::Add(TableDraft draft, const sql::TableInfo &source)
{
    ByName.emplace(Index.NameOf(source), int(Drafts.size()));
    BySource.emplace(&source, int(Drafts.size()));
    Sources.push_back(&source);
    Drafts.push_back(std::move(draft));
    Alive.push_back(true);
}

int PlanningRun::DraftOf(const sql::TableInfo &table) const
{
    auto found = BySource.find(&table);
    return found == BySource.end() ? -1 : found->second;
}

const sql::TableInfo *SchemaIndex::ParentOf(const sql::ForeignKeyInfo &key) const
{
    auto found = m_parents.find(&key);
    if (found == m_parents.end())
        found = m_parents.emplace(&key, Find(key.ReferencedFullName())).first;
    return found->second;
}

int PlanningRun::DraftOf(const QString &fullName) const
{
    auto found = ByName.find(fullName);
    return found == ByName.end() ? -1 : found->second;
}

void PlanningRun::LeaveOut(int index, QString why)
{
    Alive[index] = false;
    LeftOut.emplace_back(LeftOutTable::Fields{.Table = Drafts[index].Table.FullName(), .Why = std::move(why)});
}

} // namespace vintrell::engine::detail
