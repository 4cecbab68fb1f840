/*
 * Writes a fill plan as a T-SQL script that runs in one transaction. Write first refuses names
 * that would break the script, then writes the opening lines, the optional emptying, each table's
 * batches in plan order and the closing lines. Every batch after BEGIN TRANSACTION relies on the
 * guard line written behind the one before it, which stops execution once something has failed,
 * and the closing lines then commit or roll back. One FillState is handed from table to table, so
 * the order of the tables is part of the result. The task-returning methods do their work without
 * awaiting anything.
 */
#include "engine/script/fillscript.h"

#include "core/textutil.h"
#include "engine/fill/fillemptying.h"
#include "engine/fill/fillrunner.h"
#include "engine/plentorexception.h"
#include "engine/script/literalform.h"
#include "engine/script/rowrelay.h"
#include "engine/script/scriptwriter.h"
#include "engine/script/sqlliterals.h"
#include "engine/values/fillstate.h"
#include "engine/values/rowmaker.h"
#include "sql/tablescript.h"

#include <QtCore/QLocale>

namespace vintrell::engine {

namespace {

// Standing right after GO, this is the first statement of the next batch, where @@ERROR still
// tells of the last statement run. @@ERROR catches a failure that left the transaction open,
// @@TRANCOUNT = 0 one that already rolled it back. Under NOEXEC the server compiles later
// statements without running them, so neither inserts nor the COMMIT take effect. The closing
// semicolon is needed too: a DISABLE TRIGGER that follows must come after a terminated statement.
const QString Guard = QStringLiteral("IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;");
const QString BatchEnd = QStringLiteral("GO");

// The value's own kind decides, not the column: an Int32 in a decimal column is spelled as an
// integer. The column's family is only asked where one kind serves two families, text or XML and
// date or date-time. Null ends as Unsupported, so callers handle it first.
FillFamily familyOf(const FillValue &value, FillFamily columnFamily)
{
    switch (kindOf(value)) {
    case ValueKind::Byte:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64: return FillFamily::Integer;
    case ValueKind::Decimal: return FillFamily::Decimal;
    case ValueKind::Single:
    case ValueKind::Double: return FillFamily::Float;
    case ValueKind::Boolean: return FillFamily::Bit;
    case ValueKind::Text: return columnFamily == FillFamily::Xml ? FillFamily::Xml : FillFamily::Text;
    case ValueKind::Bytes: return FillFamily::Binary;
    case ValueKind::DateTime: return columnFamily == FillFamily::Date ? FillFamily::Date : FillFamily::DateTime;
    case ValueKind::DateTimeOffset: return FillFamily::DateTimeOffset;
    case ValueKind::TimeSpan: return FillFamily::Time;
    case ValueKind::Guid: return FillFamily::Guid;
    case ValueKind::Null: break;
    }
    return FillFamily::Unsupported;
}

// The guard has to come after GO: in the same batch as the lines, it would not be reached when one
// of them aborts the batch.
void writeBatch(ScriptWriter &writer, const QStringList &lines, const core::CancellationToken &token)
{
    for (const QString &line : lines)
        writer.WriteLine(line, token);
    writer.WriteLine(BatchEnd, token);
    writer.WriteLine(Guard, token);
}

// Takes rows already spelled as "(...)" and empties the vector afterwards, so that the caller can
// collect the next batch in it. `rows` must hold at least one row, as the head alone is no
// statement.
void writeInsert(ScriptWriter &writer, const QString &head, std::vector<QString> &rows,
                 const core::CancellationToken &token)
{
    writer.WriteLine(head, token);
    // The last row closes the statement: three rows end in ",", "," and ";".
    for (std::size_t i = 0; i < rows.size(); ++i)
        writer.WriteLine(rows[i] + (i + 1 == rows.size() ? u';' : u','), token);
    writer.WriteLine(BatchEnd, token);
    writer.WriteLine(Guard, token);
    rows.clear();
}

// The INSERT batches of a table's rows, each row spelled straight into one reused line: the rows
// are made on the relay's thread meanwhile.
void writeRows(ScriptWriter &writer, std::string_view head, const std::vector<ColumnFill> &columns,
               RowMaker::RowSequence rows, const core::CancellationToken &token)
{
    // Converted once per table, since the loop below writes UTF-8 directly and repeats both lines
    // for every batch.
    const QByteArray batchEnd = BatchEnd.toUtf8();
    const QByteArray guard = Guard.toUtf8();
    // One prepared form per column, in the order of `columns`. A row's values are matched to the
    // forms by index, so rows and columns must come from the same RowMaker.
    std::vector<LiteralForm> forms;
    forms.reserve(columns.size());
    for (const ColumnFill &column : columns)
        forms.emplace_back(column);
    std::string line;
    // Each relay batch becomes one INSERT. SQL Server takes at most 1000 rows in the VALUES list
    // of an INSERT, a limit RowsPerInsert has to respect.
    RowRelay relay(std::move(rows), FillScript::RowsPerInsert);
    while (const RowRelay::Batch *batch = relay.Next()) {
        writer.WriteUtf8Line(head, token);
        // `count` is the number of rows that belong to this batch, so it bounds the loop and not
        // the size of `rows`.
        for (qsizetype r = 0; r < batch->count; ++r) {
            const FillRow &row = batch->rows[std::size_t(r)];
            line.clear();
            line += '(';
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i > 0)
                    line += ", ";
                forms[i].Append(line, row[i]);
            }
            // With a count of 2, row 0 ends in ")," and row 1 in ");", which closes the INSERT.
            line += r + 1 == batch->count ? ");" : "),";
            writer.WriteUtf8Line(line, token);
        }
        writer.WriteUtf8Line(std::string_view(batchEnd.constData(), std::size_t(batchEnd.size())), token);
        writer.WriteUtf8Line(std::string_view(guard.constData(), std::size_t(guard.size())), token);
    }
}

