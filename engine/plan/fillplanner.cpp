#include "engine/plan/fillplanner.h"

#include "core/textutil.h"
#include "engine/plan/codepageplanner.h"
#include "engine/plan/columnplanner.h"
#include "engine/plan/constraintplanner.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plan/keyplanner.h"
#include "engine/plan/tabledraft.h"

#include <algorithm>
#include <unordered_set>

namespace vintrell::engine {

namespace {

using detail::PlanningRun;
using detail::TableDraft;

template<class Entry>
std::vector<const Entry *> byKeyIgnoringCase(const std::vector<Entry> &entries)
{
    std::vector<const Entry *> sorted;
    for (const Entry &entry : entries)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry *a, const Entry *b) {
        return core::CompareOrdinalIgnoreCase(a->first, b->first) < 0;
    });
    return sorted;
}

// The working table of one table and its settings; objections to the settings go to `problems`.
TableDraft draft(const sql::TableInfo &table, const TableSettings &settings, core::DateTime referenceDate,
                 std::vector<QString> &problems)
{
    TableDraft made;
    made.Table = table;
    made.Rows = settings.Rows();
    made.Columns.reserve(table.Columns().size());
    const QString fullName = table.FullName();

    if (!settings.Columns().empty()) {
        std::unordered_set<QString, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual> columnNames;
        for (const sql::ColumnInfo &column : table.Columns())
            columnNames.insert(column.Name());
        for (const auto *entry : byKeyIgnoringCase(settings.Columns().entries())) {
            if (!columnNames.count(entry->first))
                problems.push_back(fullName + QStringLiteral(" has no column ") + entry->first + u'.');
        }
    }

    // The columns of the table's foreign keys; tables have few, so a list does.
    std::vector<QString> keyColumns;
    for (const sql::ForeignKeyInfo &key : table.ForeignKeys())
        keyColumns.insert(keyColumns.end(), key.Columns().begin(), key.Columns().end());
    const auto inForeignKey = [&](const QString &name) {
        return std::any_of(keyColumns.begin(), keyColumns.end(),
                           [&](const QString &k) { return core::EqualsOrdinalIgnoreCase(k, name); });
    };

    for (const sql::ColumnInfo &column : table.Columns()) {
        detail::PlannedColumn planned = detail::PlanColumn(table, column, inForeignKey(column.Name()), referenceDate);
        ColumnFill result = std::move(planned.Fill);
        if (const ColumnSettings *chosen = settings.Columns().find(column.Name())) {
            const bool plannedDefault = result.Role() == ColumnRole::Default;
            result = detail::Choose(fullName + u'.' + column.Name(), result, *chosen, problems);
            // Another generator for a column that would be left to a default lifts the refusal.
            if (plannedDefault && chosen->Generator()
                && !core::EqualsOrdinalIgnoreCase(*chosen->Generator(), GeneratorKeys::Default)) {
                planned.LeaveOut.reset();
            }
        }
        if (planned.LeaveOut && !made.LeaveOut)
            made.LeaveOut = planned.LeaveOut;
        made.Columns.push_back(std::move(result));
    }
    return made;
}


} // namespace

std::optional<QString> FillPlanner::WhyNot(const sql::TableInfo &table)
{
    switch (table.Kind()) {
    case sql::TableKind::Edge:
        return QStringLiteral("It is a graph edge table, whose rows join node rows.");
    case sql::TableKind::External:
        return QStringLiteral("It is an external table, whose rows live outside the database.");
    case sql::TableKind::FileTable:
        return QStringLiteral("It is a FileTable, which holds files and folders.");
    default:
        break;
    }
    if (table.TemporalType() == u"HISTORY_TABLE")
        return QStringLiteral("It is a history table, which SQL Server fills itself.");
    return std::nullopt;
}

FillPlan FillPlanner::Plan(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate)
{
    return PlanWith(schema, options, referenceDate, KeySteps{&detail::PlanKeys, &detail::Order});
}

FillPlan FillPlanner::PlanWith(const sql::DatabaseSchema &schema, const FillOptions &options,
                               core::DateTime referenceDate, const KeySteps &steps)
{
    PlanningRun run(schema, referenceDate);
    run.Drafts.reserve(options.Tables().size());

    // 1-2. The asked-for tables, in key order ignoring case. Drafts are made in that order, so
    // draft indices follow full names ignoring case.
    for (const auto *entry : byKeyIgnoringCase(options.Tables().entries())) {
        const sql::TableInfo *table = run.Index.Find(entry->first);
        if (!table) {
            run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = entry->first, .Why = QStringLiteral("It is not in the database.")});
            continue;
        }
        if (entry->second.Rows() < 1)
            continue;
        if (std::optional<QString> why = WhyNot(*table)) {
            run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = table->FullName(), .Why = std::move(*why)});
            continue;
        }
        TableDraft working = draft(*table, entry->second, referenceDate, run.Problems);
        if (working.LeaveOut) {
            run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = table->FullName(), .Why = *working.LeaveOut});
            continue;
        }
        run.ByName.emplace(table->FullName(), int(run.Drafts.size()));
        run.Drafts.push_back(std::move(working));
        run.Alive.push_back(true);
    }

    // 3-4. Keys and the fill order.
    steps.planKeys(run);
    const std::vector<int> order = steps.order(run);

    // 5. Each table's key columns, unique sets and check constraints, in fill order.
    for (int i : order) {
        detail::FinishKeys(run.Drafts[i]);
        detail::PlanUniques(run.Drafts[i]);
        detail::PlanChecks(run.Drafts[i]);
        detail::PlanCodePages(run.Drafts[i], options.Locale());
    }

    // 6. Tables emptied first must not strand the rows of tables that are not filled.
    if (options.EmptyFirst())
        detail::FindEmptyProblems(run, run.Problems);

    std::vector<TableFill> tables;
    tables.reserve(order.size());
    for (int i : order)
        tables.push_back(std::move(run.Drafts[i]).ToFill());
    return FillPlan({.Tables = core::RecordList<TableFill>(std::move(tables)),
                     .LeftOut = core::RecordList<LeftOutTable>(std::move(run.LeftOut)),
                     .Problems = TextList(std::move(run.Problems))});
}

} // namespace vintrell::engine
