// A whole engine fill beside bare bulk copy into the test server on loopback:
//   1. bare bulk copy (the reference): the bulk copy benchmark's 10-column table and rows through
//      tds::BulkCopy;
//   2. PlentorService::FillAsync end to end (schema read, plan, state read, rows, bulk copy,
//      commit) of a 10-column table of the same column types whose names the name rules fill
//      with one person generator (a full name) and a note;
//   3. the same table with the note renamed to an e-mail column: two person generators, so every
//      row makes one shared person;
//   4. a 20-table schema of foreign-key chains with pools and unique sets;
//   5. WriteScriptAsync of the table of step 2 beside the same bytes through the same writer.
// Each figure is the median of three runs; peak RSS of step 2 at 100,000 and at all rows, each in
// a child process; the memory the state of step 4 keeps (parent pools and unique sets).
// The server is the tds_test_server program in its own process; its tables only count rows.
// A program, not a test: run it from a Release build without sanitizers.
//   engine_fill_bench [rows] [steps, such as 12345]
#include "bench/bulkbenchrows.h"
#include "engine/fill/fillstatereader.h"
#include "engine/plan/fillplanner.h"
#include "engine/plentorservice.h"
#include "engine/script/scriptwriter.h"
#include "engine/values/languagesample.h"
#include "engine/values/rowmaker.h"
#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"
#include "sql/tds/bulkcopy.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/engine/support/schemafixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;

namespace {

const core::DateTime Reference(2026, 1, 1);
const QString PasswordVariable = QStringLiteral("VINTRELL_TDS_PASSWORD");
constexpr int ChainTables = 20;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

/// The 10-column table of steps 2 and 3: the bulk copy benchmark's column types under names the
/// name rules fill realistically. `text` is the second text column's name.
TableDescription orders(const QString &name, const QString &text)
{
    TableDescription t;
    t.name = name;
    t.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                 {QStringLiteral("Reference"), QStringLiteral("bigint"), false, {}, {}, {}},
                 {QStringLiteral("Quantity"), QStringLiteral("smallint"), false, {}, {}, {}},
                 {QStringLiteral("Priority"), QStringLiteral("tinyint"), false, {}, {}, {}},
                 {QStringLiteral("Amount"), QStringLiteral("decimal(18,4)"), false, {}, {}, {}},
                 {QStringLiteral("Price"), QStringLiteral("decimal(10,2)"), false, {}, {}, {}},
                 {QStringLiteral("CustomerName"), QStringLiteral("nvarchar(50)"), false, {}, {}, {}},
                 {text, QStringLiteral("nvarchar(50)"), false, {}, {}, {}},
                 {QStringLiteral("Created"), QStringLiteral("datetime2(7)"), false, {}, {}, {}},
                 {QStringLiteral("Uid"), QStringLiteral("uniqueidentifier"), false, {}, {}, {}}};
    t.primaryKeyName = QStringLiteral("PK_") + name;
    t.primaryKey = {QStringLiteral("Id")};
    return t;
}

