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

// What the plans of one schema, reference date and language worked out per table, kept for the
// next plan and brought up to date by each.
struct PlanMemo
{
    struct Table
    {
        explicit Table(TableSettings settings) : Settings(std::move(settings)) { }

        // The settings the table was drafted with; the rest holds while they are the same.
        TableSettings Settings;
        // The problems drafting found in the settings, and why drafting left the table out.
        std::vector<QString> Problems;
        std::optional<QString> LeaveOut;
        // Set once a plan filled the table: its keys, empty-parent keys and notes as the key
        // steps left them, and the finished table they led to (which they alone decide, with the
        // settings).
        std::optional<TableFill> Fill;
        std::vector<KeyFill> Keys;
        std::vector<QString> EmptyParentKeys;
        std::vector<QString> Notes;
    };

    PlanMemo(const sql::DatabaseSchema &schema, core::DateTime referenceDate, QString locale)
        : Schema(schema)
        , Index(Schema)
        , ReferenceDate(referenceDate)
        , Locale(std::move(locale))
    {
    }

    // A copy of the schema, which shares its table list: the index and the keys below point
    // into it.
    sql::DatabaseSchema Schema;
    SchemaIndex Index;
    core::DateTime ReferenceDate;
    QString Locale;
    std::unordered_map<const sql::TableInfo *, Table> Tables;
};

} // namespace detail

namespace {

using detail::PlanMemo;

// The plan. With `memo`, a table whose settings are those of its entry there is not drafted
// again, and one whose keys also came out as they did there is taken finished from it; the
// entries are brought up to date, and `redone` names the tables finished afresh.
FillPlan planWith(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate,
                  const CodePageCheck &holds, const FillPlanner::KeySteps &steps, PlanMemo *memo,
                  std::vector<QString> *redone)
{
    PlanningRun run(schema, referenceDate, memo ? &memo->Index : nullptr);
    const std::size_t asked = options.Tables().size();
    run.Drafts.reserve(asked);
    detail::ColumnRules rules(referenceDate);
    // Per draft: its settings, whether its columns are drafted (a table whose settings are as
    // they were has only its keys planned until it must be finished afresh), its memo entry, and
    // whether that entry was made with the same settings.
    std::vector<const TableSettings *> settingsOf;
    std::vector<char> drafted;
    std::vector<PlanMemo::Table *> entries;
    std::vector<char> same;
    settingsOf.reserve(asked);
    drafted.reserve(asked);
    entries.reserve(asked);
    same.reserve(asked);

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
        PlanMemo::Table *kept = nullptr;
        bool unchanged = false;
        if (memo) {
            auto [found, added] = memo->Tables.try_emplace(table, settings);
            kept = &found->second;
            unchanged = !added && kept->Settings == settings;
            if (!added && !unchanged)
                *kept = PlanMemo::Table(settings);
        }

        std::optional<TableDraft> working;
        if (unchanged) {
            run.Problems.insert(run.Problems.end(), kept->Problems.begin(), kept->Problems.end());
            if (kept->LeaveOut) {
                run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = run.Index.NameOf(*table), .Why = *kept->LeaveOut});
                continue;
            }
            // The key steps read the schema table itself: the draft takes its copy only when
            // it must be finished afresh.
            working.emplace(sql::TableInfo(), settings.Rows());
        } else {
            std::vector<QString> problems;
            working.emplace(draft(*table, settings, rules, problems));
            run.Problems.insert(run.Problems.end(), problems.begin(), problems.end());
            if (kept) {
                kept->Problems = std::move(problems);
                kept->LeaveOut = working->LeaveOut;
            }
            if (working->LeaveOut) {
                run.LeftOut.emplace_back(LeftOutTable::Fields{.Table = table->FullName(), .Why = *working->LeaveOut});
                continue;
            }
        }
        run.Add(std::move(*working), *table);
        settingsOf.push_back(&settings);
        drafted.push_back(unchanged ? 0 : 1);
        entries.push_back(kept);
        same.push_back(unchanged ? 1 : 0);
    }

    // 3-4. Keys and the fill order.
    steps.planKeys(run);
    const std::vector<int> order = steps.order(run);

    // 5. Tables emptied first must not strand the rows of tables that are not filled. This reads
    // only which tables are filled, so it comes before the drafts are finished (and taken apart).
    if (options.EmptyFirst())
        detail::FindEmptyProblems(run, run.Problems);

    // 6. Each table's key columns, unique sets and check constraints, in fill order. A table
    // whose settings and keys are as they were in the memo comes out as it did there.
    std::vector<TableFill> tables;
    tables.reserve(order.size());
    for (int i : order) {
        TableDraft &working = run.Drafts[i];
        PlanMemo::Table *kept = entries[i];
        if (same[i] && kept->Fill && kept->Keys == working.Keys && kept->EmptyParentKeys == working.EmptyParentKeys
            && kept->Notes == working.Notes) {
            tables.push_back(*kept->Fill);
            continue;
        }
        if (!drafted[i]) {
            std::vector<QString> again; // found already, and kept with the entry
            working.Table = *run.Sources[i];
            working.Columns = draft(*run.Sources[i], *settingsOf[i], rules, again).Columns;
        }
        if (kept) {
            kept->Keys = working.Keys;
            kept->EmptyParentKeys = working.EmptyParentKeys;
            kept->Notes = working.Notes;
        }
        detail::FinishKeys(working);
        detail::PlanUniques(working);
        detail::PlanChecks(working);
        detail::PlanCodePages(working, options.Locale(), holds);
        tables.push_back(std::move(working).ToFill());
        if (kept)
            kept->Fill = tables.back();
        if (redone)
            redone->push_back(run.Index.NameOf(*run.Sources[i]));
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

FillPlan FillPlanner::Plan(const sql::DatabaseSchema &schema, const FillOptions &options, core::DateTime referenceDate,
                           const CodePageCheck &holds)
{
    return PlanWith(schema, options, referenceDate, holds, KeySteps{&detail::PlanKeys, &detail::Order});
}

FillPlan FillPlanner::PlanWith(const sql::DatabaseSchema &schema, const FillOptions &options,
                               core::DateTime referenceDate, const CodePageCheck &holds, const KeySteps &steps)
{
    return planWith(schema, options, referenceDate, holds, steps, nullptr, nullptr);
}

FillReplanner::FillReplanner(CodePageCheck holds) : m_holds(std::move(holds)) { }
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
    if (m_memo
        && (!(m_memo->Schema.Tables() == schema.Tables()) || m_memo->ReferenceDate != referenceDate
            || m_memo->Locale != options.Locale())) {
        m_memo.reset();
    }
    if (!m_memo)
        m_memo = std::make_unique<PlanMemo>(schema, referenceDate, options.Locale());
    m_redone.clear();
    try {
        return planWith(schema, options, referenceDate, m_holds, steps, m_memo.get(), &m_redone);
    } catch (...) {
        // Entries brought halfway up to date hold no longer: the next plan starts afresh.
        m_memo.reset();
        throw;
    }
}

void FillReplanner::Forget()
{
    m_memo.reset();
    m_redone.clear();
}

} // namespace vintrell::engine
