/*
 * Carries out a planned fill over an open connection. RunAsync drives the run: it opens the
 * transaction, empties the tables when asked, reads the fill state, then hands one table after
 * another to CopyAsync, which streams made rows into a bulk copy or sends default-row inserts. The
 * copies share one fill state, so they run one at a time and in plan order. A failure inside the
 * transaction is kept as an exception pointer, the transaction is rolled back, and fail turns the
 * failure into what the caller sees.
 */
#include "engine/fill/fillrunner.h"

#include "core/textutil.h"
#include "engine/fill/fillemptying.h"
#include "engine/fill/fillstatereader.h"
#include "engine/plentorexception.h"
#include "engine/values/rowmaker.h"
#include "engine/values/rowreader.h"
#include "sql/tablescript.h"
#include "sql/tds/connection.h"
#include "sql/tds/error.h"

#include <QtCore/QLocale>

namespace vintrell::engine {

namespace {

// The callback may be empty, and then the step goes on at once. A callback that throws ends the
// run like any other failure inside the transaction, with a rollback.
QCoro::Task<void> report(const FillRunner::Progress &progress, QString line)
{
    if (progress)
        co_await progress(std::move(line));
}

/// Turns what ended a run (after its rollback) into what the caller gets: a SQL Server error
/// becomes the `Explain` sentence; a commit that got no answer becomes the sentence that the
/// outcome is unknown; anything else passes on unchanged.
[[noreturn]] void fail(std::exception_ptr failure, const TableFill *current, bool committing)
{
    // Rethrowing inside a try sorts the stored exception by its type. One that is not a TdsError
    // matches no handler and leaves as it came.
    try {
        std::rethrow_exception(failure);
    } catch (const tds::TdsError &error) {
        // The kind is asked before the commit flag: a commit the server refused has an answer, so
        // its outcome is known and the LostCommit sentence would be wrong.
        if (error.kind() == tds::TdsError::Kind::Server)
            throw PlentorException(FillRunner::Explain(error, current));
        if (committing)
            throw PlentorException(FillRunner::LostCommit());
        throw;
    }
}

} // namespace

QCoro::Task<std::vector<TableResult>> FillRunner::RunAsync(tds::Connection *connection, sql::DatabaseSchema schema,
                                                           FillPlan plan, FillOptions options, core::DateTime reference,
                                                           Progress progress, core::CancellationToken token)
{
    // A loop of keys the emptying can not undo is refused before anything runs.
    const std::vector<FillEmptying::KeyClear> clears =
        options.EmptyFirst() ? FillEmptying::Clears(plan) : std::vector<FillEmptying::KeyClear>();
    // With XACT_ABORT ON a run-time error in a statement makes the server roll back the whole
    // transaction instead of that statement alone. NOCOUNT ON drops the row-count messages of the
    // statements that follow.
    co_await connection->ExecuteNonQueryAsync(tds::SqlCommand(QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;")),
                                              token);
    co_await connection->BeginTransactionAsync(token);

    std::vector<TableResult> results;
    // Moved on before a table is cleared, emptied or filled, so that Explain can name the table at
    // which the server failed.
    const TableFill *current = nullptr;
    bool committing = false;
    // C++ allows no co_await inside a catch handler, so the exception is stored here and the
    // rollback is awaited after the try block.
    std::exception_ptr failure;
    try {
        const auto &tables = plan.Tables().items();
        if (options.EmptyFirst()) {
            for (const FillEmptying::KeyClear &clear : clears) {
                current = &tables[clear.Table];
                co_await connection->ExecuteNonQueryAsync(tds::SqlCommand(clear.Statement, {}, 0), token);
            }
            // For a plan of Customer, Order, OrderLine this deletes from OrderLine, Order,
            // Customer, so the rows that point at a parent are gone before the parent's own.
            for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
                current = &*table;
                co_await report(progress, u"Emptying "_qs + table->FullName());
                co_await connection->ExecuteNonQueryAsync(
                    tds::SqlCommand(u"DELETE FROM "_qs + Name(table->Table()) + u';', {}, 0), token);
            }
        }
        // Read after the deletes and in the same transaction, so the user's own queries see the
        // tables as emptied. The reader finds the transaction open and begins none of its own.
        FillState state = co_await FillStateReader::ReadAsync(connection, plan, options, token);
        for (const TableFill &table : tables) {
            current = &table;
            co_await report(progress, u"Filling "_qs + table.FullName() + u" with "_qs
                                          + core::FormatN0(table.Rows(), QLocale()) + u" rows"_qs);
            // Matters only when CopyAsync finds no written column; a bulk copy takes its trigger
            // choice from Choices.
            QStringList triggers = TriggersOff(schema, table, options);
            // One state goes from table to table: the key rows made for a parent must be in it
            // before a child draws on them.
            results.push_back(co_await CopyAsync(connection, table, options, std::move(triggers), &state, reference, token));
        }
        token.throwIfCancellationRequested();
        // Set after the last cancellation check, so an unknown outcome is reported only when
        // CommitAsync itself fails.
        committing = true;
        co_await connection->CommitAsync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return results;
    // The rollback comes before fail, whose sentence for a server error says that nothing was
    // changed.
    co_await RollBackAsync(connection);
    fail(failure, current, committing);
}

QCoro::Task<TableResult> FillRunner::CopyAsync(tds::Connection *connection, TableFill table, FillOptions options,
                                               QStringList triggers, FillState *state, core::DateTime reference,
                                               core::CancellationToken token)
{
    RowMaker maker(table, options, *state, reference);
    if (maker.Columns().empty()) {
        // Switched inside the transaction, so a failure or a cancellation leaves them as they
        // were; a load without FIRE_TRIGGERS needs none of this.
        const QString name = Name(table.Table());
        for (const QString &trigger : triggers)
            co_await connection->ExecuteNonQueryAsync(
                tds::SqlCommand(u"DISABLE TRIGGER "_qs + trigger + u" ON "_qs + name + u';', {}, 0), token);
        co_await InsertDefaultsAsync(connection, name, maker, token);
        for (const QString &trigger : triggers)
            co_await connection->ExecuteNonQueryAsync(
                tds::SqlCommand(u"ENABLE TRIGGER "_qs + trigger + u" ON "_qs + name + u';', {}, 0), token);
    } else {
        RowReader reader(maker);
        tds::BulkCopy copy(*connection, Choices(table, options));
        copy.DestinationTableName = Name(table.Table());
        co_await copy.WriteToServerAsync(reader, token);
    }

    // Notes and the count of made rows are taken from the maker after the load, because its rows
    // are made while the load runs.
    std::vector<QString> notes(table.Notes().begin(), table.Notes().end());
    for (const QString &note : maker.Notes())
        notes.push_back(note);
    co_return TableResult({.Table = table.FullName(),
                           .Rows = maker.Made(),
                           .Requested = table.Rows(),
                           .Notes = TextList(std::move(notes))});
}

QCoro::Task<void> FillRunner::InsertDefaultsAsync(tds::Connection *connection, QString name, RowMaker &maker,
                                                  core::CancellationToken token)
{
    const QString statement = u"INSERT INTO "_qs + name + u" DEFAULT VALUES;"_qs;
    auto rows = maker.Rows();
    QString batch;
    int pending = 0;
    bool more = true;
    while (more) {
        // Next is asked only whether there is another row; its values are not used, since DEFAULT
        // VALUES takes none.
        more = rows.Next() != nullptr;
        if (more) {
            batch += statement;
            ++pending;
        }
        // Sends a full batch at once and the rest after the last row: 2,500 rows go out as 1,000,
        // 1,000 and 500. With exactly 2,000 the last pass finds nothing pending and sends no empty
        // command.
        if (pending == DefaultRowsPerBatch || (!more && pending > 0)) {
            co_await connection->ExecuteNonQueryAsync(tds::SqlCommand(batch, {}, 0), token);
            batch.clear();
            pending = 0;
        }
    }
}

tds::BulkCopyOptions FillRunner::Choices(const TableFill &table, const FillOptions &options)
{
    // Without keepNulls the server would put a column's default in place of a NULL the maker
    // chose. Without keepIdentity it would number the rows itself, and child keys made for the
    // planned numbers would miss them.
    return tds::BulkCopyOptions{.keepIdentity = table.HasIdentity(),
                                .checkConstraints = options.CheckConstraints(),
                                .keepNulls = true,
                                .fireTriggers = options.FireTriggers(),
                                .batchSize = BatchSize};
}

QString FillRunner::Explain(const tds::TdsError &error, const TableFill *table)
{
    // A server text ending in "The duplicate key value is (5, A)." loses that sentence, and
    // trimming takes the space left before it.
    QString message = error.message();
    message.remove(DuplicateValue());
    message = message.trimmed();
    const QString subject = table ? u"Filling "_qs + table->FullName() : u"The fill"_qs;
    const qint32 number = error.serverNumber();
    // The permission hint needs an identity column as well as one of these numbers: on other
    // tables the load keeps no identities, so the hint would mislead.
    if (table && table->HasIdentity() && (number == 1088 || number == 4834 || number == 7416)) {
        return subject + u" failed: "_qs + message
               + u" Plentor numbers identity columns itself, which needs ALTER permission on the table. "
                 u"Nothing was changed."_qs;
    }
    return subject + u" failed: "_qs + message + u" Nothing was changed."_qs;
}

QCoro::Task<void> FillRunner::RollBackAsync(tds::Connection *connection)
{
    // Not only an ended transaction or a server error: a lost connection too, which the server
    // rolls back by itself. What the caller must see is the failure that led here.
    try {
        co_await connection->RollbackAsync();
    } catch (const core::Error &) {
    }
}

QStringList FillRunner::TriggersOff(const sql::DatabaseSchema &schema, const TableFill &table, const FillOptions &options)
{
    QStringList out;
    if (options.FireTriggers())
        return out;
    const QString fullName = table.FullName();
    for (const sql::TriggerInfo &trigger : schema.Triggers()) {
        // Triggers already disabled are left out because CopyAsync enables the whole list again
        // afterwards and would switch on one that was off before.
        if (trigger.IsDisabled() || !trigger.Parent() || trigger.Parent()->compare(fullName, Qt::CaseInsensitive) != 0)
            continue;
        out << sql::TableScript::QuoteName(trigger.Schema() ? *trigger.Schema() : table.Table().Schema(), trigger.Name());
    }
    return out;
}

QString FillRunner::Name(const sql::TableInfo &table)
{
    return sql::TableScript::QuoteName(table.Schema(), table.Name());
}

const QRegularExpression &FillRunner::DuplicateValue()
{
    // Built once, on the first call, and shared from then on; the initialisation of a local static
    // is thread-safe.
    static const QRegularExpression expression(QStringLiteral("The duplicate key value is \\(.*?\\)\\.?"),
                                               QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

QString FillRunner::LostCommit()
{
    return QStringLiteral("The connection to the server was lost while the fill was being committed, so Plentor "
                          "can not tell whether the rows were kept. Look at the tables before you fill again.");
}

} // namespace vintrell::engine
