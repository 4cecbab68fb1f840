#include "engine/plentorservice.h"

#include "engine/detail/threadwork.h"
#include "engine/fill/fillstatereader.h"
#include "engine/plan/fillplanner.h"
#include "engine/plentorexception.h"
#include "engine/script/fillscript.h"
#include "engine/script/scriptwriter.h"
#include "engine/scriptfile.h"
#include "engine/values/fillvalues.h"
#include "engine/values/languagesample.h"
#include "engine/values/rowmaker.h"
#include "fakedata/database.h"
#include "sql/sqlbackup.h"
#include "sql/tds/connection.h"

#include <QtCore/QFileInfo>

#include <map>
#include <mutex>
#include <vector>

namespace vintrell::engine {

namespace {

// Closes the connection when the entry ends, however it ends: a failure, a cancellation or a
// return.
class OpenConnection
{
public:
    explicit OpenConnection(std::unique_ptr<tds::Connection> connection) : m_connection(std::move(connection)) { }
    ~OpenConnection() { Close(); }
    OpenConnection(const OpenConnection &) = delete;
    OpenConnection &operator=(const OpenConnection &) = delete;

    tds::Connection *get() const { return m_connection.get(); }
    void Close()
    {
        if (m_connection) {
            m_connection->Close();
            m_connection.reset();
        }
    }

private:
    std::unique_ptr<tds::Connection> m_connection;
};

// The preview rows of the tables before the previewed one: enough to give the previewed rows
// parents and unique values like a fill's, few enough to stay quick.
constexpr qint32 EarlierRows = 1000;

QByteArray lineTerminator()
{
#if defined(Q_OS_WIN)
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

// One script being written, with its own copies of everything it reads, so the thread that
// writes it may outlive the entry that started it.
struct ScriptJob
{
    QString fullPath;
    FillHeader header;
    sql::DatabaseSchema schema;
    FillPlan plan;
    FillOptions options;
    FillState state;
    core::DateTime reference;
    core::CancellationToken token;
    PlentorService::ScriptStarted started;
    std::vector<TableResult> results;

    // Writes the temporary file and moves it over the target once it is whole; the file goes
    // on any failure or cancellation, and the target stays as it was.
    void Run()
    {
        ScriptFile file(fullPath);
        {
            ScriptWriter writer(file.Device(), lineTerminator());
            if (started)
                writer.OnFirstWrite([this, &file] { started(file.TemporaryPath(), token); });
            results = FillScript::Write(writer, header, schema, plan, options, state, reference, token);
            writer.Flush();
        }
        token.throwIfCancellationRequested();
        file.Commit();
    }
};

// The stop sources of the scripts being written, for `StopScripts`. Never destroyed, like the
// count of their threads.
struct Writes
{
    std::mutex mutex;
    std::map<quint64, core::CancellationSource> running;
    quint64 last = 0;
};

Writes &writes()
{
    static Writes *const all = new Writes;
    return *all;
}

// Cancels its source when the entry ends, however it ends; after a finished write that changes
// nothing. Meanwhile the source is listed among the scripts being written.
struct StopOnExit
{
    explicit StopOnExit(const core::CancellationToken &token) : source(core::CancellationSource::linkedTo(token))
    {
        const std::lock_guard lock(writes().mutex);
        id = ++writes().last;
        writes().running.emplace(id, source);
    }
    ~StopOnExit()
    {
        {
            const std::lock_guard lock(writes().mutex);
            writes().running.erase(id);
        }
        source.cancel();
    }
    StopOnExit(const StopOnExit &) = delete;
    StopOnExit &operator=(const StopOnExit &) = delete;

    core::CancellationSource source;
    quint64 id = 0;
};

// The checks of a fill and a script on a fresh schema: the language, then the plan.
FillPlan planChecked(const sql::DatabaseSchema &schema, const FillOptions &options, const core::DateTime &reference)
{
    PlentorService::Locale(options);
    FillPlan plan = FillPlanner::Plan(schema, options, reference, &HoldsLanguage);
    PlentorService::Refuse(plan);
    return plan;
}

} // namespace

PlentorService::PlentorService(std::shared_ptr<sql::ISqlService> sql, ScriptStarted scriptStarted)
    : m_sql(std::move(sql)), m_scriptStarted(std::move(scriptStarted))
{
}

QCoro::Task<FillPreview> PlentorService::PreviewAsync(sql::SqlTarget target, FillPlan plan, FillOptions options,
                                                      QString table, qint32 rows, core::DateTime reference,
                                                      core::CancellationToken token)
{
    const std::shared_ptr<sql::ISqlService> sql = m_sql;
    const TableFill *planned = plan.Find(table);
    if (!planned)
        throw PlentorException(table + QStringLiteral(" is not being filled."));

    OpenConnection connection(co_await sql->OpenAsync(target, token));
    token.throwIfCancellationRequested();
    FillState state = co_await FillStateReader::ReadAsync(connection.get(), plan, options, token);
    token.throwIfCancellationRequested();
    // Making rows needs the state only, not the database.
    connection.Close();

    // The earlier tables' rows are thrown away: making them fills the state's parent pools and
    // unique sets as a fill's earlier tables would.
    for (const TableFill &earlier : plan.Tables()) {
        if (&earlier == planned)
            break;
        RowMaker maker(earlier, options, state, reference);
        RowMaker::RowSequence sequence = maker.Rows(EarlierRows);
        while (sequence.Next())
            token.throwIfCancellationRequested();
    }

    RowMaker maker(*planned, options, state, reference);
    std::vector<TextList> shown;
    RowMaker::RowSequence sequence = maker.Rows(std::max(rows, 0));
    while (const FillRow *row = sequence.Next()) {
        std::vector<QString> texts;
        texts.reserve(row->size());
        for (const FillValue &value : *row)
            texts.push_back(FillValues::Display(value).value_or(QString()));
        shown.emplace_back(std::move(texts));
        token.throwIfCancellationRequested();
    }

    std::vector<QString> columns;
    for (const ColumnFill &column : maker.Columns())
        columns.push_back(column.Name());
    std::vector<QString> notes(planned->Notes().begin(), planned->Notes().end());
    for (const QString &note : maker.Notes())
        notes.push_back(note);
    co_return FillPreview({.Table = planned->FullName(),
                           .Columns = TextList(std::move(columns)),
                           .Rows = core::RecordList<TextList>(std::move(shown)),
                           .Notes = TextList(std::move(notes))});
}

QCoro::Task<FillSummary> PlentorService::FillAsync(sql::SqlTarget target, FillOptions options, core::DateTime reference,
                                                   FillRunner::Progress progress, core::CancellationToken token)
{
    const std::shared_ptr<sql::ISqlService> sql = m_sql;
    const sql::DatabaseSchema schema = co_await sql->ReadSchemaAsync(target, token);
    token.throwIfCancellationRequested();
    const FillPlan plan = planChecked(schema, options, reference);

    OpenConnection connection(co_await sql->OpenAsync(target, token));
    token.throwIfCancellationRequested();
    // No token check after the run: once the runner has committed, the rows are kept and the
    // caller must hear so.
    std::vector<TableResult> results =
        co_await FillRunner::RunAsync(connection.get(), schema, plan, options, reference, std::move(progress), token);
    connection.Close();
    co_return FillSummary({.Tables = core::RecordList<TableResult>(std::move(results)), .Script = std::nullopt});
}

QCoro::Task<FillSummary> PlentorService::WriteScriptAsync(sql::SqlTarget target, FillOptions options, QString path,
                                                          core::DateTime reference, core::DateTimeOffset made,
                                                          core::CancellationToken token)
{
    const std::shared_ptr<sql::ISqlService> sql = m_sql;
    ScriptStarted started = m_scriptStarted;
    const sql::DatabaseSchema schema = co_await sql->ReadSchemaAsync(target, token);
    token.throwIfCancellationRequested();
    const FillPlan plan = planChecked(schema, options, reference);

    std::optional<FillState> state;
    {
        OpenConnection connection(co_await sql->OpenAsync(target, token));
        token.throwIfCancellationRequested();
        state = co_await FillStateReader::ReadAsync(connection.get(), plan, options, token);
        token.throwIfCancellationRequested();
    }

    // Only now, with the database read and its connection closed, is a file touched: on a thread
    // of its own, as a script of a million rows takes a while and the caller's thread (the UI
    // thread, for the fill editor) must go on. A cancellation reaches it through the token; an
    // entry that goes before the thread ends stops it the same way.
    StopOnExit stop(token);
    auto job = std::make_shared<ScriptJob>(ScriptJob{
        .fullPath = QFileInfo(path).absoluteFilePath(),
        .header = FillHeader({.Server = target.Server(), .Database = target.Database(), .Made = made}),
        .schema = schema,
        .plan = plan,
        .options = options,
        .state = std::move(*state),
        .reference = reference,
        .token = stop.source.token(),
        .started = std::move(started),
        .results = {}});
    detail::ThreadWork writing([job] { job->Run(); });
    co_await writing;
    co_return FillSummary({.Tables = core::RecordList<TableResult>(std::move(job->results)), .Script = job->fullPath});
}

QCoro::Task<QString> PlentorService::BackUpAsync(sql::SqlTarget target, sql::DatabaseSchema schema,
                                                 core::DateTimeOffset stamp, core::CancellationToken token)
{
    const std::shared_ptr<sql::ISqlService> sql = m_sql;
    if (!sql::SqlBackup::CanBackUp(target, schema.ServerInfo()))
        throw PlentorException(target.Database() +
                               QStringLiteral(" is on Azure SQL, which keeps its own point-in-time backups, so "
                                              "Vintrell does not back it up."));
    OpenConnection connection(co_await sql->OpenAsync(target, token));
    token.throwIfCancellationRequested();
    QString text = co_await sql::SqlBackup::BackUpAsync(connection.get(), target.Database(), stamp, token);
    connection.Close();
    co_return text;
}

bool PlentorService::StopScripts(std::chrono::milliseconds bound)
{
    std::vector<core::CancellationSource> running;
    {
        const std::lock_guard lock(writes().mutex);
        for (const auto &[id, source] : writes().running)
            running.push_back(source);
    }
    // Outside the lock: a cancellation runs the callbacks of its tokens.
    for (core::CancellationSource &source : running)
        source.cancel();
    return detail::ThreadWork::WaitForAll(bound);
}

void PlentorService::Refuse(const FillPlan &plan)
{
    if (!plan.Problems().empty()) {
        QStringList problems;
        for (const QString &problem : plan.Problems())
            problems << problem;
        throw PlentorException(problems.join(u' '));
    }
    if (!plan.Tables().empty())
        return;
    if (!plan.LeftOut().empty()) {
        QStringList reasons;
        for (const LeftOutTable &left : plan.LeftOut())
            reasons << left.Table() + QStringLiteral(": ") + left.Why();
        throw PlentorException(QStringLiteral("There is nothing to fill. ") + reasons.join(u' '));
    }
    throw PlentorException(QStringLiteral("There is nothing to fill: choose at least one table."));
}

void PlentorService::Locale(const FillOptions &options)
{
    if (!fakedata::Database::LocaleResourceExists(options.Locale()))
        throw PlentorException(QStringLiteral("Plentor can not make names and addresses in ") + options.Locale() +
                               QStringLiteral(". Use a language such as en, en_GB, de or fr."));
}

} // namespace vintrell::engine
