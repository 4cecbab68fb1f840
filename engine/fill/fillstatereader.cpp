/*
 * Gathers from the database, the user's queries and CSV files what the row maker must know before
 * it makes a row. ReadAsync sees to the transaction around the reads and leaves the work to
 * readInto, which goes over the plan three times: for the identity, sequence and unique values of
 * the tables, for the key rows of parents, and for user values. The passes write into one
 * FillState over one connection, so the reads follow one another. A failure, or a cancellation
 * seen between reads, ends the whole read without a state.
 */
#include "engine/fill/fillstatereader.h"

#include "engine/fill/fillcsv.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plentorexception.h"
#include "engine/values/columnform.h"
#include "engine/values/fillvalues.h"
#include "engine/values/wholenumberof.h"
#include "sql/tablescript.h"
#include "sql/tds/connection.h"
#include "sql/tds/datareader.h"

namespace vintrell::engine {

namespace {

using sql::TableScript;

// Null means that the plan has no such column, which can happen for a member of a unique set, so
// the caller must check.
const ColumnFill *columnNamed(const TableFill &table, QStringView name)
{
    for (const ColumnFill &column : table.Columns())
        if (core::EqualsOrdinalIgnoreCase(column.Name(), name))
            return &column;
    return nullptr;
}

// Gives "dbo.Order|Code", the key form FillState uses for its unique sets and user values. Another
// form here would put entries where a lookup does not find them.
QString entryName(const QString &table, const QString &name)
{
    return table + QLatin1Char('|') + name;
}

QString fullColumnName(const TableFill &table, const ColumnFill &column)
{
    return table.FullName() + QLatin1Char('.') + column.Name();
}

// A value that is neither a whole number nor a decimal gives none, and the callers choose what
// that means: 1 for a seed or a step, 0 for a transaction count, no maximum for a column.
std::optional<qint64> longOf(const tds::SqlValue &value)
{
    if (const std::optional<qint64> whole = WholeNumberOf(value))
        return whole;
    if (auto n = std::get_if<core::Decimal>(&value))
        return n->ToInt64();
    return std::nullopt;
}

// The parent's quoted two-part name from its own two parts, never by splitting its full name
// at a "." that a schema may hold; a key planned without them is looked up in the plan.
QString parentName(const KeyFill &key, const FillPlan &plan)
{
    if (!key.ParentName().isEmpty())
        return TableScript::QuoteName(key.ParentSchema(), key.ParentName());
    if (const TableFill *parent = plan.Find(key.Parent()))
        return FillStateReader::Name(parent->Table());
    // Last resort for a parent that is outside the plan and came without its parts: "dbo.Order" is
    // cut at the first dot into dbo and Order, and a name with no dot is quoted as a single part.
    const qsizetype dot = key.Parent().indexOf(QLatin1Char('.'));
    return dot < 0 ? TableScript::Quote(key.Parent())
                   : TableScript::QuoteName(key.Parent().left(dot), key.Parent().mid(dot + 1));
}

// The largest number a "sequence" column holds. A text column (or sql_variant) may hold any text:
// its MAX would compare texts ('9' after '10') and fail to cast one that is not a number, so
// only the texts that read as whole numbers count there.
QString sequenceMaximum(const TableFill &table, const ColumnFill &column)
{
    const QString quoted = TableScript::Quote(column.Name());
    const FillFamily family = column.Type().Family();
    // Of the texts '9', '10' and 'A7' TRY_CAST makes 9, 10 and NULL; MAX skips the NULL and gives
    // 10.
    if (family == FillFamily::Text || family == FillFamily::Variant)
        return QStringLiteral("SELECT MAX(TRY_CAST(CAST(") + quoted + QStringLiteral(" AS nvarchar(4000)) AS bigint)) FROM ")
               + FillStateReader::Name(table.Table());
    // Here MAX compares in the column's own type, and just its one result is cast.
    return QStringLiteral("SELECT CAST(MAX(") + quoted + QStringLiteral(") AS bigint) FROM ") + FillStateReader::Name(table.Table());
}

// The set ignores case, so a key that spells its parent differently from the plan still finds it.
std::set<QString, core::OrdinalIgnoreCaseLess> filledTables(const FillPlan &plan)
{
    std::set<QString, core::OrdinalIgnoreCaseLess> names;
    for (const TableFill &table : plan.Tables())
        names.insert(table.FullName());
    return names;
}

// Fills the state in place. The pointers are borrowed: state, connection and plan must stay alive
// until the task has ended, which ReadAsync ensures by awaiting it at once. After a throw the
// state is only partly filled and must not be used.
QCoro::Task<void> readInto(FillState *state, tds::Connection *connection, const FillPlan *plan, bool emptied,
                           core::CancellationToken token)
{
    for (const TableFill &table : plan->Tables()) {
        std::optional<IdentityFacts> facts;
        const ColumnFill *identity = FillState::IdentityColumn(table);
        // The flag says what the run intends, not what the tables hold now: for a script the old
        // rows are still there during this read, so the flag and not an empty result has to keep
        // them out.
        if (identity && !emptied) {
            facts = co_await FillStateReader::ReadIdentityAsync(connection, table.Table(), identity->Name(), token);
            token.throwIfCancellationRequested();
        }
        // Gets an entry for every sequence column, without a value when the table is emptied or
        // holds no number.
        FillState::KeyMap<std::optional<qint64>> maxima;
        for (const ColumnFill &column : table.Columns()) {
            if (column.Generator() != GeneratorKeys::Sequence)
                continue;
            std::optional<qint64> max;
            if (!emptied) {
                max = co_await FillStateReader::ReadLongAsync(connection, sequenceMaximum(table, column), token);
                token.throwIfCancellationRequested();
            }
            maxima[column.Name()] = max;
        }
        // Comes before the unique values are read: it records the table's unique-key sets empty,
        // and the loop below adds the present keys to them.
        state->AddTable(table, maxima, facts);
        if (emptied)
            continue;
        for (const UniqueFill &unique : table.Uniques()) {
            // One form per column, in the order in which ReadRowsAsync selects them, so forms and
            // row values pair up by position. A column outside the plan gets a default form.
            std::vector<ColumnForm> forms;
            for (const QString &name : unique.Columns()) {
                const ColumnFill *column = columnNamed(table, name);
                forms.push_back(column ? ColumnForm::Of(*column) : ColumnForm());
            }
            // Rows with a NULL are kept here, since a SQL Server unique index treats NULLs as
            // equal and a second one would clash.
            const ParentPool rows = co_await FillStateReader::ReadRowsAsync(connection, FillStateReader::Name(table.Table()),
                                                                     unique.Columns(), false, token);
            token.throwIfCancellationRequested();
            QSet<QString> &keys = state->UniqueKeys[entryName(table.FullName(), unique.Name())];
            keys.reserve(rows.Count());
            for (qsizetype i = 0; i < rows.Count(); ++i)
                keys.insert(FillValues::Key(rows.Row(i), forms));
        }
    }

    const auto filled = filledTables(*plan);
    for (const TableFill &table : plan->Tables()) {
        for (const KeyFill &key : table.Keys()) {
            // A key left empty takes no parent row, so no pool is read for it.
            if (key.LeftEmpty())
                continue;
            const QString pool = FillState::PoolName(key.Parent(), key.ParentColumns());
            // Two keys to the same parent columns share one pool, so the parent is read once.
            if (state->ParentRows.contains(pool))
                continue;
            // The parent's present rows will be gone, so its pool starts empty but with the key's
            // width, ready for the rows made during the run. A parent outside the plan is not
            // emptied, and its rows are read below even then.
            if (emptied && filled.contains(key.Parent())) {
                state->ParentRows.emplace(pool, ParentPool(int(key.ParentColumns().size())));
                continue;
            }
            ParentPool rows = co_await FillStateReader::ReadRowsAsync(connection, parentName(key, *plan), key.ParentColumns(), true, token);
            token.throwIfCancellationRequested();
            state->ParentRows.emplace(pool, std::move(rows));
        }
    }

    // Runs last, so whatever a user's query writes inside the transaction can not alter the
    // maxima, unique values and key rows read above.
    for (const TableFill &table : plan->Tables()) {
        for (const ColumnFill &column : table.Columns()) {
            const QString entry = entryName(table.FullName(), column.Name());
            if (column.Generator() == GeneratorKeys::Csv) {
                state->UserValues[entry] = FillStateReader::ReadFile(table, column);
            } else if (column.Generator() == GeneratorKeys::Sql) {
                state->UserValues[entry] = co_await FillStateReader::ReadQueryAsync(connection, table, column, token);
                token.throwIfCancellationRequested();
            }
        }
    }
}

// The text must return the count as its first value, which lets one batch open a level and report
// it.
QCoro::Task<qint64> tranCountAsync(tds::Connection *connection, QString text, core::CancellationToken token)
{
    const tds::SqlValue count = co_await connection->ExecuteScalarAsync(tds::SqlCommand(std::move(text)), token);
    co_return longOf(count).value_or(0);
}

} // namespace

QCoro::Task<FillState> FillStateReader::ReadAsync(tds::Connection *connection, FillPlan plan, FillOptions options,
                                                  core::CancellationToken token)
{
    // Without the caller's transaction (a preview or a script) the reads run inside one of our
    // own that is always rolled back, so a user's query that writes changes nothing.
    const bool own = !connection->InTransaction();
    if (own) {
        co_await connection->BeginTransactionAsync(token);
        token.throwIfCancellationRequested();
    }
    FillState state;
    // Stored because co_await is not allowed in a catch handler, and the rollback below has to run
    // after success and failure alike.
    std::exception_ptr failure;
    try {
        co_await readInto(&state, connection, &plan, options.EmptyFirst(), token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (own) {
        std::exception_ptr rollbackFailure;
        try {
            // Takes no token, so a read that was cancelled is still rolled back.
            co_await connection->RollbackAsync();
        } catch (...) {
            rollbackFailure = std::current_exception();
        }
        // The read's own failure is the cause and wins; a failed rollback is reported only after a
        // read that went well.
        if (!failure)
            failure = rollbackFailure;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return state;
}

QCoro::Task<IdentityFacts> FillStateReader::ReadIdentityAsync(tds::Connection *connection, sql::TableInfo table, QString column,
                                                              core::CancellationToken token)
{
    // Serves both as the table of the inner SELECT and as the argument of OBJECT_ID, which
    // understands quoted parts, so a dot inside a schema name does not split it.
    const QString name = Name(table);
    // Last and highest value are both read because they can differ: after deletes the last number
    // used may be 50 while the highest left is 40. The last value is NULL until the table gets its
    // first row.
    tds::SqlCommand command(QStringLiteral("SELECT CAST(last_value AS bigint), CAST(seed_value AS bigint), "
                                           "CAST(increment_value AS bigint), (SELECT CAST(MAX(")
                            + TableScript::Quote(column) + QStringLiteral(") AS bigint) FROM ") + name
                            + QStringLiteral(") FROM sys.identity_columns WHERE object_id = OBJECT_ID(@table)"));
    command.parameters.append(tds::SqlParameter{QStringLiteral("@table"), tds::SqlType::NVarChar, name, -1});
    auto reader = co_await connection->ExecuteReaderAsync(std::move(command), token);
    token.throwIfCancellationRequested();
    // Keeps its defaults, seed 1 and step 1 with no last or highest value, when the catalog
    // returns no row.
    IdentityFacts facts;
    const bool any = co_await reader->ReadAsync(token);
    if (any && reader->FieldCount() >= 4) {
        facts.Last = longOf(reader->GetValue(0));
        facts.Seed = longOf(reader->GetValue(1)).value_or(1);
        facts.Increment = longOf(reader->GetValue(2)).value_or(1);
        facts.Max = longOf(reader->GetValue(3));
    }
    co_await reader->CloseAsync();
    token.throwIfCancellationRequested();
    co_return facts;
}

QCoro::Task<std::optional<qint64>> FillStateReader::ReadLongAsync(tds::Connection *connection, QString text,
                                                                  core::CancellationToken token)
{
    const tds::SqlValue value = co_await connection->ExecuteScalarAsync(tds::SqlCommand(std::move(text)), token);
    token.throwIfCancellationRequested();
    co_return longOf(value);
}

QCoro::Task<ParentPool> FillStateReader::ReadRowsAsync(tds::Connection *connection, QString quotedTable, TextList columns,
                                                       bool withoutNulls, core::CancellationToken token)
{
    // At least one column must be given; with none, neither the SELECT list nor the WHERE clause
    // would be valid SQL.
    QStringList quoted;
    for (const QString &column : columns)
        quoted << TableScript::Quote(column);
    const QString cols = quoted.join(QStringLiteral(", "));
    // The limit is put into the first piece alone, before the names are added, so a column name
    // that holds "%1" stays as it is.
    QString text = QStringLiteral("SELECT TOP (%1) ").arg(FillState::MaxRows) + cols + QStringLiteral(" FROM ") + quotedTable;
    if (withoutNulls) {
        QStringList present;
        for (const QString &column : quoted)
            present << column + QStringLiteral(" IS NOT NULL");
        // For dbo.Order with Id and LineNo the text ends in WHERE [Id] IS NOT NULL AND [LineNo] IS
        // NOT NULL ORDER BY [Id], [LineNo]. Without the order, TOP could pick different rows from
        // one read to the next.
        text += QStringLiteral(" WHERE ") + present.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY ") + cols;
    }
    auto reader = co_await connection->ExecuteReaderAsync(tds::SqlCommand(text, {}, 0), token);
    token.throwIfCancellationRequested();
    ParentPool rows(int(columns.size()));
    std::vector<FillValue> row(columns.size());
    while (true) {
        const bool more = co_await reader->ReadAsync(token);
        if (!more)
            break;
        // Each slot is written on every pass, with NULL where the result has fewer fields, so
        // nothing of the previous row stays in the reused buffer.
        for (int i = 0; i < int(row.size()); ++i)
            row[size_t(i)] = i < reader->FieldCount() ? FillValues::FromSql(reader->GetValue(i)) : FillValue();
        rows.Add(row);
    }
    co_await reader->CloseAsync();
    token.throwIfCancellationRequested();
    co_return rows;
}

QCoro::Task<std::vector<FillValue>> FillStateReader::ReadQueryAsync(tds::Connection *connection, TableFill table,
                                                                    ColumnFill column, core::CancellationToken token)
{
    const QString who = fullColumnName(table, column);
    std::vector<FillValue> values;
    // A missing or blank query is not run; it ends in the "returned no values" failure below.
    const std::optional<QString> query = column.Rule().Query();
    if (query && !query->trimmed().isEmpty()) {
        // The user's query runs as written, one transaction level inside the read's: a COMMIT
        // in it then only lowers @@TRANCOUNT, so it can not make what the fill did so far (the
        // emptying included) or the query's own writes permanent; a ROLLBACK ends every level,
        // and a run stopped after one commits nothing. Whatever words it used, a query that
        // leaves the count where it did not find it began, committed or rolled back a level, and
        // the run stops; only then is the level left.
        const qint64 level = co_await tranCountAsync(connection, QStringLiteral("BEGIN TRANSACTION; SELECT @@TRANCOUNT"), token);
        token.throwIfCancellationRequested();
        std::optional<QString> serverError;
        try {
            // Values come from the first column of the first result set; later sets are read and
            // dropped.
            auto reader = co_await connection->ExecuteReaderAsync(tds::SqlCommand(*query, {}, 0), token);
            bool more = true;
            // At the limit the loop ends with more still true, so the rows left over are taken off
            // the connection below.
            while (more && qint64(values.size()) < FillState::MaxRows) {
                more = co_await reader->ReadAsync(token);
                if (!more || reader->FieldCount() < 1)
                    break;
                const tds::SqlValue &value = reader->GetValue(0);
                // NULLs do not count towards the limit, and a result of nothing but NULLs fails
                // like an empty one.
                if (!tds::isNull(value))
                    values.push_back(FillValues::FromSql(value));
            }
            // The rest is read and dropped rather than cancelled: with XACT_ABORT ON (as a fill
            // runs) an attention rolls the whole transaction back.
            while (more)
                more = co_await reader->ReadAsync(token);
            // An error in a later statement of the query arrives with the later results, so
            // reading to the end is also what brings it to the catch below.
            bool another = co_await reader->NextResultAsync(token);
            while (another) {
                bool row = co_await reader->ReadAsync(token);
                while (row)
                    row = co_await reader->ReadAsync(token);
                another = co_await reader->NextResultAsync(token);
            }
        } catch (const tds::TdsError &error) {
            // Only an error the server reports is put down to the query; another kind goes on
            // unchanged for the caller to judge.
            if (error.kind() != tds::TdsError::Kind::Server)
                throw;
            serverError = error.message();
        }
        // Checked before the stored error is used, so a query ended by a cancellation is not
        // reported as a failed one.
        token.throwIfCancellationRequested();
        // Both texts go in with one arg call, which replaces the markers in a single pass, so a
        // "%2" inside a column name is left alone.
        if (serverError)
            throw PlentorException(QStringLiteral("The SQL query for %1 failed: %2").arg(who, *serverError));
        const qint64 after = co_await tranCountAsync(connection, QStringLiteral("SELECT @@TRANCOUNT"), token);
        token.throwIfCancellationRequested();
        // With one transaction around the read, the count is 2 before the query. A COMMIT in it
        // leaves 1, a ROLLBACK 0 and a BEGIN TRANSACTION 3, and each of these stops the run. A
        // level still open at the throw ends with the rollback of the surrounding transaction.
        if (after != level)
            throw PlentorException(QStringLiteral("The SQL query for %1 changed the transaction, so Plentor stopped.").arg(who));
        // Closes just the level opened above, from 2 back to 1; as an inner commit it makes
        // nothing permanent.
        co_await connection->ExecuteNonQueryAsync(tds::SqlCommand(QStringLiteral("COMMIT TRANSACTION")), token);
        token.throwIfCancellationRequested();
    }
    if (values.empty())
        throw PlentorException(QStringLiteral("The SQL query for %1 returned no values.").arg(who));
    co_return values;
}

std::vector<FillValue> FillStateReader::ReadFile(const TableFill &table, const ColumnFill &column)
{
    // A rule without a file passes an empty path on to the CSV reader.
    const QStringList texts = FillCsv::Read(column.Rule().File().value_or(QString()), column.Rule().FileColumn());
    if (texts.isEmpty())
        throw PlentorException(QStringLiteral("The CSV file for %1 has no values.").arg(fullColumnName(table, column)));
    // The values keep the file's order and are handed on as text; nothing here converts them to
    // the column's type.
    return std::vector<FillValue>(texts.begin(), texts.end());
}

QString FillStateReader::Name(const sql::TableInfo &table)
{
    return TableScript::QuoteName(table.Schema(), table.Name());
}

} // namespace vintrell::engine
