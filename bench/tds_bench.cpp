// Rows per second read by our TDS client from the test server (a 10-column result of
// 1,000,000 rows over TLS on loopback; the server is the tds_test_server program in its own
// process, so this process holds only the client), three reads and their median; the raw
// loopback throughput of the same bytes through a TLS session of the client's kind on both ends,
// and what share of it the client reaches; and the same read through tedious when tests/peers
// is installed. A program, not a test: build it without sanitizers.
//   tds_bench [rows]
#include "bench/benchloopback.h"
#include "sql/tds/connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace vintrell;
using namespace vintrell::tds;
using json = nlohmann::ordered_json;

namespace {

const char Query[] = "SELECT TOP (1000000) * FROM dbo.Bench";

json fixture(qint64 rows)
{
    json columns = json::array();
    const std::pair<const char *, const char *> types[] = {
        {"id", "int"}, {"big", "bigint"}, {"name", "nvarchar(40)"}, {"amount", "decimal(18,4)"}, {"ratio", "float"},
        {"created", "datetime2(7)"}, {"active", "bit"}, {"uid", "uniqueidentifier"}, {"hash", "varbinary(16)"}, {"day", "date"}};
    for (const auto &[name, type] : types)
        columns.push_back({{"name", name}, {"type", type}});
    json rowsJson = json::array();
    for (int i = 0; i < 16; ++i)
        rowsJson.push_back(json::array({i, 1000000000000LL + i, "Customer name " + std::to_string(i), "12345.6789", 0.5 + i,
                                        "2024-05-06T07:08:09.1234567", i % 2 == 0, "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                        "0x00112233445566778899AABBCCDDEEFF", "2024-05-06"}));
    json f;
    f["queries"] = json::array({{{"text", Query}, {"results", json::array({{{"columns", columns}, {"rows", rowsJson}, {"repeat", rows}}})}}});
    return f;
}

QCoro::Task<qint64> readAll(Connection *c)
{
    auto reader = co_await c->ExecuteReaderAsync(SqlCommand(QString::fromLatin1(Query), {}, 0));
    qint64 rows = 0;
    while (co_await reader->ReadAsync()) {
        for (int i = 0; i < reader->FieldCount(); ++i)
            (void)reader->GetValue(i);
        ++rows;
    }
    co_return rows;
}

struct Timed
{
    qint64 rows = 0;
    double seconds = 0;
    qint64 wireBytes = 0;
    double cpuSeconds = 0;
    double serverCpuSeconds = 0;
};

Timed timedRead(Connection &c, qint64 serverPid)
{
    // The client reads its socket with read(), which the read counter sees; the rest of this
    // process reads next to nothing meanwhile.
    const qint64 before = bench::procValue("/proc/self/io", "rchar");
    const double cpuBefore = bench::cpuSeconds();
    const double serverBefore = bench::processCpuSeconds(serverPid);
    QElapsedTimer t;
    t.start();
    Timed out;
    out.rows = QCoro::waitFor(readAll(&c));
    out.seconds = double(t.nsecsElapsed()) / 1e9;
    out.cpuSeconds = bench::cpuSeconds() - cpuBefore;
    out.serverCpuSeconds = bench::processCpuSeconds(serverPid) - serverBefore;
    out.wireBytes = bench::procValue("/proc/self/io", "rchar") - before;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    QFile fixtureFile(dir.filePath(QStringLiteral("bench.json")));
    fixtureFile.open(QIODevice::WriteOnly);
    fixtureFile.write(QByteArray::fromStdString(fixture(rows).dump()));
    fixtureFile.close();
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bench::ServerProcess server(QStringLiteral(SERVER_PROGRAM), fixtureFile.fileName(), QStringLiteral("bench"), password);
    if (!server.ok())
        return 1;
    const quint16 port = server.port();

    ConnectionOptions o;
    o.dataSource = QStringLiteral("localhost,%1").arg(port);
    o.trustedCaPem = server.caPem();
    o.credential = SqlCredential{QStringLiteral("bench"), SecretText(password)};
    Connection c(o);
    QCoro::waitFor(c.OpenAsync());
    std::vector<Timed> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(timedRead(c, server.pid()));
        const Timed &r = runs.back();
        std::printf("ours:    %lld rows of 10 columns in %.2f s = %.0f rows/s (%.1f MB/s of TLS, %lld bytes;"
                    " %.2f s of client CPU, %.2f s of server CPU)\n",
                    r.rows, r.seconds, double(r.rows) / r.seconds, double(r.wireBytes) / r.seconds / 1e6, r.wireBytes,
                    r.cpuSeconds, r.serverCpuSeconds);
    }
    c.Close();
    std::sort(runs.begin(), runs.end(), [](const Timed &a, const Timed &b) { return a.seconds < b.seconds; });
    const Timed &median = runs[1];
    const double ours = double(median.rows) / median.seconds;
    std::printf("median:  %.0f rows/s (best %.0f rows/s); peak RSS of the client %lld KiB\n", ours,
                double(runs[0].rows) / runs[0].seconds, bench::procValue("/proc/self/status", "VmHWM"));

    // The same bytes through a bare TLS channel, best of three: the ceiling any client could
    // reach here.
    const bench::RawLoopback raw = bench::bestRawLoopback(median.wireBytes, 3);
    if (raw.tlsSeconds > 0) {
        std::printf("raw:     %lld bytes over loopback TCP in %.3f s = %.1f MB/s; through TLS in %.3f s = %.1f MB/s\n",
                    median.wireBytes, raw.plainSeconds, double(median.wireBytes) / raw.plainSeconds / 1e6,
                    raw.tlsSeconds, double(median.wireBytes) / raw.tlsSeconds / 1e6);
        std::printf("ratio:   ours (median) / raw TCP = %.2f, ours / raw TLS = %.2f\n", raw.plainSeconds / median.seconds,
                    raw.tlsSeconds / median.seconds);
    }

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString script = QStringLiteral(BENCH_DIR "/tedious_bench.js");
    if (node.isEmpty() || !QFile::exists(QStringLiteral(BENCH_DIR "/../tests/peers/node_modules/tedious/package.json"))) {
        std::printf("tedious: not installed (npm ci in tests/peers)\n");
        return 0;
    }
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), password);
    peer.setProcessEnvironment(env);
    peer.start(node, {script, QString::number(port), server.caFile(), QString::fromLatin1(Query)});
    peer.waitForFinished(-1);
    const QByteArray out = peer.readAllStandardOutput().trimmed();
    const double theirs = out.split(' ').value(0).toDouble();
    std::printf("tedious: %s rows/s\n", out.constData());
    if (theirs > 0)
        std::printf("ratio:   ours / tedious = %.2f\n", ours / theirs);
    return 0;
}
