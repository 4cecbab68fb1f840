/*
 * Runs the fill editor: it reads a database's schema, shows its tables as rows, and keeps the
 * saved fill and the plan in step with the user's edits. `ReadAsync` stores the schema and
 * `ShowTables` builds the rows from it and from the saved options. Edits of tables, columns and
 * options meet in `Change`, which replaces the fill, saves it and calls `PlanAgain`; that hands
 * the new plan to the rows, the columns, the summary and the commands. Until a schema has been
 * read, edits are saved but not planned.
 */
#include "app/editor/fillviewmodel.h"

#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filllistmodels.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/filltexts.h"
#include "app/editor/detail/withpasswords_p.h"
#include "app/editor/previewviewmodel.h"
#include "app/fillstore.h"
#include "app/iplentorwindows.h"
#include "app/plentorservices.h"
#include "core/storefile.h"
#include "core/textutil.h"
#include "desktop/errortext.h"
#include "engine/plan/filloptionedits.h"
#include "engine/plan/fillplanner.h"
#include "engine/plentorexception.h"
#include "engine/plentorservice.h"
#include "sql/sqlpasswords.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <unordered_map>

namespace vintrell::app {

namespace {

using engine::FillOptionEdits;

// Maps a plan's tables by full name ignoring case, so that every row finds its table without a
// walk over the whole plan.
class PlanIndex
{
public:
    // The maps hold pointers into the plan, so an index must not outlive it or be used after the
    // plan is replaced. Without a plan both maps stay empty and lookups give null.
    explicit PlanIndex(const std::optional<engine::FillPlan> &plan)
    {
        if (!plan)
            return;
        for (const engine::TableFill &table : plan->Tables())
            m_tables.emplace(table.FullName(), &table);
        for (const engine::LeftOutTable &table : plan->LeftOut())
            m_leftOut.emplace(table.Table(), &table);
    }
    const engine::TableFill *Find(const QString &name) const { return lookUp(m_tables, name); }
    const engine::LeftOutTable *LeftOut(const QString &name) const { return lookUp(m_leftOut, name); }

private:
    template<class T>
    using Map = std::unordered_map<QString, const T *, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual>;
    template<class T>
    static const T *lookUp(const Map<T> &map, const QString &name)
    {
        const auto found = map.find(name);
        return found == map.end() ? nullptr : found->second;
    }
    // `emplace` keeps the first entry of a name, as the plan's own lookup finds the first.
    Map<engine::TableFill> m_tables;
    Map<engine::LeftOutTable> m_leftOut;
};

} // namespace

FillViewModel::FillViewModel(PlentorServices *services, SavedFill fill, QObject *parent)
    : QObject(parent), m_services(services), m_fill(std::move(fill)), m_filter(QStringLiteral("")),
      m_tableModel(new FillRowListModel(QByteArrayLiteral("table"), this)),
      m_shownTableModel(new FillTableFilterModel(this))
{
    m_shownTableModel->setSourceModel(m_tableModel);
    // The edit is applied to the options held at the time of the call, not to those passed in
    // here, so table and column changes made in between are kept.
    m_options = new FillOptionsViewModel(
        m_fill.Options(), [this](const FillOptionsViewModel::Edit &edit) { Change(edit(m_fill.Options())); }, this);
    FillRunsViewModel::Work work;
    work.Read = [this](core::CancellationToken token) { return ReadAsync(token); };
    work.Preview = [this](core::CancellationToken token) { return PreviewAsync(token); };
    work.SaveScript = [this](core::CancellationToken token) { return SaveScriptAsync(token); };
    work.Fill = [this](core::CancellationToken token) { return FillAsync(token); };
    work.OpenScript = [this] { return OpenScriptAsync(); };
    work.CanPreview = [this] { return CanPreview(); };
    work.CanWrite = [this] { return CanWrite(); };
    m_runs = new FillRunsViewModel(std::move(work), this);
    m_resetColumnsCommand = new desktop::Command([this] { ResetColumns(); }, [this] { return CanResetColumns(); }, this);
    // `CanResetColumns` depends on being busy, and the command does not learn of that by itself.
    connect(m_runs, &FillRunsViewModel::isBusyChanged, m_resetColumnsCommand, &desktop::Command::refresh);
}

FillViewModel::~FillViewModel() = default;

void FillViewModel::setFill(SavedFill fill)
{
    if (m_fill == fill)
        return;
    m_fill = std::move(fill);
    emit titleChanged();
    emit detailChanged();
}

QString FillViewModel::title() const
{
    return m_fill.Target().Database();
}

QString FillViewModel::detail() const
{
    return PlentorServices::Describe(m_fill.Target());
}

FillRowListModel *FillViewModel::tableModel() const
{
    return m_tableModel;
}

// The cast holds because `setTables` is where the source model gets its rows, and those are table
// rows. The order is that of the filter model.
QList<FillTableViewModel *> FillViewModel::shownTables() const
{
    QList<FillTableViewModel *> shown;
    const int count = m_shownTableModel->rowCount();
    shown.reserve(count);
    for (int i = 0; i < count; ++i)
        shown << static_cast<FillTableViewModel *>(m_shownTableModel->at(i));
    return shown;
}

FillTableFilterModel *FillViewModel::shownTableModel() const
{
    return m_shownTableModel;
}

void FillViewModel::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    ApplyFilter();
    emit filterChanged();
}