// The enabled check constraints, then the enabled foreign keys, as the table lists them.
QStringList constraintsOff(const TableFill &table, const FillOptions &options)
{
    QStringList out;
    // When the constraints are to be checked during the fill, none is switched off and the list
    // stays empty.
    if (options.CheckConstraints())
        return out;
    // Constraints that are already disabled are left out, because writeTable switches everything
    // in this list on again afterwards and would otherwise enable one that was off before the
    // script ran.
    for (const sql::CheckConstraintInfo &check : table.Table().CheckConstraints())
        if (!check.IsDisabled())
            out << check.Name();
    for (const sql::ForeignKeyInfo &key : table.Table().ForeignKeys())
        if (!key.IsDisabled())
            out << key.Name();
    return out;
}

bool hasLineBreak(QStringView name)
{
    return name.contains(u'\n') || name.contains(u'\r');
}

// A name with a line break would put one inside brackets in a statement line, where a batch
// splitter may read a following "GO" as the end of a batch: such a script is never started.
void refuseLineBreaks(const sql::DatabaseSchema &schema, const FillPlan &plan, const FillOptions &options)
{
    // The name goes through CommentText so that the message itself stays on one line.
    const auto refuse = [](const QString &name) {
        throw PlentorException(QStringLiteral("Plentor can not write a fill script for ") + FillScript::CommentText(name) +
                               QStringLiteral(", as its name holds a line break."));
    };
    // Covers the names that get into statements: schema, table, written columns, and the triggers
    // and constraints to be switched off. Names that are not written, such as those of disabled
    // triggers, do not stop the script.
    for (const TableFill &table : plan.Tables()) {
        if (hasLineBreak(table.Table().Schema()) || hasLineBreak(table.Table().Name()))
            refuse(table.FullName());
        for (const ColumnFill &column : table.Written())
            if (hasLineBreak(column.Name()))
                refuse(column.Name());
        if (!options.FireTriggers())
            for (const sql::TriggerInfo &trigger : schema.Triggers())
                if (!trigger.IsDisabled() && trigger.Parent() &&
                    trigger.Parent()->compare(table.FullName(), Qt::CaseInsensitive) == 0 &&
                    (hasLineBreak(trigger.Name()) || (trigger.Schema() && hasLineBreak(*trigger.Schema()))))
                    refuse(trigger.Name());
        // Uses the same list as writeTable, so exactly the constraints that will be named are
        // checked.
        for (const QString &constraint : constraintsOff(table, options))
            if (hasLineBreak(constraint))
                refuse(constraint);
    }
}

