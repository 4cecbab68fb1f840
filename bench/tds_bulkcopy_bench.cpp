// Bulk copy into the test server on loopback: rows per second of our BulkCopy for a 10-column
// table (ints, decimals, nvarchar(50), datetime2, uniqueidentifier), the peak RSS of this
// process after 100,000 and after all rows (rows stream from a generator, so it must stay flat),
// tedious's bulk load of the same rows when tests/peers is installed, and the raw loopback
// throughput of the bytes our client put on the wire, sent through a plain TCP socket and through
// a TLS session like the client's. The server is the tds_test_server program in its own process;
// its table only counts rows. A program, not a test: build it without sanitizers.
//   tds_bulkcopy_bench [rows]
#include "bench/bulkbenchrows.h"
#include "sql/tds/bulkcopy.h"
#include "sql/tds/detail/packetwriter.h"
#include "sql/tds/detail/tlssession.h"
#include "tests/tds/server/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <array>
#include <cstring>
#include <thread>

using namespace vintrell;
using namespace vintrell::tds;
using json = nlohmann::ordered_json;
using bench::ColumnNames;
using bench::ColumnTypes;
using bench::GeneratedRows;

namespace {

/// A line of /proc/self/status or /proc/self/io ("VmHWM", "wchar"), as a number.
qint64 procValue(const char *file, const char *key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct Timed
{
    qint64 rows = 0;
    double seconds = 0;
    qint64 wireBytes = 0;
    qint64 peakRssKiB = 0;
    double cpuSeconds = 0;
    double serverCpuSeconds = 0;
};

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// CPU seconds (user and system) a process has used so far, from /proc/PID/stat.
double processCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name (which may hold spaces): utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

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

/// A connected pair of blocking TCP sockets on loopback.
bool socketPair(int &sender, int &receiver)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return false;
    sender = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(sender, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return false;
    receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return receiver >= 0;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + pos, size_t(bytes.size() - pos), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        pos += n;
    }
    return true;
}

/// Seconds to move `total` bytes from one thread to another through loopback TCP, written
/// `chunk` bytes at a time; with `certs`, through a TLS session of the client's kind on each end
/// (the receiver decrypts everything). Returns a negative number when the channel fails.
double loopbackSeconds(qint64 total, qsizetype chunk, const testserver::TestCertificates *certs)
{
    int sender = -1, receiver = -1;
    if (!socketPair(sender, receiver))
        return -1;
    std::unique_ptr<detail::TlsSession> client, server;
    if (certs) {
        client = detail::TlsSession::client({QStringLiteral("localhost"), false, certs->caPem});
        server = detail::TlsSession::server({certs->serverCertPem, certs->serverKeyPem});
    }
    std::thread reader([&] {
        char buf[262144];
        qint64 got = 0;
        QByteArray plain;
        bool handshaking = certs != nullptr;
        while (got < total) {
            const ssize_t n = ::recv(receiver, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (!server) {
                got += n;
                continue;
            }
            server->feed(buf, n);
            if (handshaking) {
                handshaking = server->handshake() != detail::TlsSession::Step::Done;
                sendAll(receiver, server->takeOutput());
                if (handshaking)
                    continue;
            }
            server->read(plain);
            got += plain.size();
            plain.clear();
        }
        ::close(receiver);
    });
    QElapsedTimer t;
    t.start();
    bool ok = true;
    if (client) {
        char buf[65536];
        while (ok && client->handshake() != detail::TlsSession::Step::Done) {
            ok = sendAll(sender, client->takeOutput());
            const ssize_t n = ::recv(sender, buf, sizeof buf, 0);
            ok = ok && n > 0;
            if (ok)
                client->feed(buf, n);
        }
        ok = ok && sendAll(sender, client->takeOutput());
    }
    const QByteArray block(chunk, 'x');
    for (qint64 sent = 0; ok && sent < total; sent += chunk) {
        const QByteArray part = total - sent >= chunk ? block : block.left(total - sent);
        if (client) {
            client->write(part);
            ok = sendAll(sender, client->takeOutput());
        } else {
            ok = sendAll(sender, part);
        }
    }
    reader.join();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    ::close(sender);
    return ok ? seconds : -1;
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
    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    server.start(QStringLiteral(SERVER_PROGRAM),
                 {QStringLiteral("--fixture"), fixtureFile.fileName(), QStringLiteral("--ca-out"), caFile,
                  QStringLiteral("--user"), QStringLiteral("bench"), QStringLiteral("--password-env"),
                  QStringLiteral("VINTRELL_TDS_PASSWORD")});
    QByteArray banner;
    while (!banner.contains('\n') && server.waitForReadyRead(30000))
        banner += server.readAllStandardOutput();
    if (!banner.startsWith("port ")) {
        std::fprintf(stderr, "the test server did not start: %s\n", banner.constData());
        return 1;
    }
    const quint16 port = quint16(banner.mid(5).trimmed().toUInt());
    QFile ca(caFile);
    ca.open(QIODevice::ReadOnly);

    ConnectionOptions o;
    o.dataSource = QStringLiteral("localhost,%1").arg(port);
    o.trustedCaPem = ca.readAll();
    o.credential = SqlCredential{QStringLiteral("bench"), SecretText(password)};
    Connection c(o);
    QCoro::waitFor(c.OpenAsync());
    const qint64 baseRss = procValue("/proc/self/status", "VmHWM");

    // The first copy is the small one, so the peak after it is the peak of that size; the full
    // size runs three times (a shared machine is noisy) and the median run counts.
    const Timed first = timedCopy(c, firstStep, server.processId());
    std::vector<Timed> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(timedCopy(c, rows, server.processId()));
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
    testserver::TestCertificates certs;
    QTemporaryDir certDir;
    if (testserver::TestCertificates::Make(certDir.path(), certs)) {
        // The best of three for the bare channels too.
        double plain = -1, tls = -1;
        for (int i = 0; i < 3; ++i) {
            const double p = loopbackSeconds(all.wireBytes, 65536, nullptr);
            const double t = loopbackSeconds(all.wireBytes, 16384, &certs);
            plain = plain < 0 || (p > 0 && p < plain) ? p : plain;
            tls = tls < 0 || (t > 0 && t < tls) ? t : tls;
        }
        std::printf("raw:      %lld bytes over loopback TCP in %.3f s = %.1f MB/s; through TLS in %.3f s = %.1f MB/s\n",
                    all.wireBytes, plain, double(all.wireBytes) / plain / 1e6, tls, double(all.wireBytes) / tls / 1e6);
        std::printf("ratio:    ours (median) / raw TCP = %.2f, ours / raw TLS = %.2f\n", plain / all.seconds,
                    tls / all.seconds);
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
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