// The preview belongs to the table picked before, so it goes. The column rows are built before the
// signal, so that a listener finds them in place.
void FillViewModel::setSelectedTable(FillTableViewModel *table)
{
    if (m_selectedTable == table)
        return;
    m_selectedTable = table;
    setPreview(nullptr);
    ShowColumns(true);
    emit selectedTableChanged();
    emit showsPickHintChanged();
    RefreshCommands();
}

void FillViewModel::setSelectedTableObject(FillTableViewModel *table)
{
    // A view may still hand over a row of the last read that waits for its deletion; such a row is
    // ignored. Null passes and clears the pick.
    if (table && !m_tables.contains(table))
        return;
    setSelectedTable(table);
}

// Counts the shown rows: none ticked gives false, all ticked gives true, and a mix such as 2 of 5
// gives nothing. Zero is tested first, so an empty list counts as unticked although 0 equals its
// size.
std::optional<bool> FillViewModel::allTicked() const
{
    const QList<FillTableViewModel *> shown = shownTables();
    const qsizetype ticked
        = std::count_if(shown.begin(), shown.end(), [](const FillTableViewModel *row) { return row->isChecked(); });
    if (ticked == 0)
        return false;
    if (ticked == shown.size())
        return true;
    return std::nullopt;
}

void FillViewModel::setAllTicked(std::optional<bool> value)
{
    // From a mixed state any value ticks all shown rows. From a clear state, true ticks them, and
    // false or nothing clears them.
    const bool tick = !allTicked().has_value() || value == true;
    TickAll(tick);
}

QVariant FillViewModel::allTickedValue() const
{
    const std::optional<bool> state = allTicked();
    return state ? QVariant(*state) : QVariant();
}

void FillViewModel::setAllTickedValue(const QVariant &value)
{
    setAllTicked(value.isValid() && !value.isNull() ? std::optional<bool>(value.toBool()) : std::nullopt);
}

// Sets the rows quietly and gathers their changes in one set of options, so that a hundred rows
// cost one save and one plan instead of a hundred. Rows hidden by the filter keep their state.
void FillViewModel::TickAll(bool tick)
{
    engine::FillOptions options = m_fill.Options();
    const QList<FillTableViewModel *> shown = shownTables();
    for (FillTableViewModel *row : shown) {
        std::optional<qint32> rows;
        // A row that still holds a number keeps it; an empty one gets 1000, the same start value
        // as a single tick.
        if (tick)
            rows = row->rows() ? FillOptionEdits::Rows(*row->rows()) : 1000;
        row->SetQuietly(rows);
        options = FillOptionEdits::WithTable(options, row->name(), rows, false);
    }
    Change(options);
    emit allTickedChanged();
}

