// The TDS test server as a program, for peers written in other languages:
//   tds_test_server --fixture FILE [--port N] [--ca-out FILE] [--user NAME] [--password-env VAR]
// It makes its certificate with the openssl command, writes the CA to --ca-out, prints
// "port N" on a line of its own once it listens, and serves until it is killed.
#include "tests/tds/server/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace vintrell::tds::testserver;

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    QFile fixtureFile(option(QStringLiteral("--fixture")));
    if (!fixtureFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: tds_test_server --fixture FILE [--port N] [--ca-out FILE]\n");
        return 2;
    }
    TestServer::Settings settings;
    try {
        settings.fixture = nlohmann::ordered_json::parse(fixtureFile.readAll().toStdString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fixture: %s\n", e.what());
        return 2;
    }
    QTemporaryDir dir;
    TestCertificates certs;
    if (!TestCertificates::Make(dir.path(), certs)) {
        std::fprintf(stderr, "could not make a certificate with openssl\n");
        return 1;
    }
    const QString caOut = option(QStringLiteral("--ca-out"));
    if (!caOut.isEmpty()) {
        QFile f(caOut);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(certs.caPem);
    }
    settings.certificatePem = certs.serverCertPem;
    settings.privateKeyPem = certs.serverKeyPem;
    settings.userName = option(QStringLiteral("--user"));
    const QString passwordVar = option(QStringLiteral("--password-env"));
    if (!passwordVar.isEmpty())
        settings.password = qEnvironmentVariable(passwordVar.toLocal8Bit().constData());
    TestServer server(settings);
    const quint16 port = server.start(quint16(option(QStringLiteral("--port")).toUInt()));
    std::printf("port %u\n", unsigned(port));
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
