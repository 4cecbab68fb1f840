#include "engine/plan/fillplanner.h"

#include "core/textutil.h"
#include "engine/plan/codepageplanner.h"
#include "engine/plan/columnplanner.h"
#include "engine/plan/constraintplanner.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plan/keyplanner.h"
#include "engine/plan/tabledraft.h"

#include <algorithm>
#include <unordered_map>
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
TableDraft draft(const sql::TableInfo &table, const TableSettings &settings, detail::ColumnRules &rules,
                 std::vector<QString> &problems)
{
    TableDraft made(table, settings.Rows());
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
        detail::PlannedColumn planned = detail::PlanColumn(table, column, inForeignKey(column.Name()), rules);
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

namespace detail {

// What one plan worked out per table, for the next plan of the same schema, reference date and
// language. Entries are taken (moved) by the next plan.
struct PlanMemo
{
    struct Table
    {
        // The settings the table was drafted with; the entry holds while they are the same.
        TableSettings Settings;
        // The problems drafting found in the settings, and why drafting left the table out.
        std::vector<QString> Problems;
        std::optional<QString> LeaveOut;
        // Set when the plan filled the table: its keys, empty-parent keys and notes as the key
        // steps left them, and the finished table they led to.
        std::optional<TableFill> Fill;
        std::vector<KeyFill> Keys;
        std::vector<QString> EmptyParentKeys;
        std::vector<QString> Notes;
    };

    sql::DatabaseSchema Schema;
    core::DateTime ReferenceDate;
    QString Locale;
    std::unordered_map<const sql::TableInfo *, Table> Tables;
};

} // namespace detail

namespace {

using detail::PlanMemo;

// The plan. With `previous`, a table whose settings are those of its entry there is not drafted
// again, and one whose keys also came out as they did there is taken finished from it; with
// `next`, what this plan works out per table is kept there, and `redone` names the tables
// finished afresh.
FillPlan planWith(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate,
                  const FillPlanner::KeySteps &steps, PlanMemo *previous, PlanMemo *next,
                  std::vector<QString> *redone)
{
    PlanningRun run(schema, referenceDate);
    run.Drafts.reserve(options.Tables().size());
    detail::ColumnRules rules(referenceDate);
    // Per draft: its settings, whether its columns are drafted (a table taken
    // from `previous` has only its keys planned until it must be finished afresh), and its entry
    // in `previous` while that still holds.
    std::vector<const TableSettings *> settingsOf;
    std::vector<char> drafted;
    std::vector<PlanMemo::Table *> kept;
    settingsOf.reserve(options.Tables().size());
    drafted.reserve(options.Tables().size());
    kept.reserve(options.Tables().size());

    // 1-2. The asked-for tables, in key order ignoring case. Drafts are made in that order, so
    // draft indices follow full names ignoring case.
    for (const auto *entry : byKeyIgnoringCase(options.Tables().entries())) {
        const sql::TableInfo *table = run.Index.Find(entry->first);
        if (!table) {
            run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = entry->first, .Why = QStringLiteral("It is not in the database.")});
            continue;
        }
        const TableSettings &settings = entry->second;
        if (settings.Rows() < 1)
            continue;
        if (std::optional<QString> why = FillPlanner::WhyNot(*table)) {
            run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = table->FullName(), .Why = std::move(*why)});
            continue;
        }
        PlanMemo::Table *before = nullptr;
        if (previous) {
            auto found = previous->Tables.find(table);
            if (found != previous->Tables.end() && found->second.Settings == settings)
                before = &found->second;
        }
        PlanMemo::Table *after = nullptr;
        if (next) {
            after = &next->Tables[table];
            after->Settings = settings;
        }

        std::optional<TableDraft> working;
        if (before) {
            run.Problems.insert(run.Problems.end(), before->Problems.begin(), before->Problems.end());
            if (after) {
                after->Problems = std::move(before->Problems);
                after->LeaveOut = before->LeaveOut;
            }
            if (before->LeaveOut) {
                run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = table->FullName(), .Why = *before->LeaveOut});
                continue;
            }
            working.emplace(*table, settings.Rows());
        } else {
            std::vector<QString> problems;
            working.emplace(draft(*table, settings, rules, problems));
            run.Problems.insert(run.Problems.end(), problems.begin(), problems.end());
            if (after) {
                after->Problems = std::move(problems);
                after->LeaveOut = working->LeaveOut;
            }
            if (working->LeaveOut) {
                run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = table->FullName(), .Why = *working->LeaveOut});
                continue;
            }
        }
        run.Add(std::move(*working), *table);
        settingsOf.push_back(&settings);
        drafted.push_back(before ? 0 : 1);
        kept.push_back(before);
    }

    // 3-4. Keys and the fill order.
    steps.planKeys(run);
    const std::vector<int> order = steps.order(run);

    // 5. Tables emptied first must not strand the rows of tables that are not filled. This reads
    // only which tables are filled, so it comes before the drafts are finished (and taken apart).
    if (options.EmptyFirst())
        detail::FindEmptyProblems(run, run.Problems);

    // 6. Each table's key columns, unique sets and check constraints, in fill order. A table
    // whose settings and keys are as they were in `previous` comes out as it did there.
    std::vector<TableFill> tables;
    tables.reserve(order.size());
    for (int i : order) {
        TableDraft &working = run.Drafts[i];
        PlanMemo::Table *before = kept[i];
        PlanMemo::Table *after = next ? &next->Tables.find(run.Sources[i])->second : nullptr;
        if (before && before->Fill && before->Keys == working.Keys && before->EmptyParentKeys == working.EmptyParentKeys
            && before->Notes == working.Notes) {
            tables.push_back(*before->Fill);
            if (after) {
                after->Fill = std::move(before->Fill);
                after->Keys = std::move(before->Keys);
                after->EmptyParentKeys = std::move(before->EmptyParentKeys);
                after->Notes = std::move(before->Notes);
            }
            continue;
        }
        if (!drafted[i]) {
            std::vector<QString> again; // found already, and kept with the entry
            working.Columns = draft(*run.Sources[i], *settingsOf[i], rules, again).Columns;
        }
        if (after) {
            after->Keys = working.Keys;
            after->EmptyParentKeys = working.EmptyParentKeys;
            after->Notes = working.Notes;
        }
        detail::FinishKeys(working);
        detail::PlanUniques(working);
        detail::PlanChecks(working);
        detail::PlanCodePages(working, options.Locale());
        tables.push_back(std::move(working).ToFill());
        if (after)
            after->Fill = tables.back();
        if (redone)
            redone->push_back(tables.back().FullName());
    }

    return FillPlan({.Tables = core::RecordList<TableFill>(std::move(tables)),
                     .LeftOut = core::RecordList<LeftOutTable>(std::move(run.LeftOut)),
                     .Problems = TextList(std::move(run.Problems))});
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
    return planWith(schema, options, referenceDate, steps, nullptr, nullptr, nullptr);
}