void FillViewModel::setDetailTab(int tab)
{
    if (m_detailTab == tab)
        return;
    m_detailTab = tab;
    emit detailTabChanged();
}

// Takes over the preview it is given: the one it replaces is deleted later, after the signal has
// told views to let go of it.
void FillViewModel::setPreview(PreviewViewModel *preview)
{
    if (m_preview == preview)
        return;
    PreviewViewModel *old = m_preview;
    m_preview = preview;
    emit previewChanged();
    if (old)
        old->deleteLater();
}

// Deletes every row of the old list, so the new list must not hold any of them, and
// `m_selectedTable` must not point to one when this is called. `ShowTables` clears the pick first
// for that reason.
void FillViewModel::setTables(QList<FillTableViewModel *> tables)
{
    const QList<FillTableViewModel *> old = std::exchange(m_tables, std::move(tables));
    m_tableModel->setItems(QList<QObject *>(m_tables.begin(), m_tables.end()));
    emit showsPickHintChanged();
    // A view may still hold a row of the last read until the change reaches it: delete later.
    for (FillTableViewModel *row : old)
        row->deleteLater();
}

void FillViewModel::setSummary(std::optional<QString> summary)
{
    if (m_summary == summary)
        return;
    m_summary = std::move(summary);
    emit summaryChanged();
}

void FillViewModel::setProblems(QStringList problems)
{
    if (m_problems == problems)
        return;
    m_problems = std::move(problems);
    emit problemsChanged();
    emit hasProblemsChanged();
}

// Rebuilds the table rows from the schema and the saved options, then moves the pick and plans.
// The pick is carried over by name, because the row objects are replaced.
void FillViewModel::ShowTables()
{
    if (!m_schema)
        return;
    const QString picked = m_selectedTable ? m_selectedTable->name() : QString();
    const bool hadPick = m_selectedTable;
    const engine::FillOptions &options = m_fill.Options();
    const auto savedRows = [&](const QString &name) -> std::optional<qint32> {
        const engine::TableSettings *saved = options.Tables().find(name);
        return saved ? std::optional<qint32>(saved->Rows()) : std::nullopt;
    };
    const auto onChanged = [this](FillTableViewModel *row) { OnTableChanged(row); };

    // Sorts pointers into `m_schema` instead of copying the tables, so the schema must stay
    // unchanged while they are in use.
    std::vector<const sql::TableInfo *> ordered;
    ordered.reserve(m_schema->Tables().size());
    for (const sql::TableInfo &table : m_schema->Tables())
        ordered.push_back(&table);
    // The sort is stable, so names that differ only in case keep the schema's order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const sql::TableInfo *a, const sql::TableInfo *b) {
        return core::CompareOrdinalIgnoreCase(a->FullName(), b->FullName()) < 0;
    });

    QList<FillTableViewModel *> rows;
    rows.reserve(qsizetype(ordered.size() + options.Tables().size()));
    std::unordered_map<QString, bool, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual> names;
    for (const sql::TableInfo *table : ordered) {
        const QString name = table->FullName();
        std::optional<qint64> rowsNow;
        if (table->Space())
            rowsNow = table->Space()->Rows();
        auto *row = new FillTableViewModel(onChanged, name, rowsNow, this);
        // Set quietly, because a report from here would save and plan while the list is half
        // built.
        row->SetQuietly(savedRows(name));
        rows << row;
        names.emplace(name, true);
    }
    // Saved tables the database no longer has, after all of its own: the plan says why it
    // leaves each out.
    for (const auto &[name, settings] : options.Tables()) {
        // The lookup ignores case, so a saved "dbo.orders" does not get a second row beside the
        // database's "dbo.Orders".
        if (names.contains(name))
            continue;
        auto *row = new FillTableViewModel(onChanged, name, std::nullopt, this);
        row->SetQuietly(settings.Rows());
        rows << row;
        names.emplace(name, true);
    }

    // The old plan belongs to the old rows. Without it, `CanPreview` and `CanWrite` say no until
    // the new plan is made.
    m_plan.reset();
    // The old rows go once the new ones are in place; the pick moves to a new row below.
    m_selectedTable = nullptr;
    setTables(std::move(rows));
    ApplyFilter();

    FillTableViewModel *pick = nullptr;
    if (hadPick) {
        for (FillTableViewModel *row : std::as_const(m_tables)) {
            if (core::EqualsOrdinalIgnoreCase(row->name(), picked)) {
                pick = row;
                break;
            }
        }
    }
    // Without an earlier pick, or when its table is gone, the first ticked row is picked, else the
    // first row; an empty list leaves no pick.
    if (!pick) {
        const auto ticked = std::find_if(m_tables.begin(), m_tables.end(),
                                         [](const FillTableViewModel *row) { return row->isChecked(); });
        pick = ticked != m_tables.end() ? *ticked : (m_tables.isEmpty() ? nullptr : m_tables.first());
    }
    // Set without the reaction of a pick: the plan below builds the column rows once.
    m_selectedTable = pick;
    emit selectedTableChanged();
    emit showsPickHintChanged();
    // Tables shown after a read are planned afresh, whatever the planner kept from before.
    m_planner.Forget();
    PlanAgain(true);
}

