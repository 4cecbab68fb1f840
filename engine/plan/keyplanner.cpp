#include "engine/plan/keyplanner.h"

#include "core/textutil.h"
#include "engine/plan/generatorkeys.h"

#include <algorithm>
#include <set>

namespace vintrell::engine::detail {

namespace {

// Every column of the key is a column of the table and nullable. Read from the schema table,
// whose columns the draft's follow one for one, so that the key steps need no drafted columns.
template<class Names>
bool allNullable(const sql::TableInfo &table, const Names &columns)
{
    const auto &own = table.Columns();
    for (const QString &name : columns) {
        const auto found = std::find_if(own.begin(), own.end(), [&](const sql::ColumnInfo &column) {
            return core::EqualsOrdinalIgnoreCase(column.Name(), name);
        });
        if (found == own.end() || !found->Nullable())
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> PlanTableKeys(PlanningRun &run, int index)
{
    TableDraft &draft = run.Drafts[index];
    draft.Keys.clear();
    draft.EmptyParentKeys.clear();
    // The schema table the draft was made from: the key steps read nothing else of it.
    const sql::TableInfo &table = *run.Sources[index];

    std::vector<const sql::ForeignKeyInfo *> keys;
    keys.reserve(table.ForeignKeys().size());
    for (const sql::ForeignKeyInfo &key : table.ForeignKeys())
        keys.push_back(&key);
    draft.Keys.reserve(keys.size());
    std::stable_sort(keys.begin(), keys.end(), [](const auto *a, const auto *b) {
        return core::CompareOrdinal(a->Name(), b->Name()) < 0;
    });

    // Full names are unique, so the parent is this table exactly when it is its schema table.
    const sql::TableInfo *own = &table;
    for (const sql::ForeignKeyInfo *key : keys) {
        const sql::TableInfo *parent = run.ParentOf(*key);
        const bool self = parent && parent == own;
        const int parentDraft = parent ? run.DraftOf(*parent) : -1;
        const bool filled = self || (parentDraft >= 0 && run.Alive[parentDraft]);
        // A parent the catalog gives no size for counts as holding rows.
        const bool knownEmpty = !parent || (parent->Space() && parent->Space()->Rows() == 0);

        bool leftEmpty = false;
        if (!filled && knownEmpty) {
            if (!allNullable(table, key->Columns())) {
                const QString referenced = key->ReferencedFullName();
                return QStringLiteral("It needs rows in ") + referenced + QStringLiteral(", which is empty. Fill ")
                       + referenced + QStringLiteral(" too.");
            }
            leftEmpty = true;
            draft.EmptyParentKeys.push_back(key->Name());
        }
        draft.Keys.emplace_back(KeyFill::Fields{
            .Name = key->Name(),
            .Columns = key->Columns(),
            .Parent = parent ? run.Index.NameOf(*parent) : key->ReferencedFullName(),
            .ParentSchema = parent ? parent->Schema() : key->ReferencedSchema(),
            .ParentName = parent ? parent->Name() : key->ReferencedTable(),
            .ParentColumns = key->ReferencedColumns(),
            .IsSelf = self,
            .LeftEmpty = leftEmpty,
            .OnePerParent = false});
    }
    return std::nullopt;
}

void PlanKeys(PlanningRun &run)
{
    const int count = int(run.Drafts.size());
    // Which drafts have a key to each draft: only their plans can change when it is removed.
    std::vector<std::vector<int>> children(count);
    for (int i = 0; i < count; ++i) {
        for (const sql::ForeignKeyInfo &key : run.Sources[i]->ForeignKeys()) {
            const sql::TableInfo *parent = run.ParentOf(key);
            if (!parent || parent == run.Sources[i])
                continue;
            const int p = run.DraftOf(*parent);
            if (p >= 0 && (children[p].empty() || children[p].back() != i))
                children[p].push_back(i);
        }
    }
    // A pass visits drafts in name order, which is index order. A draft is replanned only when
    // a parent was removed since its last plan: one removed later in the pass is seen in the
    // same pass (as a full pass would), one removed before it in the next.
    std::set<int> pass;
    for (int i = 0; i < count; ++i) {
        if (run.Alive[i])
            pass.insert(i);
    }
    std::set<int> nextPass;
    while (!pass.empty()) {
        while (!pass.empty()) {
            const int i = *pass.begin();
            pass.erase(pass.begin());
            if (!run.Alive[i])
                continue;
            std::optional<QString> reason = PlanTableKeys(run, i);
            if (!reason)
                continue;
            run.LeaveOut(i, std::move(*reason));
            for (int child : children[i]) {
                if (run.Alive[child])
                    (child > i ? pass : nextPass).insert(child);
            }
        }
        std::swap(pass, nextPass);
    }
}

bool WaitsFor(const PlanningRun &run, const KeyFill &key, const std::vector<bool> &waiting)
{
    if (key.IsSelf() || key.LeftEmpty())
        return false;
    const int parent = run.DraftOf(key.Parent());
    return parent >= 0 && waiting[parent];
}

bool BreakLoopAt(PlanningRun &run, int index, const std::vector<bool> &waiting)
{
    TableDraft &draft = run.Drafts[index];
    bool broke = false;
    for (KeyFill &key : draft.Keys) {
        if (!WaitsFor(run, key, waiting) || !allNullable(*run.Sources[index], key.Columns()))
            continue;
        key = key.with([](KeyFill::Fields &f) { f.LeftEmpty = true; });
        draft.Notes.push_back(key.Name() + QStringLiteral(" is left empty, as ") + run.Index.NameOf(*run.Sources[index])
                              + QStringLiteral(" and ") + key.Parent() + QStringLiteral(" point to each other."));
        broke = true;
    }
    return broke;
}

void LeaveOutLoop(PlanningRun &run, const std::vector<int> &waiting)
{
    for (int i : waiting) {
        QStringList others;
        for (int j : waiting) {
            if (j != i)
                others << run.Index.NameOf(*run.Sources[j]);
        }
        run.LeaveOut(i, QStringLiteral("It and ") + others.join(QStringLiteral(", "))
                            + QStringLiteral(" point to each other through keys that can not be empty."));
    }
}

std::vector<int> Order(PlanningRun &run)
{
    const int count = int(run.Drafts.size());
    std::vector<bool> waiting(count, false);
    std::vector<int> names; // the waiting set's order: drafts are kept in name order
    for (int i = 0; i < count; ++i) {
        if (run.Alive[i]) {
            waiting[i] = true;
            names.push_back(i);
        }
    }
    // Per draft, the keys still waiting for a parent; per parent, the (child, key) pairs.
    std::vector<int> waitingKeys(count, 0);
    std::vector<std::vector<std::pair<int, int>>> children(count);
    for (int i : names) {
        const auto &keys = run.Drafts[i].Keys;
        for (int k = 0; k < int(keys.size()); ++k) {
            if (WaitsFor(run, keys[k], waiting)) {
                ++waitingKeys[i];
                children[run.DraftOf(keys[k].Parent())].emplace_back(i, k);
            }
        }
    }
    std::vector<int> level;
    for (int i : names) {
        if (waitingKeys[i] == 0)
            level.push_back(i);
    }

    std::vector<int> result;
    std::size_t remaining = names.size();
    std::size_t cursor = 0; // a draft passed here has no loop to break, now or later
    while (remaining > 0) {
        if (!level.empty()) {
            std::sort(level.begin(), level.end());
            for (int i : level)
                waiting[i] = false;
            std::vector<int> next;
            for (int i : level) {
                result.push_back(i);
                --remaining;
                for (const auto &[child, key] : children[i]) {
                    // A key left empty by a broken loop no longer counts.
                    if (waiting[child] && !run.Drafts[child].Keys[key].LeftEmpty() && --waitingKeys[child] == 0)
                        next.push_back(child);
                }
            }
            level = std::move(next);
            continue;
        }
        bool broke = false;
        while (cursor < names.size()) {
            const int i = names[cursor];
            if (waiting[i] && BreakLoopAt(run, i, waiting)) {
                int still = 0;
                for (const KeyFill &key : run.Drafts[i].Keys)
                    still += WaitsFor(run, key, waiting) ? 1 : 0;
                waitingKeys[i] = still;
                if (still == 0)
                    level.push_back(i);
                broke = true;
                break;
            }
            ++cursor;
        }
        if (!broke) {
            std::vector<int> stuck;
            for (int i : names) {
                if (waiting[i])
                    stuck.push_back(i);
            }
            LeaveOutLoop(run, stuck);
            break;
        }
    }
    return result;
}

void FinishKeys(TableDraft &draft)
{
    for (const KeyFill &key : draft.Keys) {
        const auto &columns = key.Columns();
        const auto &parentColumns = key.ParentColumns();
        const std::size_t pairs = std::min(columns.size(), parentColumns.size());
        for (std::size_t p = 0; p < pairs; ++p) {
            ColumnFill *fill = draft.Column(columns[p]);
            if (!fill || fill->Role() != ColumnRole::ForeignKey)
                continue;
            if (key.LeftEmpty()) {
                *fill = fill->with([&](ColumnFill::Fields &f) {
                    f.Role = ColumnRole::Empty;
                    f.Generator = GeneratorKeys::Empty.toString();
                    f.Rule = f.Rule.with([](ValueRule::Fields &r) { r.NullPercent = 100; });
                    f.Why = QStringLiteral("Left empty, from ") + key.Name();
                });
            } else {
                *fill = fill->with([&](ColumnFill::Fields &f) {
                    f.Why = QStringLiteral("From ") + key.Parent() + u'.' + parentColumns[p];
                });
            }
        }
    }
}

} // namespace vintrell::engine::detail