// Writes one table: a comment line, the switches to set before the fill, the rows, then the
// switches back. The result is put together last, since the maker's count and notes are only
// complete once its rows have been used up.
TableResult writeTable(ScriptWriter &writer, const sql::DatabaseSchema &schema, const TableFill &table,
                       const FillOptions &options, FillState &state, const core::DateTime &reference,
                       const core::CancellationToken &token)
{
    const QString name = FillScript::Name(table.Table());
    const QStringList triggers = FillRunner::TriggersOff(schema, table, options);
    const QStringList constraints = constraintsOff(table, options);

    writer.WriteLine(FillScript::CommentText(QStringLiteral("-- ") + table.FullName() + QStringLiteral(": ") +
                                             core::FormatN0(table.Rows(), QLocale()) + QStringLiteral(" rows")),
                     token);

    // Each switch adds its undoing to `after` at the same time, so a new one must fill both lists
    // or the table is left altered once the script commits.
    QStringList before, after;
    // SQL Server allows IDENTITY_INSERT ON for only one table per session, so it has to be OFF
    // again before the next table's batch.
    if (table.HasIdentity()) {
        before << QStringLiteral("SET IDENTITY_INSERT ") + name + QStringLiteral(" ON;");
        after << QStringLiteral("SET IDENTITY_INSERT ") + name + QStringLiteral(" OFF;");
    }
    // Trigger names are used as TriggersOff returns them, without quoting here, unlike the
    // constraint names below.
    for (const QString &trigger : triggers) {
        before << QStringLiteral("DISABLE TRIGGER ") + trigger + QStringLiteral(" ON ") + name + u';';
        after << QStringLiteral("ENABLE TRIGGER ") + trigger + QStringLiteral(" ON ") + name + u';';
    }
    if (!constraints.isEmpty()) {
        QStringList quoted;
        for (const QString &constraint : constraints)
            quoted << sql::TableScript::Quote(constraint);
        const QString list = quoted.join(QStringLiteral(", "));
        // CHECK CONSTRAINT without WITH CHECK applies the constraints to later changes but does
        // not test rows already in the table, so filled rows that violate one do not fail the
        // script here.
        before << QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" NOCHECK CONSTRAINT ") + list + u';';
        after << QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" CHECK CONSTRAINT ") + list + u';';
    }
    if (!before.isEmpty())
        writeBatch(writer, before, token);

    // `rows` draws on the maker, which therefore has to live until the sequence is used up; the
    // notes and the count are read from it afterwards.
    RowMaker maker(table, options, state, reference);
    const std::vector<ColumnFill> &columns = maker.Columns();
    auto rows = maker.Rows();
    if (columns.empty()) {
        // Every column is left to SQL Server (identity, defaults, computed): an empty column
        // list is no statement, so each row is its own DEFAULT VALUES insert.
        const QString statement = QStringLiteral("INSERT INTO ") + name + QStringLiteral(" DEFAULT VALUES;");
        QStringList pending;
        // The row itself is not looked at, but the sequence still has to run, because it decides
        // how many inserts are written.
        while (rows.Next()) {
            pending << statement;
            // Grouped like ordinary rows: with a limit of 2, five rows give batches of 2, 2 and 1,
            // the last one written after the loop.
            if (pending.size() == FillScript::RowsPerInsert) {
                writeBatch(writer, pending, token);
                pending.clear();
            }
        }
        // When the row count is an exact multiple of the limit nothing is left over, and no empty
        // batch is written.
        if (!pending.isEmpty())
            writeBatch(writer, pending, token);
    } else {
        QStringList quoted;
        for (const ColumnFill &column : columns)
            quoted << sql::TableScript::Quote(column.Name());
        // writeRows only gets a view of these bytes, so the array must stay alive until it
        // returns. The column list comes from the same vector as the literal forms, which keeps
        // names and values in step.
        const QByteArray head = (QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") +
                                 quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES"))
                                    .toUtf8();
        writeRows(writer, std::string_view(head.constData(), std::size_t(head.size())), columns, std::move(rows), token);
    }

    if (!after.isEmpty())
        writeBatch(writer, after, token);

    std::vector<QString> notes(table.Notes().begin(), table.Notes().end());
    for (const QString &note : maker.Notes())
        notes.push_back(note);
    // Rows is what the maker really made and Requested what the plan asked for, so a table that
    // came out short can be recognised.
    return TableResult({.Table = table.FullName(), .Rows = maker.Made(), .Requested = table.Rows(),
                        .Notes = TextList(std::move(notes))});
}

} // namespace