void FillViewModel::ApplyFilter()
{
    // The rows stay as they are: the proxy shows and hides them, and each row knows its state
    // by the proxy's own test.
    m_shownTableModel->setFilter(m_filter);
    for (FillTableViewModel *row : std::as_const(m_tables))
        row->setIsShown(m_shownTableModel->Shows(row->name()));
    // The overall tick counts shown rows, so a new filter can change it without any row being
    // ticked.
    emit allTickedChanged();
}

// Called by a row after the user's edit. An unticked row passes no rows, even when its box holds a
// number.
void FillViewModel::OnTableChanged(FillTableViewModel *table)
{
    std::optional<qint32> rows;
    if (table->isChecked() && table->rows())
        rows = FillOptionEdits::Rows(*table->rows());
    Change(FillOptionEdits::WithTable(m_fill.Options(), table->name(), rows, false));
    emit allTickedChanged();
}

void FillViewModel::OnColumnChanged(FillColumnViewModel *column)
{
    if (!m_selectedTable)
        return;
    // The column belongs to the picked table, since `ShowColumns` keeps column rows on that table
    // alone.
    Change(FillOptionEdits::WithColumn(m_fill.Options(), m_selectedTable->name(), column->name(), column->Settings()));
}

void FillViewModel::ResetColumns()
{
    if (!m_selectedTable || !m_selectedTable->rows())
        return;
    const qint32 rows = FillOptionEdits::Rows(*m_selectedTable->rows());
    Change(FillOptionEdits::WithTable(m_fill.Options(), m_selectedTable->name(), rows, true));
    // `Change` may keep column rows whose names still match and give them just the new plan.
    // Building them again makes them start from the settings as they are after the reset.
    ShowColumns(true);
}

// The single path for edits. The fill is replaced first because both `Save` and `PlanAgain` read
// it from `m_fill`. A failed save does not stop the planning.
void FillViewModel::Change(engine::FillOptions options)
{
    setFill(m_fill.WithOptions(std::move(options)));
    m_runs->setMessage(std::nullopt);
    Save();
    PlanAgain(false);
}

// A store failure is shown and not passed on, so the edit stays in `m_fill` and goes out with the
// next save that works. Other exceptions are not caught here.
void FillViewModel::Save()
{
    try {
        m_services->Store()->Save(m_fill);
    } catch (const core::StoreFileError &failure) {
        m_runs->ShowSaveFailure(FillTexts::SaveFailed(desktop::ErrorText::Short(failure)));
        return;
    }
    // A save that works takes back the failure of an earlier one, and nothing else.
    m_runs->ClearSaveFailure();
}

