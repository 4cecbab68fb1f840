// Reads and assembles the schema of a generated catalog of 5,000 tables and 60,000 columns,
// first through the fixture reader, then over our TDS client from the TDS test server on
// loopback, and prints the time per read and the peak memory. The test server is the
// tds_test_server program, and the TDS client runs in a new process of this program of its own,
// so that the client's first read and its peak memory are measured without the fixture or the
// server beside them.
//
// Usage: sql_schema_bench [fixture-template.json] [repetitions]
// The template (tests/sql/data/catalog-onprem.json by default) gives the column layout of
// every result set; the rows are generated here.

#include "sql/schemareader.h"
#include "sql/tdsqueryconnection.h"
#include "sql/tds/connection.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/generatedcatalog.h"
#include "tests/sql/support/syncwait.h"
#include "bench/benchloopback.h"

#include <sys/resource.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vintrell::sql;
using namespace vintrell::sql::testing;

namespace {

constexpr int Tables = GeneratedCatalog::Tables;
constexpr int ColumnsPerTable = GeneratedCatalog::ColumnsPerTable;

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QCoro::Task<bool> openAsync(vintrell::tds::Connection *connection)
{
    co_await connection->OpenAsync();
    co_return true;
}

// The client's side, in a process of its own: connects, reads the schema `repetitions` times
// and prints the first read, the others and its peak memory.
int runClient(quint16 port, const QString &caFile, int repetitions, qint64 serverPid)
{
    QFile ca(caFile);
    if (!ca.open(QIODevice::ReadOnly))
        return 1;
    vintrell::tds::ConnectionOptions options;
    options.dataSource = QStringLiteral("localhost,%1").arg(port);
    options.trustedCaPem = ca.readAll();
    options.credential = vintrell::tds::SqlCredential{
        QStringLiteral("bench"), vintrell::tds::SecretText(qEnvironmentVariable("VINTRELL_TDS_PASSWORD"))};
    vintrell::tds::Connection connection(options);
    syncWait(openAsync(&connection));
    // From /proc: the peak of getrusage would carry the peak of the process this one was forked
    // from across the exec.
    const auto peakKb = [] { return long(vintrell::bench::procValue("/proc/self/status", "VmHWM")); };
    const long connectedKb = peakKb();

    std::vector<double> times;
    long firstPeakKb = 0;
    double firstCpu = 0, firstServerCpu = 0;
    long firstFaults = 0;
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    QElapsedTimer timer;
    for (int i = 0; i < repetitions; ++i) {
        const double cpuBefore = vintrell::bench::cpuSeconds();
        const double serverBefore = vintrell::bench::processCpuSeconds(serverPid);
        const long faultsBefore = minorFaults();
        timer.start();
        const DatabaseSchema schema = syncWait(ReadSchemaOverTdsAsync(&connection, options.dataSource, {}));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        const double cpu = vintrell::bench::cpuSeconds() - cpuBefore;
        const double serverCpu = vintrell::bench::processCpuSeconds(serverPid) - serverBefore;
        if (i == 0) {
            firstPeakKb = peakKb();
            firstCpu = cpu;
            firstServerCpu = serverCpu;
            firstFaults = minorFaults() - faultsBefore;
        } else {
            std::printf("TDS client: read %d %.1f ms (%.0f ms of client CPU, %.0f ms of server CPU, %ld page faults)\n",
                        i + 1, times.back(), cpu * 1000, serverCpu * 1000, minorFaults() - faultsBefore);
        }
        if (schema.Tables().size() != size_t(Tables))
            throw std::runtime_error("unexpected schema over TDS");
    }
    std::printf("TDS client (a new process): first read %.1f ms (%.0f ms of client CPU, %.0f ms of server CPU, %ld page "
                "faults); peak RSS %ld MB after connecting, %ld MB after the first read\n",
                times.front(), firstCpu * 1000, firstServerCpu * 1000, firstFaults, connectedKb / 1024,
                firstPeakKb / 1024);
    std::sort(times.begin() + 1, times.end());
    if (times.size() > 1)
        std::printf("TDS client: reads 2 to %zu: fastest %.1f ms, median %.1f ms, slowest %.1f ms; peak RSS %ld MB\n",
                    times.size(), times[1], times[1 + (times.size() - 1) / 2], times.back(), peakKb() / 1024);
    return 0;
}

// Serves the fixture from tds_test_server and reads it from a new client process.
int overTds(const Fixture &fixture, int repetitions)
{
    QTemporaryDir folder;
    QFile fixtureFile(folder.filePath(QStringLiteral("catalog.json")));
    if (!fixtureFile.open(QIODevice::WriteOnly))
        return 1;
    fixtureFile.write(QByteArray::fromStdString(GeneratedCatalog::serverFixture(fixture).dump()));
    fixtureFile.close();
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    vintrell::bench::ServerProcess server(QStringLiteral(SERVER_PROGRAM), fixtureFile.fileName(),
                                          QStringLiteral("bench"), password);
    if (!server.ok())
        return 1;
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), password);
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--client"), QString::number(server.port()), server.caFile(),
                  QString::number(repetitions), QString::number(server.pid())});
    client.waitForFinished(-1);
    std::printf("test server: peak RSS %lld MB\n", server.peakRssKiB() / 1024);
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : 1;
}

void printTimes(const char *what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%s over %zu runs: fastest %.1f ms, median %.1f ms, slowest %.1f ms; peak RSS %ld MB\n",
                what, times.size(), times.front(), times[times.size() / 2], times.back(),
                peakRssKb() / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 4 && QByteArray(argv[1]) == "--client")
        return runClient(quint16(atoi(argv[2])), QString::fromLocal8Bit(argv[3]), std::max(1, atoi(argv[4])),
                         argc > 5 ? atoll(argv[5]) : 0);
    const QString layoutPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                        : QStringLiteral(BENCH_DATA_DIR "/catalog-onprem.json");
    const int repetitions = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QElapsedTimer timer;
    timer.start();
    const Fixture fixture = GeneratedCatalog::generate(Fixture::load(layoutPath));
    size_t rows = 0;
    for (const FixtureResult &set : fixture.Batches[1]->Results)
        rows += set.Rows.size();
    std::printf("generated %d tables, %d columns, %zu catalog rows in %lld ms; peak RSS %ld MB\n",
                Tables, Tables * ColumnsPerTable, rows, timer.elapsed(), peakRssKb() / 1024);

    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        FixtureConnection connection(fixture);
        timer.restart();
        const DatabaseSchema schema = syncWait(SchemaReader::ReadAsync(&connection, {}));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        size_t columns = 0;
        for (const TableInfo &table : schema.Tables())
            columns += table.Columns().size();
        if (schema.Tables().size() != size_t(Tables) || columns != size_t(Tables * ColumnsPerTable)) {
            std::fprintf(stderr, "unexpected schema: %zu tables, %zu columns\n", schema.Tables().size(), columns);
            return 1;
        }
    }
    printTimes("fixture reader: read and assembly", times);
    std::fflush(stdout);
    return overTds(fixture, repetitions);
}
