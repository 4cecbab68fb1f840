// The six actions over the fill editor on show: one row each in `Actions`, with its handler.

#include "app/assistant/plentoractions.h"

#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "assistant/schemaobjects.h"
#include "core/textutil.h"
#include "engine/plan/generatorkeys.h"

namespace vintrell::app {

namespace {

// The answer when the editor went away during an await. It tells nothing of how the preview or
// fill itself ended, since the outcome is read from the editor.
const QString Closed = QStringLiteral("The fill was closed before the action ended.");

QString databaseOf(const FillViewModel &editor)
{
    return editor.fill().Target().Database();
}

bool containsIgnoringCase(const QString &text, const QString &part)
{
    return core::ToUpperInvariant(text).contains(core::ToUpperInvariant(part));
}

// The editor was dropped, or another one is on show, while an action awaited its command.
bool gone(const QPointer<FillViewModel> &editor, const PlentorActions::EditorSource &current)
{
    // The QPointer turns null when the editor is deleted. Without a source that is the whole test;
    // with one, the editor on show must also still be the same object, or the answer would
    // describe a fill that is no longer on show.
    return !editor || (current && current() != editor);
}

// Builds the list from the same TableLine the context uses, but without its limit of 150 tables:
// here only the length of the answer is bounded. The filter matches anywhere in the
// schema-qualified name, so "cust" finds dbo.Customer.
QCoro::Task<QString> listTables(QPointer<FillViewModel> shown, PlentorActions::EditorSource, PlentorActions::Json arguments)
{
    const FillViewModel &editor = *shown;
    const QString filter = PlentorActions::Text(arguments, "filter").value_or(QString());
    QStringList lines;
    for (FillTableViewModel *row : editor.tables()) {
        if (filter.isEmpty() || containsIgnoringCase(row->name(), filter))
            lines.append(PlentorActions::TableLine(*row));
    }
    // Tested before the plan line is added, while the list still holds nothing but table rows. An
    // empty result is worded by its cause: no tables at all, or none that match.
    if (lines.isEmpty()) {
        co_return filter.isEmpty() ? databaseOf(editor) + QStringLiteral(" has no tables.")
                                   : QStringLiteral("No table's name holds ") + filter + QStringLiteral(".");
    }
    // The plan line goes first so that Cut, which drops the end of the text, takes table lines and
    // not the summary.
    lines.prepend(QStringLiteral("Plan: ") + editor.summary().value_or(QStringLiteral("not planned yet")));
    co_return PlentorActions::Cut(lines.join(QLatin1Char('\n')), PlentorActions::AnswerLimit);
}

// Joins the table's line, its schema text and its column lines, in that order, so a cut falls on
// the last of them first. The schema can be dereferenced here because RunAsync has already turned
// away an editor without one.
QCoro::Task<QString> showTable(QPointer<FillViewModel> shown, PlentorActions::EditorSource, PlentorActions::Json arguments)
{
    FillViewModel &editor = *shown;
    const QString name = PlentorActions::Text(arguments, "name").value_or(QString());
    FillTableViewModel *row = PlentorActions::Find(editor, name);
    if (row == nullptr)
        co_return PlentorActions::NotFound(editor, name);
    QString schemaText;
    // The schema object is looked up by the row's own name, not by what the model typed, which may
    // lack the schema or carry brackets.
    if (const std::optional<QString> found = assistant::SchemaObjects::Find(*editor.Schema(), row->name()))
        schemaText = assistant::SchemaObjects::Describe(*editor.Schema(), *found, PlentorActions::SchemaLimit)
                     + QLatin1Char('\n');
    // Column rows exist only for the picked table.
    if (row->isChecked() && !row->hasColumns() && editor.selectedTable() != row)
        editor.setSelectedTable(row);
    co_return PlentorActions::Cut(PlentorActions::TableLine(*row) + QLatin1Char('\n') + schemaText
                                      + PlentorActions::ColumnLines(*row),
                                  PlentorActions::AnswerLimit);
}

// The saved settings of the table hold columns the user set up (queries, files, lists...).
bool hasColumnSettings(const FillViewModel &editor, const QString &table)
{
    // A null result means nothing was saved for the table. Settings without columns, such as a
    // bare row count, do not count as the user's work on columns.
    const engine::TableSettings *saved = editor.fill().Options().Tables().find(table);
    return saved != nullptr && !saved->Columns().empty();
}

// Changes one table through the row's setters and answers with the plan as it stands afterwards.
// The name is resolved first, so an unknown table is reported even when the rows are unusable too.
QCoro::Task<QString> setRows(QPointer<FillViewModel> shown, PlentorActions::EditorSource, PlentorActions::Json arguments)
{
    FillViewModel &editor = *shown;
    const QString table = PlentorActions::Text(arguments, "table").value_or(QString());
    const std::optional<qint32> rows = PlentorActions::Number(arguments, "rows");
    FillTableViewModel *row = PlentorActions::Find(editor, table);
    if (row == nullptr)
        co_return PlentorActions::NotFound(editor, table);
    // Absent rows are kept apart from 0, because 0 clears the table. A missing value, 2.5, or a
    // number beyond 32 bits all arrive as none and change nothing, and so does a negative one.
    if (!rows || *rows < 0)
        co_return QStringLiteral("Not changed: give the rows to add, or 0 to clear the table.");
    const QString name = row->name();
    if (*rows == 0) {
        // Clearing the tick drops the table's saved settings, and with them column settings the
        // user made by hand; that is left to the user.
        if (hasColumnSettings(editor, name))
            co_return QStringLiteral("Not changed: ") + name
                      + QStringLiteral(" has column settings the user chose, which clearing it would remove. Ask the "
                                       "user to clear it in the list.");
        // Reached only when there are no column settings to lose. The summary below is read after
        // the tick is cleared, so it describes the new plan.
        row->setIsChecked(false);
        co_return QStringLiteral("Cleared ") + name + QStringLiteral(", so the fill adds nothing to it. Plan: ")
                  + editor.summary().value_or(QString());
    }
    // Both setters run before the summary, the reason for being left out and the problems are
    // read; read any earlier, those would describe the plan before the change.
    row->setIsChecked(true);
    row->setRows(core::Decimal(*rows));
    QString answer = QStringLiteral("Ticked ") + name + QStringLiteral(" with ")
                     + PlentorActions::Count(*rows, QStringLiteral("row"), QStringLiteral("rows"))
                     + QStringLiteral(" to add. Plan: ") + editor.summary().value_or(QString());
    // Being ticked does not mean being filled: the table can still be left out, or the whole fill
    // stopped, and the model has to hear that along with the success.
    if (row->leftOutWhy())
        answer += QStringLiteral(" Left out: ") + *row->leftOutWhy();
    if (!editor.problems().isEmpty())
        answer += QStringLiteral(" Stops the fill: ") + editor.problems().join(QLatin1Char(' '));
    co_return answer;
}

bool canRunNow(const desktop::AsyncCommand &command)
{
    // A command that is already running is refused as well, so an action does not start a second
    // run on top of one the user began.
    return command.canRun() && !command.running();
}

// Preview values a column takes from the database or a file can be real data, which the
// assistant promises never to send: the columns of the previewed table that are foreign keys
// or filled by the "sql" or "csv" generator, chosen or planned.
QSet<QString> withheldColumns(const FillViewModel &editor, const QString &table)
{
    // Names are stored in upper case, and previewAnswer looks them up in upper case, so a
    // difference in case between plan, settings and preview does not let a column through.
    QSet<QString> withheld;
    const auto isSource = [](const QString &key) {
        return core::EqualsOrdinalIgnoreCase(key, engine::GeneratorKeys::Sql)
               || core::EqualsOrdinalIgnoreCase(key, engine::GeneratorKeys::Csv);
    };
    // The plan shows what each column really gets, including generators the user never chose, and
    // it is the only one of the two sources that knows foreign keys.
    if (editor.Plan()) {
        if (const engine::TableFill *planned = editor.Plan()->Find(table)) {
            for (const engine::ColumnFill &column : planned->Columns()) {
                if (column.Role() == engine::ColumnRole::ForeignKey || isSource(column.Generator()))
                    withheld.insert(core::ToUpperInvariant(column.Name()));
            }
        }
    }
    // The saved settings are read as well, since a chosen generator may not be in the plan, for
    // instance when the table is not planned. A column named by either source is withheld.
    if (const engine::TableSettings *saved = editor.fill().Options().Tables().find(table)) {
        for (const auto &[name, settings] : saved->Columns()) {
            if (settings.Generator() && isSource(*settings.Generator()))
                withheld.insert(core::ToUpperInvariant(name));
        }
    }
    return withheld;
}

// Lays the preview out as text: its heading, the column names, up to ten rows, the notes. Cells of
// withheld columns are replaced one by one, so the columns still line up with their names.
QString previewAnswer(const FillViewModel &editor, const PreviewViewModel &preview, const QString &table)
{
    static const QString NotSent = QStringLiteral("(not sent)");
    const QSet<QString> withheld = withheldColumns(editor, table);
    QStringList lines{preview.text()};
    QStringList names;
    // One flag per preview column, in the same order as the names, so a cell's flag is found by
    // its position in the row.
    std::vector<bool> hidden;
    for (const PreviewColumnViewModel &column : preview.columns()) {
        names.append(column.Name);
        hidden.push_back(withheld.contains(core::ToUpperInvariant(column.Name)));
    }
    lines.append(names.join(QStringLiteral(" | ")));
    bool anyHidden = false;
    const qsizetype shown = std::min<qsizetype>(preview.rows().size(), PlentorActions::PreviewRowLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        QStringList cells;
        const auto &row = preview.rows()[i].Cells;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const bool hide = c < hidden.size() && hidden[c];
            // Set only when a cell was really replaced. A preview without rows therefore ends
            // without the note on withheld values, even if some of its columns are on the list.
            anyHidden = anyHidden || hide;
            cells.append(hide ? NotSent : row[c].Text);
        }
        lines.append(cells.join(QStringLiteral(" | ")));
    }
    // With 25 preview rows, 10 are shown and this line counts the other 15.
    if (preview.rows().size() > PlentorActions::PreviewRowLimit)
        lines.append(QStringLiteral("(%1 more rows are on the Preview tab)").arg(preview.rows().size() - PlentorActions::PreviewRowLimit));
    lines.append(preview.notes());
    if (anyHidden)
        lines.append(QStringLiteral("(not sent: values the fill reads from the database or a file)"));
    return PlentorActions::Cut(lines.join(QLatin1Char('\n')), PlentorActions::AnswerLimit);
}

QCoro::Task<QString> previewTable(QPointer<FillViewModel> editor, PlentorActions::EditorSource current, PlentorActions::Json arguments)
{
    const QString name = PlentorActions::Text(arguments, "name").value_or(QString());
    FillTableViewModel *row = PlentorActions::Find(*editor, name);
    if (row == nullptr)
        co_return PlentorActions::NotFound(*editor, name);
    // The name is copied before the await. After it the list may have been rebuilt, so the code
    // below uses this copy and no longer touches `row`.
    const QString table = row->name();
    // The preview command is given no table, so the table has to be picked before the command is
    // asked whether it can run and before it is started.
    editor->setSelectedTable(row);
    // The command does not say why it cannot run, so the likely causes are tried in turn: not
    // ticked first, as the model can mend that itself, then not in the plan or busy.
    if (!canRunNow(*editor->previewCommand())) {
        if (!row->isChecked())
            co_return QStringLiteral("Not previewed: ") + table + QStringLiteral(" is not ticked. Use set_rows to tick it first.");
        QString answer = QStringLiteral("Not previewed: ") + table + QStringLiteral(" is not in the plan");
        if (row->leftOutWhy())
            answer += QStringLiteral(": ") + *row->leftOutWhy();
        co_return answer + QStringLiteral(", or the fill is busy.");
    }
    co_await editor->previewCommand()->executeAsync();
    // This must come before any other use of `editor`, which can be null once the await returns.
    if (gone(editor, current))
        co_return Closed;
    if (editor->error())
        co_return QStringLiteral("Not previewed: ") + *editor->error();
    // The command ended without an error and without a preview, which is what remains when the
    // password was not given.
    if (editor->preview() == nullptr)
        co_return QStringLiteral("Not previewed: no password was given.");
    co_return previewAnswer(*editor, *editor->preview(), table);
}

// Starts the same fill command the user has and waits for it to end, then turns its outcome into
// one answer. It takes no arguments: what is filled is settled by the ticks already made.
QCoro::Task<QString> fillDatabase(QPointer<FillViewModel> editor, PlentorActions::EditorSource current, PlentorActions::Json)
{
    if (!canRunNow(*editor->fillCommand())) {
        // The reasons are tried from the most telling to the least. Problems come first because
        // they name what to mend, then a plan without tables; being busy is only what is left when
        // neither applies.
        if (!editor->problems().isEmpty())
            co_return QStringLiteral("Not filled: ") + editor->problems().join(QLatin1Char(' '));
        if (!editor->Plan() || editor->Plan()->Tables().empty())
            co_return QStringLiteral("Not filled: no table is ticked. Use set_rows to tick the tables first.");
        co_return QStringLiteral("Not filled: the fill is busy.");
    }
    co_await editor->fillCommand()->executeAsync();
    // As in previewTable, the editor has to be tested before LastFill is read from it.
    if (gone(editor, current))
        co_return Closed;
    // The fill's own outcome, not the error line: a read after a successful fill may have set
    // that, and an older run's error must not show.
    const FillOutcome outcome = editor->LastFill();
    switch (outcome.Outcome) {
    case FillOutcome::Kind::Filled: {
        QString answer = outcome.Text;
        // The rows are in the database even though the later read failed, so the failure is added
        // to the success and does not replace it.
        if (outcome.ReadAfterFailed)
            answer += QStringLiteral(" The read after the fill failed: ") + editor->error().value_or(QString());
        co_return answer;
    }
    case FillOutcome::Kind::NoPassword:
        co_return QStringLiteral("Not filled: no password was given.");
    case FillOutcome::Kind::Failed:
        co_return QStringLiteral("Not filled: ") + outcome.Text;
    case FillOutcome::Kind::Cancelled:
        // The outcome's own text wins, then the editor's message, and the fixed sentence is used
        // only when both are missing.
        co_return outcome.Text.isEmpty() ? editor->message().value_or(QStringLiteral("Cancelled. Nothing was changed."))
                                         : outcome.Text;
    // Neither of these ran a fill, so they leave the switch for the closing answer below it.
    case FillOutcome::Kind::NotAccepted:
    case FillOutcome::Kind::None:
        break;
    }
    co_return QStringLiteral("The Fill window was closed without filling.");
}

QCoro::Task<QString> selectTable(QPointer<FillViewModel> shown, PlentorActions::EditorSource, PlentorActions::Json arguments)
{
    FillViewModel &editor = *shown;
    const QString name = PlentorActions::Text(arguments, "name").value_or(QString());
    FillTableViewModel *row = PlentorActions::Find(editor, name);
    if (row == nullptr)
        co_return PlentorActions::NotFound(editor, name);
    // A filter in the list can hide the row, and then the user would not see what was picked. The
    // filter is cleared only in that case; otherwise it stays as the user typed it.
    if (!row->isShown())
        editor.setFilter(QString());
    editor.setSelectedTable(row);
    editor.setDetailTab(0);
    co_return QStringLiteral("Picked ") + row->name() + QStringLiteral(" in the list.");
}

// Every action: what the model is told of it, and how one call runs against the editor on show.
// A handler reads its own arguments from the call's object.
struct Action
{
    QStringView Name;
    QStringView Description;
    QStringView Parameters;
    // Passed on to AssistantAction with the texts. Only fill_database sets it: set_rows changes
    // the plan and the saved settings but writes nothing to the database.
    bool Changes;
    // A plain function pointer, so the table can be constexpr. Each handler therefore takes all
    // three parameters and leaves those it does not use unnamed.
    QCoro::Task<QString> (*Run)(QPointer<FillViewModel> editor, PlentorActions::EditorSource current,
                                PlentorActions::Json arguments);
};

// Shared by preview_table and select_table, whose one argument is the same.
constexpr QStringView Named =
    uR"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified."}},"required":["name"]})";