// Plans the current options against the schema and brings what depends on the plan up to date.
// Pass true for `rebuildColumns` when column rows must be made anew; false lets `ShowColumns` keep
// rows that still match.
void FillViewModel::PlanAgain(bool rebuildColumns)
{
    if (!m_schema)
        return;
    const core::DateTime reference = core::DateTime::Today();
    try {
        // The result is not used. The call stands inside the try, so that a `PlentorException`
        // from it shows as a problem before any planning starts.
        engine::PlentorService::Locale(m_fill.Options());
        m_plan = m_planner.Plan(*m_schema, m_fill.Options(), reference);
        setProblems(QStringList(m_plan->Problems().begin(), m_plan->Problems().end()));
    } catch (const engine::PlentorException &failure) {
        // A failure also drops the earlier plan, so that nothing can be previewed or written from
        // settings that no longer hold.
        m_plan.reset();
        setProblems({failure.message()});
    }
    // Built after the plan is settled, as it points into it. When planning failed, the rows get
    // null for both lookups, which clears their old notes and reasons.
    const PlanIndex index(m_plan);
    for (FillTableViewModel *row : std::as_const(m_tables))
        row->ApplyPlan(index.Find(row->name()), index.LeftOut(row->name()));
    setSummary(m_plan ? std::optional<QString>(FillTexts::PlanText(*m_plan)) : std::nullopt);
    // An older preview no longer matches the settings.
    setPreview(nullptr);
    ShowColumns(rebuildColumns);
    emit allTickedChanged();
    // Comes after the plan and the columns are set, because the commands ask for that state. The
    // `planned` signal goes last, so listeners see the finished result.
    RefreshCommands();
    emit planned();
}

// Keeps column rows on the picked table alone and clears them elsewhere. The picked table has them
// while it is ticked and the plan fills it; a table that was left out shows none.
void FillViewModel::ShowColumns(bool rebuild)
{
    for (FillTableViewModel *row : std::as_const(m_tables)) {
        if (row != m_selectedTable && row->hasColumns())
            row->setColumns({});
    }
    if (!m_selectedTable)
        return;
    FillTableViewModel *picked = m_selectedTable;
    const engine::TableFill *planned = picked->isChecked() && m_plan ? m_plan->Find(picked->name()) : nullptr;
    if (!planned) {
        picked->setColumns({});
        return;
    }
    const auto &columns = planned->Columns();
    const QList<FillColumnViewModel *> &shown = picked->columns();
    // The rows match when count, order and names agree, ignoring case: "Id, Name" fits "id, name"
    // but not "Name, Id". Matching rows are updated in place, so the row the user is editing is
    // not replaced under the edit.
    const bool match = !rebuild && shown.size() == qsizetype(columns.size())
                       && std::equal(columns.begin(), columns.end(), shown.begin(),
                                     [](const engine::ColumnFill &fill, const FillColumnViewModel *row) {
                                         return core::EqualsOrdinalIgnoreCase(fill.Name(), row->name());
                                     });
    if (match) {
        for (qsizetype i = 0; i < shown.size(); ++i)
            shown[i]->Apply(columns[size_t(i)]);
        return;
    }
    const engine::TableSettings *saved = m_fill.Options().Tables().find(picked->name());
    QList<FillColumnViewModel *> rows;
    for (const engine::ColumnFill &column : columns) {
        // A column without saved settings gets nothing, which tells its row apart from one whose
        // settings were saved.
        const engine::ColumnSettings *settings = saved ? saved->Columns().find(column.Name()) : nullptr;
        rows << new FillColumnViewModel(
            column, settings ? std::optional<engine::ColumnSettings>(*settings) : std::nullopt,
            [this](FillColumnViewModel *row) { OnColumnChanged(row); },
            [this](FillColumnViewModel *row) { return BrowseAsync(row); }, picked);
    }
    picked->setColumns(std::move(rows));
}

QCoro::Task<> FillViewModel::BrowseAsync(FillColumnViewModel *column)
{
    if (!m_selectedTable)
        co_return;
    // While the file picker is open, the editor can go away or a new plan can replace the column
    // row. Both are watched and checked after the wait, and the title is made before it. No path
    // means that no file was picked.
    QPointer<FillViewModel> self(this);
    QPointer<FillColumnViewModel> row(column);
    const QString title = FillTexts::CsvTitle(m_selectedTable->name(), column->name());
    QCoro::Task<std::optional<QString>> picking = m_services->Windows()->PickCsvAsync(title);
    const std::optional<QString> path = co_await picking;
    if (self && row && path)
        row->UseFile(*path);
}

