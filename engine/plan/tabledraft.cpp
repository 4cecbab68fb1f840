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

TableFill TableDraft::ToFill() const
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
    return TableFill({.Table = Table,
                      .Rows = Rows,
                      .Columns = core::RecordList<ColumnFill>(Columns),
                      .Keys = core::RecordList<KeyFill>(Keys),
                      .Uniques = core::RecordList<UniqueFill>(Uniques),
                      .Orders = core::RecordList<OrderFill>(Orders),
                      .Notes = TextList(std::move(notes))});
}

SchemaIndex::SchemaIndex(const sql::DatabaseSchema &schema) : m_schema(schema)
{
    const auto &tables = schema.Tables();
    for (int i = 0; i < int(tables.size()); ++i)
        m_byName[tables[i].FullName()].push_back(i);
}

const sql::TableInfo *SchemaIndex::Find(QStringView fullName) const
{
    auto found = m_byName.find(fullName);
    if (found == m_byName.end())
        return nullptr;
    const auto &tables = m_schema.Tables();
    for (int i : found->second) {
        if (tables[i].FullName() == fullName)
            return &tables[i];
    }
    return &tables[found->second.front()];
}

PlanningRun::PlanningRun(const sql::DatabaseSchema &schema, core::DateTime referenceDate)
    : Schema(schema)
    , Index(schema)
    , ReferenceDate(referenceDate)
{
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