/// Twenty tables in chains of five: each chain's first table is a root, each next one a child of
/// the one before (and the last also of the first chain's root). Two tables keep a unique code.
std::vector<TableDescription> chain()
{
    std::vector<TableDescription> tables;
    for (int i = 0; i < ChainTables; ++i) {
        TableDescription t;
        t.schema = QStringLiteral("chain");
        t.name = QStringLiteral("T%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        t.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                     {QStringLiteral("Title"), QStringLiteral("nvarchar(40)"), false, {}, {}, {}},
                     {QStringLiteral("Amount"), QStringLiteral("decimal(10,2)"), false, {}, {}, {}},
                     {QStringLiteral("Created"), QStringLiteral("datetime2(3)"), false, {}, {}, {}}};
        t.primaryKeyName = QStringLiteral("PK_") + t.name;
        t.primaryKey = {QStringLiteral("Id")};
        if (i % 5 != 0) {
            const QString parent = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
            t.columns.push_back({QStringLiteral("ParentId"), QStringLiteral("int"), false, {}, {}, {}});
            t.foreignKeys.push_back({QStringLiteral("FK_") + t.name + QStringLiteral("_Parent"), {QStringLiteral("ParentId")},
                                     QStringLiteral("chain"), parent, {QStringLiteral("Id")}});
        }
        if (i % 5 == 4) {
            t.columns.push_back({QStringLiteral("RootId"), QStringLiteral("int"), true, {}, {}, {}});
            t.foreignKeys.push_back({QStringLiteral("FK_") + t.name + QStringLiteral("_Root"), {QStringLiteral("RootId")},
                                     QStringLiteral("chain"), QStringLiteral("T01"), {QStringLiteral("Id")}});
        }
        if (i == 3 || i == 12) {
            t.columns.push_back({QStringLiteral("Code"), QStringLiteral("varchar(20)"), false, {}, {}, {}});
            t.uniqueIndexes.push_back({QStringLiteral("UX_") + t.name + QStringLiteral("_Code"), {QStringLiteral("Code")}, {}});
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

SchemaDescription description()
{
    SchemaDescription d;
    d.tables.push_back(orders(QStringLiteral("Orders"), QStringLiteral("Note")));
    d.tables.push_back(orders(QStringLiteral("Contacts"), QStringLiteral("Email")));
    for (TableDescription &t : chain())
        d.tables.push_back(std::move(t));
    return d;
}

FillOptions optionsFor(const QStringList &tables, qint32 rows)
{
    std::vector<std::pair<QString, TableSettings>> entries;
    for (const QString &table : tables)
        entries.emplace_back(table, TableSettings({.Rows = rows}));
    return FillOptions({.Tables = NameMap<TableSettings>(std::move(entries))});
}

QStringList chainNames()
{
    QStringList names;
    for (int i = 0; i < ChainTables; ++i)
        names << QStringLiteral("chain.T%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    return names;
}

struct Bench
{
    quint16 port = 0;
    QByteArray caPem;
    QString password;
    std::shared_ptr<sql::SqlService> sql;
    sql::SqlTarget target{QString(), QStringLiteral("Bench"), sql::SqlSignIn::SqlLogin, false, QStringLiteral("bench")};

    void connect()
    {
        target = target.WithServer(QStringLiteral("localhost,%1").arg(port));
        auto passwords = std::make_shared<sql::SqlPasswords>(std::make_shared<vintrell::testing::MemorySecretStore>());
        passwords->Set(target.Server(), QStringLiteral("bench"), password, false);
        sql::SqlServiceSettings settings;
        settings.trustedCaPem = caPem;
        sql = std::make_shared<sql::SqlService>(nullptr, passwords, settings);
    }

    FillSummary fill(const FillOptions &options)
    {
        PlentorService front(sql);
        return QCoro::waitFor(front.FillAsync(target, options, Reference, {}, {}));
    }
};

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

/// The median of three timed runs.
double median3(const char *label, qint64 rows, const std::function<void()> &work)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(seconds(work));
        std::printf("  %s run %d: %.2f s = %.0f rows/s\n", label, i + 1, runs.back(), double(rows) / runs.back());
        std::fflush(stdout);
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

/// Reads the fill state of the chain and makes all its rows without copying them; returns the
/// bytes the state's parent pools and unique sets hold at the end (from the allocator's count)
/// and the pool tuples and unique keys.
struct StateMemory
{
    qint64 poolTuples = 0;
    qint64 poolBytes = 0;
    qint64 uniqueKeys = 0;
    qint64 uniqueBytes = 0;
};

QCoro::Task<StateMemory> chainState(Bench *bench, FillOptions options)
{
    const sql::DatabaseSchema schema = co_await bench->sql->ReadSchemaAsync(bench->target, {});
    const FillPlan plan = FillPlanner::Plan(schema, options, Reference, &engine::HoldsLanguage);
    auto connection = co_await bench->sql->OpenAsync(bench->target, {});
    const size_t before = mallinfo2().uordblks;
    FillState state = co_await FillStateReader::ReadAsync(connection.get(), plan, options, {});
    connection->Close();
    for (const TableFill &table : plan.Tables()) {
        RowMaker maker(table, options, state, Reference);
        auto rows = maker.Rows();
        while (rows.Next()) { }
    }
    StateMemory m;
    const qint64 grown = qint64(mallinfo2().uordblks) - qint64(before);
    for (const auto &[name, pool] : state.ParentRows) {
        m.poolTuples += pool.Count();
        // The pools of this schema hold int keys: no value owns memory of its own.
        m.poolBytes += qint64(pool.Count()) * pool.Width() * qint64(sizeof(FillValue));
    }
    for (const auto &[name, keys] : state.UniqueKeys)
        m.uniqueKeys += keys.size();
    m.uniqueBytes = grown - m.poolBytes;
    co_return m;
}

/// Makes the rows of the planned tables of `options` over a fill state read from the server,
/// without copying them anywhere: the row making alone, in rows per second.
QCoro::Task<double> makeOnly(Bench *bench, FillOptions options)
{
    const sql::DatabaseSchema schema = co_await bench->sql->ReadSchemaAsync(bench->target, {});
    const FillPlan plan = FillPlanner::Plan(schema, options, Reference, &engine::HoldsLanguage);
    auto connection = co_await bench->sql->OpenAsync(bench->target, {});
    FillState state = co_await FillStateReader::ReadAsync(connection.get(), plan, options, {});
    connection->Close();
    QElapsedTimer t;
    t.start();
    const qint64 cpuBefore = threadCpuNs();
    qint64 made = 0;
    for (const TableFill &table : plan.Tables()) {
        RowMaker maker(table, options, state, Reference);
        auto rows = maker.Rows();
        while (rows.Next())
            ++made;
    }
    const double rate = double(made) / (double(t.nsecsElapsed()) / 1e9);
    // The thread's own CPU time as well: on a shared machine it moves less than the wall clock.
    std::printf("   rows made alone: %.0f rows/s, %.0f ns of thread CPU time a row\n", rate,
                double(threadCpuNs() - cpuBefore) / double(std::max<qint64>(made, 1)));
    co_return rate;
}

/// Runs one fill of `rows` rows of the step 2 table in this process (a child of the benchmark)
/// and prints its peak RSS.
int child(Bench &bench, qint64 rows)
{
    bench.connect();
    bench.fill(optionsFor({QStringLiteral("dbo.Orders")}, qint32(rows)));
    std::printf("%lld\n", peakRssKiB());
    return 0;
}

qint64 childPeak(const QString &self, const Bench &bench, qint64 rows)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--child"), QString::number(rows), QString::number(bench.port), QString::fromUtf8(bench.caPem.toBase64())});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Bench bench;
    if (args.value(1) == QStringLiteral("--child")) {
        bench.port = quint16(args.value(3).toUInt());
        bench.caPem = QByteArray::fromBase64(args.value(4).toLatin1());
        bench.password = qEnvironmentVariable(PasswordVariable.toLatin1().constData());
        return child(bench, args.value(2).toLongLong());
    }
    const qint64 rows = args.size() > 1 ? args[1].toLongLong() : 1000000;
    const QString steps = args.size() > 2 ? args[2] : QStringLiteral("12345");

    QTemporaryDir dir;
    json fixture = MakeSchemaFixture(description());
    json columns = json::array();
    for (int i = 0; i < 10; ++i)
        columns.push_back({{"name", bench::ColumnNames[i]}, {"type", bench::ColumnTypes[i]}});
    fixture["tables"].push_back({{"name", "[dbo].[Bench]"}, {"columns", columns}});
    for (json &table : fixture["tables"])
        table["discard"] = true;
    QFile fixtureFile(dir.filePath(QStringLiteral("bench.json")));
    fixtureFile.open(QIODevice::WriteOnly);
    fixtureFile.write(QByteArray::fromStdString(fixture.dump()));
    fixtureFile.close();

    bench.password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    qputenv(PasswordVariable.toLatin1().constData(), bench.password.toUtf8());
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    server.start(QStringLiteral(SERVER_PROGRAM),
                 {QStringLiteral("--fixture"), fixtureFile.fileName(), QStringLiteral("--ca-out"), caFile,
                  QStringLiteral("--user"), QStringLiteral("bench"), QStringLiteral("--password-env"), PasswordVariable});
    QByteArray banner;
    while (!banner.contains('\n') && server.waitForReadyRead(30000))
        banner += server.readAllStandardOutput();
    if (!banner.startsWith("port ")) {
        std::fprintf(stderr, "the test server did not start: %s\n", banner.constData());
        return 1;
    }
    bench.port = quint16(banner.mid(5).trimmed().toUInt());
    QFile ca(caFile);
    ca.open(QIODevice::ReadOnly);
    bench.caPem = ca.readAll();
    bench.connect();
    std::printf("rows: %lld; load average at start: ", rows);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("%s", load.readAll().constData());
    std::printf("\n");

    {
        const FillPlan plan = FillPlanner::Plan(QCoro::waitFor(bench.sql->ReadSchemaAsync(bench.target, {})),
                                                optionsFor({QStringLiteral("dbo.Orders"), QStringLiteral("dbo.Contacts")}, 1),
                                                Reference, &engine::HoldsLanguage);
        for (const TableFill &table : plan.Tables()) {
            std::printf("%s:", qPrintable(table.FullName()));
            for (const ColumnFill &column : table.Columns())
                std::printf(" %s=%s", qPrintable(column.Name()),
                            qPrintable(column.Generator().isEmpty() ? enumName(column.Role()) : column.Generator()));
            std::printf("\n");
        }
    }

    double bare = 0;
    {
        tds::ConnectionOptions o;
        o.dataSource = bench.target.Server();
        o.trustedCaPem = bench.caPem;
        o.credential = tds::SqlCredential{QStringLiteral("bench"), tds::SecretText(bench.password)};
        tds::Connection c(o);
        QCoro::waitFor(c.OpenAsync());
        const double s = median3("bare bulk copy", rows, [&] { QCoro::waitFor(bench::CopyRowsAsync(&c, rows)); });
        bare = double(rows) / s;
        // The fill copies in batches of the runner's size, each ending in a round trip.
        const double batched = median3("bare bulk copy in batches", rows, [&] {
            QCoro::waitFor(bench::CopyRowsAsync(&c, rows, FillRunner::BatchSize));
        });
        c.Close();
        std::printf("1. bare bulk copy:            %9.0f rows/s (median of 3); in batches of %d rows as a fill copies: "
                    "%.0f rows/s\n",
                    bare, FillRunner::BatchSize, double(rows) / batched);
    }
    const auto fillStep = [&](const char *label, const QStringList &tables, qint32 each, qint64 total) {
        const double s = median3(label, total, [&] { bench.fill(optionsFor(tables, each)); });
        const double rate = double(total) / s;
        std::printf("%s %9.0f rows/s (median of 3) = %.2f of bare bulk copy\n", label, rate, rate / bare);
        return rate;
    };
    // Each fill step also times its row making alone, so docs/performance.md can tell the rows' cost
    // from the copy's.
    const auto makeStep = [&](const QStringList &tables, qint32 each) {
        std::vector<double> rates;
        for (int i = 0; i < 3; ++i)
            rates.push_back(QCoro::waitFor(makeOnly(&bench, optionsFor(tables, each))));
        std::sort(rates.begin(), rates.end());
        std::printf("   its rows made alone (no copy): %9.0f rows/s (median of 3)\n", rates[1]);
    };
    // The row making alone of step 2 (m), step 3 (p) and step 4 (c), for a profiler.
    if (steps.contains(u'm'))
        makeStep({QStringLiteral("dbo.Orders")}, qint32(rows));
    if (steps.contains(u'p'))
        makeStep({QStringLiteral("dbo.Contacts")}, qint32(rows));
    if (steps.contains(u'c'))
        makeStep(chainNames(), qint32(rows / ChainTables));
    if (steps.contains(u'2')) {
        fillStep("2. engine fill, one person:  ", {QStringLiteral("dbo.Orders")}, qint32(rows), rows);
        makeStep({QStringLiteral("dbo.Orders")}, qint32(rows));
    }
    if (steps.contains(u'3')) {
        fillStep("3. engine fill, two persons: ", {QStringLiteral("dbo.Contacts")}, qint32(rows), rows);
        makeStep({QStringLiteral("dbo.Contacts")}, qint32(rows));
    }
    if (steps.contains(u'4')) {
        const qint32 each = qint32(rows / ChainTables);
        fillStep("4. engine fill, 20 tables:   ", chainNames(), each, qint64(each) * ChainTables);
        makeStep(chainNames(), each);
        const StateMemory m = QCoro::waitFor(chainState(&bench, optionsFor(chainNames(), each)));
        std::printf("   state of step 4: parent pools %lld tuples, %.1f MB; unique sets %lld keys, %.1f MB\n", m.poolTuples,
                    double(m.poolBytes) / 1e6, m.uniqueKeys, double(m.uniqueBytes) / 1e6);
    }
    if (steps.contains(u'2')) {
        const QString self = QCoreApplication::applicationFilePath();
        const qint64 small = childPeak(self, bench, qMin<qint64>(100000, rows));
        const qint64 large = childPeak(self, bench, rows);
        std::printf("   peak RSS of step 2 (child processes): %lld KiB at %lld rows, %lld KiB at %lld rows (+%.1f MB)\n",
                    small, qMin<qint64>(100000, rows), large, rows, double(large - small) / 1024.0);
    }
    if (steps.contains(u'5')) {
        const QString path = dir.filePath(QStringLiteral("fill.sql"));
        qint64 bytes = 0;
        const double s = median3("script", rows, [&] {
            PlentorService front(bench.sql);
            QCoro::waitFor(front.WriteScriptAsync(bench.target, optionsFor({QStringLiteral("dbo.Orders")}, qint32(rows)), path,
                                                  Reference, core::DateTimeOffset(Reference, 0), {}));
            bytes = QFileInfo(path).size();
        });
        // The reference: the same bytes as lines of the script's typical length through the same
        // buffered writer into a file that is synced at the end, as the script's file is.
        QFile head(path);
        head.open(QIODevice::ReadOnly);
        head.seek(QFileInfo(path).size() / 2);
        head.readLine();
        const QString line = QString::fromUtf8(head.readLine()).chopped(1);
        head.close();
        const QString plainPath = dir.filePath(QStringLiteral("plain.sql"));
        const double plain = median3("plain write", rows, [&] {
            QFile file(plainPath);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            {
                ScriptWriter writer(&file);
                const qint64 lineBytes = line.toUtf8().size() + 1;
                for (qint64 written = 0; written < bytes; written += lineBytes)
                    writer.WriteLine(line, {});
                writer.Flush();
            }
            file.flush();
            ::fsync(file.handle());
            file.close();
        });
        std::printf("5. script: %lld bytes, %.1f MB/s, %.0f rows/s; plain write of the same bytes %.1f MB/s; ratio %.2f\n",
                    bytes, double(bytes) / s / 1e6, double(rows) / s, double(bytes) / plain / 1e6, plain / s);
    }
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