// The writer and the state are taken by reference and must outlive the task; the other arguments
// are its own copies.
QCoro::Task<std::vector<TableResult>> FillScript::WriteAsync(ScriptWriter &writer, FillHeader header,
                                                             sql::DatabaseSchema schema, FillPlan plan,
                                                             FillOptions options, FillState &state,
                                                             core::DateTime reference, core::CancellationToken token)
{
    co_return Write(writer, header, schema, plan, options, state, reference, token);
}

// An exception on the way, for instance from a cancelled token, leaves the text written so far
// without its closing lines, so such a script is not complete and must not be used.
std::vector<TableResult> FillScript::Write(ScriptWriter &writer, const FillHeader &header,
                                           const sql::DatabaseSchema &schema, const FillPlan &plan,
                                           const FillOptions &options, FillState &state,
                                           const core::DateTime &reference, const core::CancellationToken &token)
{
    // Both this check and the working out of the clears come before the first line, so a failure
    // in either leaves the writer untouched.
    refuseLineBreaks(schema, plan, options);
    const std::vector<FillEmptying::KeyClear> clears =
        options.EmptyFirst() ? FillEmptying::Clears(plan) : std::vector<FillEmptying::KeyClear>();
    for (const QString &line : StartLines(header, plan, options))
        writer.WriteLine(line, token);
    if (options.EmptyFirst()) {
        // The clearing statements go ahead of the first DELETE, each in a guarded batch of its
        // own.
        for (const FillEmptying::KeyClear &clear : clears)
            writeBatch(writer, {clear.Statement}, token);
        const auto &tables = plan.Tables();
        // Emptying runs the plan backwards: a plan of A, B is filled as A, B and emptied as B, A,
        // so that rows of B referring to A are gone before A's are deleted.
        for (auto it = tables.items().rbegin(); it != tables.items().rend(); ++it)
            writeBatch(writer,
                       {QStringLiteral("DELETE FROM ") + sql::TableScript::Quote(it->Table().Schema()) + u'.' +
                        sql::TableScript::Quote(it->Table().Name()) + u';'},
                       token);
    }
    std::vector<TableResult> results;
    for (const TableFill &table : plan.Tables())
        results.push_back(writeTable(writer, schema, table, options, state, reference, token));
    for (const QString &line : EndLines())
        writer.WriteLine(line, token);
    writer.Flush();
    return results;
}

// Writes a single table's part only: no opening or closing lines, no transaction and no flush,
// which are left to the caller.
QCoro::Task<TableResult> FillScript::WriteTableAsync(ScriptWriter &writer, sql::DatabaseSchema schema, TableFill table,
                                                     FillOptions options, FillState &state, core::DateTime reference,
                                                     core::CancellationToken token)
{
    co_return writeTable(writer, schema, table, options, state, reference, token);
}

// `rows` is the caller's own vector and comes back empty, ready for the next batch.
QCoro::Task<> FillScript::InsertAsync(ScriptWriter &writer, QString head, std::vector<QString> &rows,
                                      core::CancellationToken token)
{
    writeInsert(writer, head, rows, token);
    co_return;
}

QCoro::Task<> FillScript::BatchAsync(ScriptWriter &writer, QStringList lines, core::CancellationToken token)
{
    writeBatch(writer, lines, token);
    co_return;
}