// Needs a picked table that the plan fills; a table that is unticked or left out is not found
// there.
bool FillViewModel::CanPreview() const
{
    return m_selectedTable && m_plan && m_plan->Find(m_selectedTable->name());
}

bool FillViewModel::CanWrite() const
{
    return m_plan && m_plan->CanFill();
}

// Looks at the saved options and not at the column rows, so it is true just when there are column
// settings to drop.
bool FillViewModel::CanResetColumns() const
{
    if (isBusy() || !m_selectedTable)
        return false;
    const engine::TableSettings *saved = m_fill.Options().Tables().find(m_selectedTable->name());
    return saved && !saved->Columns().empty();
}

// Call this after the plan, the pick or the options change; the commands' conditions are read anew
// then.
void FillViewModel::RefreshCommands()
{
    m_runs->Refresh();
    m_resetColumnsCommand->refresh();
}

// Reads the schema in a run of its own and shows the outcome if no newer read has started. The
// editor may be destroyed at any wait, so members are used afterwards only once `self` has been
// checked.
QCoro::Task<> FillViewModel::ReadAsync(core::CancellationToken token)
{
    QPointer<FillViewModel> self(this);
    // Copied to locals because the work below may go on after the editor is gone.
    PlentorServices *services = m_services;
    const sql::SqlTarget target = m_fill.Target();
    const quint64 run = m_runs->Begin();
    // Marks this read as the newest. If runs 4 and 5 are both reads and 4 ends last, it finds 5
    // here and leaves the result of 5 alone.
    const quint64 read = m_newestRead = run;
    m_runs->setError(std::nullopt);

    // Kept in a local because a coroutine lambda's captures live in the lambda object, not in the
    // coroutine's frame, so the object must last until the read ends. Each call makes its own
    // service.
    const std::function<QCoro::Task<sql::DatabaseSchema>()> work
        = [services, target, token, self, run]() -> QCoro::Task<sql::DatabaseSchema> {
        QCoro::Task<std::unique_ptr<engine::PlentorService>> making = services->CreateFillerAsync(target, token);
        const std::unique_ptr<engine::PlentorService> filler = co_await making;
        // Stops here when the user cancelled while the service was being made, before the read
        // starts.
        token.throwIfCancellationRequested();
        if (self)
            self->m_runs->ShowStep(run, FillTexts::Reading(target.Database()));
        QCoro::Task<sql::DatabaseSchema> reading = filler->Sql()->ReadSchemaAsync(target, token);
        sql::DatabaseSchema read = co_await reading;
        co_return read;
    };
    // The outcome is kept in locals and shown later, since the editor must first be found alive.
    // Cancelling has its own catch ahead of the general one, or it would show as an error.
    std::optional<sql::DatabaseSchema> schema;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        QCoro::Task<std::optional<sql::DatabaseSchema>> reading
            = WithPasswordsAsync<sql::DatabaseSchema>(services, target, work);
        schema = co_await reading;
    } catch (const core::OperationCancelled &) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The frame drops editors while they read.
    if (!self)
        co_return;
    // A read that a newer read overtook shows nothing of its own: the newer one reports.
    if (read == m_newestRead) {
        // An empty schema without an exception means that no password was given. The schema and
        // the rows are replaced on success alone, so a read that fails or is cancelled leaves the
        // earlier tables in place.
        if (cancelled) {
            m_runs->setMessage(FillTexts::ReadCancelled());
        } else if (failure) {
            m_runs->setError(desktop::ErrorText::Short(failure));
        } else if (!schema) {
            m_runs->setError(FillTexts::ReadWithoutPassword());
        } else {
            m_schema = std::move(schema);
            ShowTables();
        }
    }
    // Ends the run for an overtaken read too, so that every `Begin` whose editor still lives gets
    // its `End`.
    m_runs->End(run);
}

} // namespace vintrell::app
