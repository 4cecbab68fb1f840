// Reads and assembles the schema of a generated catalog of 5,000 tables and 60,000 columns,
// first through the fixture reader, then over our TDS client from the TDS test server on
// loopback, and prints the time per read and the peak memory.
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
#include "tests/tds/server/testserver.h"

#include <sys/resource.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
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

// The fixture as the TDS test server reads it.
nlohmann::ordered_json toJson(const Fixture &fixture)
{
    using Json = nlohmann::ordered_json;
    Json queries = Json::array();
    for (const auto &batch : fixture.Batches) {
        Json results = Json::array();
        for (const FixtureResult &set : batch->Results) {
            Json columns = Json::array();
            for (const FixtureColumn &c : set.Columns)
                columns.push_back({{"name", c.Name.toStdString()}, {"type", c.Type.toStdString()}});
            Json rows = Json::array();
            for (const auto &row : set.Rows) {
                Json values = Json::array();
                for (const SqlValue &value : row)
                    values.push_back(std::visit(
                        [](const auto &v) -> Json {
                            using T = std::decay_t<decltype(v)>;
                            if constexpr (std::is_same_v<T, std::monostate>)
                                return nullptr;
                            else if constexpr (std::is_same_v<T, QString>)
                                return v.toStdString();
                            else if constexpr (std::is_same_v<T, DateTime>)
                                return v.ToString(u"yyyy-MM-ddTHH:mm:ss.fff").toStdString();
                            else if constexpr (std::is_same_v<T, QByteArray>)
                                return "0x" + v.toHex().toStdString();
                            else
                                return v;
                        },
                        value));
                rows.push_back(std::move(values));
            }
            results.push_back({{"columns", std::move(columns)}, {"rows", std::move(rows)}});
        }
        queries.push_back({{"text", batch->Text.toStdString()},
                           {"match", batch->Prefix ? "prefix" : "exact"},
                           {"results", std::move(results)}});
    }
    return Json{{"queries", std::move(queries)}};
}

QCoro::Task<bool> openAsync(vintrell::tds::Connection *connection)
{
    co_await connection->OpenAsync();
    co_return true;
}

std::vector<double> overTds(const Fixture &fixture, int repetitions)
{
    namespace ts = vintrell::tds::testserver;
    QTemporaryDir folder;
    ts::TestCertificates certificates;
    if (!ts::TestCertificates::Make(folder.path(), certificates))
        throw std::runtime_error("openssl could not make the test certificates");
    ts::TestServer::Settings settings;
    settings.fixture = toJson(fixture);
    settings.certificatePem = certificates.serverCertPem;
    settings.privateKeyPem = certificates.serverKeyPem;
    settings.userName = QStringLiteral("bench");
    settings.password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ts::TestServer server(settings);
    const quint16 port = server.start();

    vintrell::tds::ConnectionOptions options;
    options.dataSource = QStringLiteral("localhost,%1").arg(port);
    options.trustedCaPem = certificates.caPem;
    options.credential = vintrell::tds::SqlCredential{settings.userName,
                                                      vintrell::tds::SecretText(settings.password)};
    vintrell::tds::Connection connection(options);
    syncWait(openAsync(&connection));

    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < repetitions; ++i) {
        timer.start();
        const DatabaseSchema schema = syncWait(ReadSchemaOverTdsAsync(&connection, options.dataSource, {}));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (schema.Tables().size() != size_t(Tables))
            throw std::runtime_error("unexpected schema over TDS");
    }
    server.stop();
    return times;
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
    printTimes("TDS client and test server: read and assembly", overTds(fixture, repetitions));
    return 0;
}
