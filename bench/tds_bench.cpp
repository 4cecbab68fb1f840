// Rows per second read by our TDS client from the test server (a 10-column result of
// 1,000,000 rows over TLS on loopback), beside the same read through tedious when
// tests/peers is installed. A program, not a test: build it without sanitizers.
//   tds_bench [rows]
#include "sql/tds/connection.h"
#include "tests/tds/server/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    testserver::TestCertificates certs;
    if (!testserver::TestCertificates::Make(dir.path(), certs)) {
        std::fprintf(stderr, "openssl could not make a certificate\n");
        return 1;
    }
    testserver::TestServer::Settings s;
    s.fixture = fixture(rows);
    s.certificatePem = certs.serverCertPem;
    s.privateKeyPem = certs.serverKeyPem;
    s.userName = QStringLiteral("bench");
    s.password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    testserver::TestServer server(s);
    const quint16 port = server.start();

    ConnectionOptions o;
    o.dataSource = QStringLiteral("localhost,%1").arg(port);
    o.trustedCaPem = certs.caPem;
    o.credential = SqlCredential{s.userName, SecretText(s.password)};
    Connection c(o);
    QCoro::waitFor(c.OpenAsync());
    QElapsedTimer t;
    t.start();
    const qint64 read = QCoro::waitFor(readAll(&c));
    const double ours = double(read) / (double(t.nsecsElapsed()) / 1e9);
    std::printf("ours:    %lld rows of 10 columns in %.2f s = %.0f rows/s\n", read, double(t.elapsed()) / 1000.0, ours);
    c.Close();

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString script = QStringLiteral(BENCH_DIR "/tedious_bench.js");
    if (node.isEmpty() || !QFile::exists(QStringLiteral(BENCH_DIR "/../tests/peers/node_modules/tedious/package.json"))) {
        std::printf("tedious: not installed (npm ci in tests/peers)\n");
        return 0;
    }
    QFile ca(dir.filePath(QStringLiteral("bench-ca.pem")));
    ca.open(QIODevice::WriteOnly);
    ca.write(certs.caPem);
    ca.close();
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), s.password);
    peer.setProcessEnvironment(env);
    peer.start(node, {script, QString::number(port), ca.fileName(), QString::fromLatin1(Query)});
    peer.waitForFinished(-1);
    const QByteArray out = peer.readAllStandardOutput().trimmed();
    const double theirs = out.split(' ').value(0).toDouble();
    std::printf("tedious: %s rows/s\n", out.constData());
    if (theirs > 0)
        std::printf("ratio:   ours / tedious = %.2f\n", ours / theirs);
    return 0;
}
