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

constexpr int Tables = 5000;
constexpr int ColumnsPerTable = 12;
constexpr int Schemas = 10;
constexpr int Views = 500;

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

SqlValue text(const QString &value) { return value; }

struct ColumnShape
{
    const char16_t *name;
    const char16_t *type;
    qint16 length;
    quint8 precision;
    quint8 scale;
    bool nullable;
};

const ColumnShape Shapes[ColumnsPerTable] = {
    {u"Id", u"int", 4, 10, 0, false},
    {u"Name", u"nvarchar", 200, 0, 0, false},
    {u"Email", u"nvarchar", 400, 0, 0, true},
    {u"Amount", u"decimal", 9, 18, 2, false},
    {u"CreatedAt", u"datetime2", 8, 27, 7, false},
    {u"IsActive", u"bit", 1, 1, 0, false},
    {u"Counter", u"bigint", 8, 19, 0, true},
    {u"RowKey", u"uniqueidentifier", 16, 0, 0, false},
    {u"Code", u"char", 10, 0, 0, true},
    {u"Notes", u"nvarchar", -1, 0, 0, true},
    {u"ParentId", u"int", 4, 10, 0, true},
    {u"Score", u"float", 8, 53, 0, true},
};

Fixture generate(const Fixture &layout)
{
    Fixture fixture;
    fixture.DataSource = layout.DataSource;
    fixture.Batches.push_back(layout.Batches[0]);
    auto catalog = std::make_shared<FixtureBatch>(*layout.Batches[1]);
    std::vector<FixtureResult> &sets = catalog->Results;
    for (size_t i = 2; i < sets.size(); ++i)
        sets[i].Rows.clear();

    const SqlValue created = DateTime(2024, 1, 15, 9, 30, 0);
    const SqlValue yes = true, no = false, null = std::monostate{};
    const QString collation = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");

    for (int s = 0; s < Schemas; ++s)
        sets[2].Rows.push_back({qint32(5 + s), text(QStringLiteral("S%1").arg(s)), text(QStringLiteral("dbo"))});

    // Tables in schema, then name order; object ids follow that order.
    for (int t = 0; t < Tables; ++t) {
        const qint32 id = 100000 + t;
        const QString schema = QStringLiteral("S%1").arg(t / (Tables / Schemas));
        const QString name = QStringLiteral("Table%1").arg(t, 5, 10, QLatin1Char('0'));
        sets[3].Rows.push_back({id, schema, name, created, created, text(QStringLiteral("PRIMARY")), no,
                                text(QStringLiteral("NON_TEMPORAL_TABLE")), null, no, no, no, no, null,
                                null, null, null, null});
        for (int c = 0; c < ColumnsPerTable; ++c) {
            const ColumnShape &shape = Shapes[c];
            const bool isText = QStringView(shape.type).contains(u"char");
            sets[4].Rows.push_back({id, qint32(c + 1), QString::fromUtf16(shape.name),
                                    QString::fromUtf16(shape.type), text(QStringLiteral("sys")), no,
                                    shape.length, shape.precision, shape.scale, SqlValue(shape.nullable),
                                    SqlValue(c == 0), c == 0 ? text(QStringLiteral("1")) : null,
                                    c == 0 ? text(QStringLiteral("1")) : null, null, no,
                                    c == 4 ? text(QStringLiteral("DF_%1_CreatedAt").arg(name)) : null,
                                    c == 4 ? text(QStringLiteral("(sysutcdatetime())")) : null,
                                    isText ? SqlValue(collation) : null, no, no, null, null, null,
                                    null, null, null});
        }
        sets[5].Rows.push_back({id, qint32(1), QStringLiteral("PK_%1").arg(name), text(QStringLiteral("CLUSTERED")),
                                yes, yes, no, no, null});
        sets[5].Rows.push_back({id, qint32(2), QStringLiteral("IX_%1_Name").arg(name),
                                text(QStringLiteral("NONCLUSTERED")), no, no, no, no, null});
        sets[6].Rows.push_back({id, qint32(1), text(QStringLiteral("Id")), no, no});
        sets[6].Rows.push_back({id, qint32(2), text(QStringLiteral("Name")), no, no});
        sets[6].Rows.push_back({id, qint32(2), text(QStringLiteral("Email")), no, yes});
        if (t > 0) {
            const QString parent = QStringLiteral("Table%1").arg(t - 1, 5, 10, QLatin1Char('0'));
            const QString parentSchema = QStringLiteral("S%1").arg((t - 1) / (Tables / Schemas));
            sets[7].Rows.push_back({qint32(200000 + t), id, QStringLiteral("FK_%1_%2").arg(name, parent),
                                    parentSchema, parent, text(QStringLiteral("NO_ACTION")),
                                    text(QStringLiteral("NO_ACTION")), no, no});
        }
        if (t % 5 == 0)
            sets[9].Rows.push_back({id, QStringLiteral("CK_%1_Amount").arg(name), text(QStringLiteral("Amount")),
                                    text(QStringLiteral("([Amount]>=(0))")), no});
        sets[23].Rows.push_back({id, qint64(t * 10), qint64(16), qint64(12), qint64(8)});
    }
    for (int t = 1; t < Tables; ++t)
        sets[8].Rows.push_back({qint32(200000 + t), text(QStringLiteral("ParentId")), text(QStringLiteral("Id"))});

    for (int v = 0; v < Views; ++v) {
        const qint32 id = 300000 + v;
        sets[11].Rows.push_back({id, text(QStringLiteral("S%1").arg(v / (Views / Schemas))),
                                 QStringLiteral("View%1").arg(v, 4, 10, QLatin1Char('0')),
                                 text(QStringLiteral("VIEW")), created, created,
                                 QStringLiteral("CREATE VIEW v%1 AS SELECT 1 AS Id").arg(v), no, yes, yes, null});
        for (int c = 0; c < 3; ++c)
            sets[12].Rows.push_back({id, qint32(c + 1), QStringLiteral("C%1").arg(c), text(QStringLiteral("int")),
                                     text(QStringLiteral("sys")), no, qint16(4), quint8(10), quint8(0), yes, no, null});
    }

    // Descriptions: every table and every other column; sorted by class, major, minor, name.
    for (int t = 0; t < Tables; ++t) {
        const qint32 id = 100000 + t;
        for (int c = 0; c <= ColumnsPerTable; c += 2)
            sets[22].Rows.push_back({quint8(1), id, qint32(c), text(QStringLiteral("MS_Description")),
                                     QStringLiteral("Description of %1.%2").arg(t).arg(c)});
    }
    // Sets 16-21 keep no rows; set 1 and 2 keep the template's.
    fixture.Batches.push_back(std::move(catalog));
    return fixture;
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
    const Fixture fixture = generate(Fixture::load(layoutPath));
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
