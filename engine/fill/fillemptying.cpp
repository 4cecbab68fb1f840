#include "engine/fill/fillemptying.h"

#include "core/textutil.h"
#include "engine/plentorexception.h"
#include "sql/tablescript.h"

#include <QtCore/QStringList>

#include <optional>

namespace vintrell::engine {

namespace {

// Whether the table's column may hold NULL: the catalog's column when the table lists it, else
// the planned column's; a column found in neither can not.
bool nullable(const TableFill &table, const QString &name)
{
    for (const sql::ColumnInfo &column : table.Table().Columns())
        if (core::EqualsOrdinalIgnoreCase(column.Name(), name))
            return column.Nullable();
    for (const ColumnFill &column : table.Columns())
        if (core::EqualsOrdinalIgnoreCase(column.Name(), name))
            return column.Column().Nullable();
    return false;
}

std::optional<std::size_t> indexOf(const FillPlan &plan, const QString &fullName)
{
    const auto &tables = plan.Tables();
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (core::EqualsOrdinalIgnoreCase(tables[i].FullName(), fullName))
            return i;
    return std::nullopt;
}

} // namespace

std::vector<FillEmptying::KeyClear> FillEmptying::Clears(const FillPlan &plan)
{
    std::vector<KeyClear> clears;
    const auto &tables = plan.Tables();
    for (std::size_t i = tables.size(); i-- > 0;) {
        const TableFill &table = tables[i];
        for (const KeyFill &key : table.Keys()) {
            if (key.IsSelf())
                continue;
            // A parent planned after the table is emptied before it: while this table's rows
            // still point at its rows, that DELETE fails. A self key is no trouble, as one DELETE
            // takes every row of the table at once.
            const std::optional<std::size_t> parent = indexOf(plan, key.Parent());
            if (!parent || *parent <= i || key.Columns().empty())
                continue;
            QStringList set, present;
            for (const QString &column : key.Columns()) {
                if (!nullable(table, column))
                    throw PlentorException(table.FullName() + QStringLiteral(" and ") + key.Parent() +
                                           QStringLiteral(" point to each other through ") + key.Name() +
                                           QStringLiteral(", whose columns can not be empty, so Plentor can not empty "
                                                          "them first."));
                const QString quoted = sql::TableScript::Quote(column);
                set << quoted + QStringLiteral(" = NULL");
                present << quoted + QStringLiteral(" IS NOT NULL");
            }
            clears.push_back({i, QStringLiteral("UPDATE ") +
                                     sql::TableScript::QuoteName(table.Table().Schema(), table.Table().Name()) +
                                     QStringLiteral(" SET ") + set.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                     present.join(QStringLiteral(" OR ")) + u';'});
        }
    }
    return clears;
}

} // namespace vintrell::engine