// The single place where an action is declared: Table offers these rows and RunAsync searches
// them, so a new action needs a row and a handler. The member names in the JSON must match what
// the handler asks Text or Number for, "table" and "rows" in set_rows for example; a mismatch
// would look like an argument the model left out.
constexpr Action Actions[] = {
    {u"list_tables",
     u"Lists every table in the database of the fill on show, with its rows now, the rows the fill adds when it is "
     u"ticked, and why it is left out when it is, or those whose names hold a filter.",
     uR"({"type":"object","properties":{"filter":{"type":"string","description":"Part of a name, to narrow the list."}}})",
     false, listTables},
    {u"show_table",
     u"Shows one table: its columns, keys and constraints, and, when it is ticked, how each column is filled and why.",
     uR"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified, such as dbo.Customer."}},"required":["name"]})",
     false, showTable},
    {u"set_rows",
     u"Ticks a table with the rows the fill adds to it, or clears it with 0 rows, and plans the fill again. Nothing is "
     u"written to the database.",
     uR"({"type":"object","properties":{"table":{"type":"string","description":"The table, schema qualified."},"rows":{"type":"integer","description":"The rows to add, or 0 to clear the table."}},"required":["table","rows"]})",
     false, setRows},
    {u"preview_table", u"Makes the first rows the fill would add to a ticked table and shows them. Nothing is written.",
     Named, false, previewTable},
    {u"fill_database",
     u"Adds the rows of every ticked table to the database, in one transaction, through the app's Fill window, which "
     u"asks about a backup first.",
     uR"({"type":"object","properties":{}})", true, fillDatabase},
    {u"select_table", u"Picks a table in the list, so the user sees its columns.", Named, false, selectTable},
};

} // namespace