FillReplanner::FillReplanner() = default;
FillReplanner::~FillReplanner() = default;

FillPlan FillReplanner::Plan(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate)
{
    return PlanWith(schema, options, referenceDate, FillPlanner::KeySteps{&detail::PlanKeys, &detail::Order});
}

FillPlan FillReplanner::PlanWith(const sql::DatabaseSchema &schema, const FillOptions &options,
                                 core::DateTime referenceDate, const FillPlanner::KeySteps &steps)
{
    // What was kept holds for the same schema (its table list is one shared object), reference
    // date and language only.
    std::unique_ptr<PlanMemo> previous = std::move(m_memo);
    if (previous
        && (!(previous->Schema.Tables() == schema.Tables()) || previous->ReferenceDate != referenceDate
            || previous->Locale != options.Locale())) {
        previous.reset();
    }
    auto next = std::make_unique<PlanMemo>(PlanMemo{.Schema = schema, .ReferenceDate = referenceDate, .Locale = options.Locale(), .Tables = {}});
    m_redone.clear();
    // On a throw the kept work is gone with `previous`, and the next plan starts afresh.
    FillPlan plan = planWith(schema, options, referenceDate, steps, previous.get(), next.get(), &m_redone);
    m_memo = std::move(next);
    return plan;
}

void FillReplanner::Forget()
{
    m_memo.reset();
    m_redone.clear();
}

} // namespace vintrell::engine
