// The TDS test server as a program, for peers written in other languages:
//   tds_test_server --fixture FILE [--port N] [--ca-out FILE] [--user NAME] [--password-env VAR]
//                   [--keytab FILE]   (service keys for Windows integrated sign-in)
// It makes its certificate with the openssl command, writes the CA to --ca-out, prints
// "port N" on a line of its own once it listens, and serves until it is killed.
#include "tests/sql/tds/server/serverprogram.h"

#include <QtCore/QFile>

#include <cstdio>
#include <thread>

using namespace vintrell::tds::testserver;

int main(int argc, char **argv)
{
    ServerProgram program(argc, argv);
    const auto option = [&](const char *name) { return program.Option(QString::fromLatin1(name)); };
    QFile fixtureFile(option("--fixture"));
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
    QByteArray caPem;
    if (!program.Certify(settings, &caPem))
        return 1;
    const QString caOut = option("--ca-out");
    if (!caOut.isEmpty()) {
        QFile f(caOut);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(caPem);
    }
    settings.userName = option("--user");
    const QString passwordVar = option("--password-env");
    if (!passwordVar.isEmpty())
        settings.password = qEnvironmentVariable(passwordVar.toLocal8Bit().constData());
    settings.keytabPath = option("--keytab");
    TestServer server(settings);
    program.Start(server, quint16(option("--port").toUInt()));
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