const assistant::SharedList<assistant::AssistantAction> &PlentorActions::Table()
{
    // Built on the first call and shared from then on. The views are copied into strings here, in
    // the order of `Actions`.
    static const assistant::SharedList<assistant::AssistantAction> table = [] {
        std::vector<assistant::AssistantAction> offered;
        for (const Action &action : Actions)
            offered.emplace_back(action.Name.toString(), action.Description.toString(), action.Parameters.toString(),
                                 action.Changes);
        return assistant::makeList<assistant::AssistantAction>(std::move(offered));
    }();
    return table;
}

assistant::AssistantActions PlentorActions::Create(EditorSource current)
{
    // The lambda keeps the source and not an editor, so each call finds the fill on show at that
    // moment, even if the user has switched fills since the conversation began.
    return assistant::AssistantActions(Table(), [current](assistant::AssistantCall call, core::CancellationToken cancel) {
        return RunAsync(current, std::move(call), std::move(cancel));
    });
}

// Checks the editor, then the schema, then the arguments, and only then looks for the action.
// Handlers can so rely on a live editor with a schema when they start. The parameters are taken by
// value because the coroutine uses them after it has been suspended, when a caller's references
// could be gone.
QCoro::Task<QString> PlentorActions::RunAsync(EditorSource current, assistant::AssistantCall call, core::CancellationToken)
{
    QPointer<FillViewModel> editor = current ? current() : nullptr;
    if (!editor)
        co_return QStringLiteral("No fill is picked. Ask the user to pick one in the Fills list first.");
    if (!editor->Schema()) {
        QString answer = QStringLiteral("The database has not been read yet");
        if (editor->error())
            answer += QStringLiteral(": ") + *editor->error();
        co_return answer + QStringLiteral(". Ask the user to press Read again first.");
    }
    // Malformed JSON throws here, before the name is looked up, and the error leaves through the
    // task. With no fill open or no schema read, the arguments are not parsed at all.
    const Json arguments = Arguments(call.Arguments());
    const QString &name = call.Name();
    for (const Action &action : Actions) {
        // The match is exact, case included, unlike the one for table names.
        if (name == action.Name) {
            QString answer = co_await action.Run(editor, current, arguments);
            co_return answer;
        }
    }
    co_return QStringLiteral("There is no action called ") + name + QStringLiteral(".");
}