// The lines up to BEGIN TRANSACTION prepare the session; the guard at the end makes sure that
// nothing runs if the transaction could not be started.
QStringList FillScript::StartLines(const FillHeader &header, const FillPlan &plan, const FillOptions &options)
{
    QStringList tables;
    for (const TableFill &table : plan.Tables())
        tables << table.FullName() + QStringLiteral(" (") + core::FormatN0(table.Rows(), QLocale()) + u')';
    // The seven SET options have the values SQL Server requires for changing tables with indexed
    // views, filtered indexes or indexes on computed columns. XACT_ABORT makes most run-time
    // errors roll back the whole transaction. The session key is cleared first, since a value left
    // by an earlier run on the same connection would make a failed script look committed.
    return {
        QStringLiteral("-- Vintrell SQL Plentor fill script"),
        CommentText(QStringLiteral("-- Fills ") + header.Database() + QStringLiteral(" on ") + header.Server()),
        CommentText(QStringLiteral("-- Made ") + header.Made().ToString(u"yyyy-MM-dd HH:mm zzz") +
                    QStringLiteral(", seed ") + QString::number(options.Seed()) + QStringLiteral(", language ") +
                    options.Locale()),
        CommentText(QStringLiteral("-- ") +
                    (options.EmptyFirst() ? QStringLiteral("Empties then fills") : QStringLiteral("Adds rows to")) +
                    u' ' + tables.join(QStringLiteral(", "))),
        QStringLiteral("-- Runs in one transaction: if any batch fails, nothing is kept."),
        QString(),
        QStringLiteral("SET NUMERIC_ROUNDABORT OFF;"),
        QStringLiteral("SET ANSI_PADDING, ANSI_WARNINGS, CONCAT_NULL_YIELDS_NULL, ARITHABORT, QUOTED_IDENTIFIER, ANSI_NULLS ON;"),
        QStringLiteral("SET XACT_ABORT ON;"),
        QStringLiteral("SET NOCOUNT ON;"),
        QStringLiteral("EXEC sp_set_session_context N'VintrellPlentorCommitted', NULL;"),
        BatchEnd,
        QStringLiteral("BEGIN TRANSACTION;"),
        BatchEnd,
        Guard,
    };
}

QStringList FillScript::EndLines()
{
    // COMMIT and the marker share a batch, so after a failure NOEXEC skips both. Execution is then
    // switched on again for the final check. An open transaction without the marker means failure,
    // and it is rolled back with an error. If XACT_ABORT has already rolled back, the count is 0
    // and the block does nothing. The marker also covers a session that had its own transaction
    // open: after a good run the count is still 1, but the marker is set and nothing is undone.
    return {
        QString(),
        QStringLiteral("COMMIT TRANSACTION;"),
        QStringLiteral("EXEC sp_set_session_context N'VintrellPlentorCommitted', 1;"),
        BatchEnd,
        QStringLiteral("SET NOEXEC OFF;"),
        BatchEnd,
        QStringLiteral("IF @@TRANCOUNT > 0 AND SESSION_CONTEXT(N'VintrellPlentorCommitted') IS NULL"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    ROLLBACK TRANSACTION;"),
        QStringLiteral("    RAISERROR(N'A batch of the fill script failed, so it was rolled back and nothing was changed.', 16, 1);"),
        QStringLiteral("END;"),
        BatchEnd,
    };
}

QString FillScript::Name(const sql::TableInfo &table)
{
    return sql::TableScript::QuoteName(table.Schema(), table.Name());
}

// Each control character becomes one space, so the length stays the same. A line break left in a
// "--" comment would end it, and the rest of the name would be run as SQL.
QString FillScript::CommentText(QString text)
{
    for (QChar &unit : text)
        if (SqlLiterals::IsControl(unit.unicode()))
            unit = u' ';
    return text;
}

QString FillScript::Literal(const FillValue &value, const ColumnFill &column)
{
    // Has to come before familyOf, which has no family for null.
    if (isNull(value))
        return QStringLiteral("NULL");
    // An alias type's own name says nothing about how its literals are spelled, so the base type
    // is used where there is one.
    const QString &type = column.Column().BaseType() ? *column.Column().BaseType() : column.Column().Type();
    return SqlLiterals::Format(value, familyOf(value, column.Type().Family()), type);
}

} // namespace vintrell::engine
