/*
 * Computes the values that the table model derives from its stored fields: joined names, column
 * subsets, space differences and the primary key look-up. Nothing is cached, so each call works
 * them out again.
 */
#include "sql/schematables.h"

namespace vintrell::sql {

QString enumName(TableKind kind)
{
    switch (kind) {
    case TableKind::Table:
        return QStringLiteral("Table");
    case TableKind::Node:
        return QStringLiteral("Node");
    case TableKind::Edge:
        return QStringLiteral("Edge");
    case TableKind::External:
        return QStringLiteral("External");
    case TableKind::FileTable:
        return QStringLiteral("FileTable");
    }
    // Reached only by a value outside the enumerators, which is shown as its number: 7 gives "7".
    return QString::number(static_cast<qint32>(kind));
}

QString joinFullName(const QString &schema, const QString &name)
{
    // A dot inside a part is not escaped: "a.b" with "c" and "a" with "b.c" both give "a.b.c".
    return schema + u'.' + name;
}

std::vector<IndexColumn> IndexInfo::KeyColumns() const
{
    std::vector<IndexColumn> keys;
    for (const IndexColumn &column : Columns())
        if (!column.IsIncluded())
            keys.push_back(column);
    return keys;
}

std::vector<IndexColumn> IndexInfo::IncludedColumns() const
{
    std::vector<IndexColumn> included;
    for (const IndexColumn &column : Columns())
        if (column.IsIncluded())
            included.push_back(column);
    return included;
}

bool IndexInfo::IsClustered() const
{
    // Only the start is tested, because "NONCLUSTERED" contains the same word further in.
    return Type().startsWith(u"CLUSTERED", Qt::CaseSensitive);
}

QString ForeignKeyInfo::ReferencedFullName() const
{
    return joinFullName(ReferencedSchema(), ReferencedTable());
}

qint64 TableSpace::IndexKb() const
{
    // With 80 KB used and 96 KB of data this gives 0, not -16.
    return std::max<qint64>(0, UsedKb() - DataKb());
}

qint64 TableSpace::UnusedKb() const
{
    return std::max<qint64>(0, ReservedKb() - UsedKb());
}

QString EdgeConnection::FromFullName() const
{
    return joinFullName(FromSchema(), FromTable());
}

QString EdgeConnection::ToFullName() const
{
    return joinFullName(ToSchema(), ToTable());
}

QString TableInfo::FullName() const
{
    return joinFullName(Schema(), Name());
}

const IndexInfo *TableInfo::PrimaryKey() const
{
    // The result points at an element of the list, so it must not be used after that list is gone.
    for (const IndexInfo &index : Indexes())
        if (index.IsPrimaryKey())
            return &index;
    return nullptr;
}

} // namespace vintrell::sql