// Strips brackets from the name and compares it with each row twice: whole, and as an ending after
// a dot. "[dbo].[Customer]" becomes "dbo.Customer" and matches whole; "customer" matches
// dbo.Customer by its ending. If two schemas hold a table of that name, the first in the list is
// returned, so a qualified name is needed to reach the other.
FillTableViewModel *PlentorActions::Find(const FillViewModel &editor, const QString &name)
{
    QString key = name.trimmed();
    key.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    // The dot keeps a name from matching in the middle of another: "Customer" is looked for as
    // ".Customer", which dbo.OldCustomer does not end in.
    const QString dotted = QLatin1Char('.') + key;
    for (FillTableViewModel *row : editor.tables()) {
        const QString &rowName = row->name();
        // The size test has to come first, since QStringView::right must not be asked for more
        // characters than the view has.
        if (core::EqualsOrdinalIgnoreCase(rowName, key)
            || (rowName.size() >= dotted.size()
                && core::EqualsOrdinalIgnoreCase(QStringView(rowName).right(dotted.size()), dotted)))
            return row;
    }
    return nullptr;
}

QString PlentorActions::NotFound(const FillViewModel &editor, const QString &name)
{
    return QStringLiteral("There is no table called ") + name.trimmed() + QStringLiteral(" in ") + databaseOf(editor)
           + QStringLiteral(". Use list_tables to see its tables.");
}

} // namespace vintrell::app
