// Bulk copy into the test server on loopback: rows per second of our BulkCopy for a 10-column
// table (ints, decimals, nvarchar(50), datetime2, uniqueidentifier), the peak RSS of this
// process after 100,000 and after all rows (rows stream from a generator, so it must stay flat),
// tedious's bulk load of the same rows when tests/peers is installed, and the raw loopback
// throughput of the bytes our client put on the wire, sent through a plain TCP socket and through
// a TLS session like the client's. The server is the tds_test_server program in its own process;
// its table only counts rows. A program, not a test: build it without sanitizers.
//   tds_bulkcopy_bench [rows]
#include "bench/benchloopback.h"
#include "bench/bulkbenchrows.h"
#include "sql/tds/bulkcopy.h"
#include "sql/tds/detail/packetwriter.h"
#include "tests/sql/tds/server/testserver.h"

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

using namespace vintrell;
using namespace vintrell::tds;
using json = nlohmann::ordered_json;
using bench::ColumnNames;
using bench::ColumnTypes;
using bench::GeneratedRows;
using bench::cpuSeconds;
using bench::procValue;
using bench::processCpuSeconds;

namespace {

struct Timed
{
    qint64 rows = 0;
    double seconds = 0;
    qint64 wireBytes = 0;
    qint64 peakRssKiB = 0;
    double cpuSeconds = 0;
    double serverCpuSeconds = 0;
};

Timed timedCopy(Connection &c, qint64 rows, qint64 serverPid)
{
    const double serverBefore = processCpuSeconds(serverPid);
    QElapsedTimer t;
    // The writer thread sends with send(), which the write counter does not see: add its bytes.
    const qint64 before = procValue("/proc/self/io", "wchar") + detail::PacketWriter::totalBytesSent();
    const double cpuBefore = cpuSeconds();
    t.start();
    Timed out;
    out.rows = QCoro::waitFor(bench::CopyRowsAsync(&c, rows));
    out.seconds = double(t.nsecsElapsed()) / 1e9;
    out.cpuSeconds = cpuSeconds() - cpuBefore;
    out.wireBytes = procValue("/proc/self/io", "wchar") + detail::PacketWriter::totalBytesSent() - before;
    out.peakRssKiB = procValue("/proc/self/status", "VmHWM");
    out.serverCpuSeconds = processCpuSeconds(serverPid) - serverBefore;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const qint64 firstStep = qMin<qint64>(100000, rows);

    QTemporaryDir dir;
    json columns = json::array();
    for (int i = 0; i < 10; ++i)
        columns.push_back({{"name", ColumnNames[i]}, {"type", ColumnTypes[i]}});
    const json fixture = {{"tables", json::array({{{"name", "[dbo].[Bench]"}, {"columns", columns}, {"discard", true}}})}};
    QFile fixtureFile(dir.filePath(QStringLiteral("bench.json")));
    fixtureFile.open(QIODevice::WriteOnly);
    fixtureFile.write(QByteArray::fromStdString(fixture.dump()));
    fixtureFile.close();

    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), password);
    bench::ServerProcess server(QStringLiteral(SERVER_PROGRAM), fixtureFile.fileName(), QStringLiteral("bench"), password);
    if (!server.ok())
        return 1;
    const quint16 port = server.port();
    const QString caFile = server.caFile();

    ConnectionOptions o;
    o.dataSource = QStringLiteral("localhost,%1").arg(port);
    o.trustedCaPem = server.caPem();
    o.credential = SqlCredential{QStringLiteral("bench"), SecretText(password)};
    Connection c(o);
    QCoro::waitFor(c.OpenAsync());
    const qint64 baseRss = procValue("/proc/self/status", "VmHWM");

    // The first copy is the small one, so the peak after it is the peak of that size; the full
    // size runs three times (a shared machine is noisy) and the median run counts.
    const Timed first = timedCopy(c, firstStep, server.pid());
    std::vector<Timed> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(timedCopy(c, rows, server.pid()));
        const Timed &r = runs.back();
        std::printf("ours:     %lld rows of 10 columns in %.2f s = %.0f rows/s (%.1f MB/s of TLS on the wire, %lld bytes;"
                    " %.2f s of client CPU, %.2f s of server CPU)\n",
                    r.rows, r.seconds, double(r.rows) / r.seconds, double(r.wireBytes) / r.seconds / 1e6, r.wireBytes,
                    r.cpuSeconds, r.serverCpuSeconds);
    }
    c.Close();
    std::sort(runs.begin(), runs.end(), [](const Timed &a, const Timed &b) { return a.seconds < b.seconds; });
    const Timed all = runs[1];
    const double ours = double(all.rows) / all.seconds;
    std::printf("median:   %.0f rows/s (best %.0f rows/s)\n", ours, double(runs[0].rows) / runs[0].seconds);
    std::printf("peak RSS: %lld KiB after connecting, %lld KiB after %lld rows, %lld KiB after 3 x %lld more rows\n",
                baseRss, first.peakRssKiB, first.rows, procValue("/proc/self/status", "VmHWM"), all.rows);

    // The same number of bytes through bare channels: the ceiling any client could reach here.
    // The best of three for the bare channels too.
    const bench::RawLoopback raw = bench::bestRawLoopback(all.wireBytes, 3);
    if (raw.tlsSeconds > 0) {
        std::printf("raw:      %lld bytes over loopback TCP in %.3f s = %.1f MB/s; through TLS in %.3f s = %.1f MB/s\n",
                    all.wireBytes, raw.plainSeconds, double(all.wireBytes) / raw.plainSeconds / 1e6, raw.tlsSeconds,
                    double(all.wireBytes) / raw.tlsSeconds / 1e6);
        std::printf("ratio:    ours (median) / raw TCP = %.2f, ours / raw TLS = %.2f\n", raw.plainSeconds / all.seconds,
                    raw.tlsSeconds / all.seconds);
    }

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFile::exists(QStringLiteral(BENCH_DIR "/../tests/peers/node_modules/tedious/package.json"))) {
        std::printf("tedious:  not installed (npm ci in tests/peers)\n");
    } else {
        QProcess peer;
        peer.setProcessEnvironment(env);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(node, {QStringLiteral(BENCH_DIR "/tedious_bulk_bench.js"), QString::number(port), caFile,
                          QString::number(rows)});
        peer.waitForFinished(-1);
        const QByteArray out = peer.readAllStandardOutput().trimmed();
        const double theirs = out.split(' ').value(0).toDouble();
        std::printf("tedious:  %s rows/s\n", out.constData());
        if (theirs > 0)
            std::printf("ratio:    ours / tedious = %.2f\n", ours / theirs);
    }
    return 0;
}
