/*
 * Answers questions about a finished plan by reading its records, working each answer out anew on
 * every call.
 */
#include "engine/plan/fillplan.h"

#include "core/textutil.h"

namespace vintrell::engine {

QString enumName(ColumnRole role)
{
    switch (role) {
    case ColumnRole::Value: return QStringLiteral("Value");
    case ColumnRole::Identity: return QStringLiteral("Identity");
    case ColumnRole::ForeignKey: return QStringLiteral("ForeignKey");
    case ColumnRole::Default: return QStringLiteral("Default");
    case ColumnRole::Server: return QStringLiteral("Server");
    case ColumnRole::Empty: return QStringLiteral("Empty");
    }
    // A number outside the enum ends up here and is given as digits, so 9 yields "9".
    return QString::number(qint32(role));
}

bool ColumnFill::IsWritten() const
{
    // Names the roles left out of an insert, so a role added to the enum counts as written until
    // it is listed here.
    return Role() != ColumnRole::Default && Role() != ColumnRole::Server;
}

std::vector<ColumnFill> TableFill::Written() const
{
    std::vector<ColumnFill> written;
    for (const ColumnFill &column : Columns()) {
        if (column.IsWritten())
            written.push_back(column);
    }
    return written;
}

bool TableFill::HasIdentity() const
{
    for (const ColumnFill &column : Columns()) {
        if (column.Role() == ColumnRole::Identity)
            return true;
    }
    return false;
}

const TableFill *FillPlan::Find(QStringView fullName) const
{
    for (const TableFill &table : Tables()) {
        // A linear search, so its cost grows with the number of planned tables.
        if (core::EqualsOrdinalIgnoreCase(table.Table().FullName(), fullName))
            return &table;
    }
    return nullptr;
}

} // namespace vintrell::engine
