/*
 * Sets up the process around a test server: the Qt application first, then option lookup, a
 * certificate made in a temporary folder, and the port line for the starting process.
 */
#include "tests/sql/tds/server/serverprogram.h"

#include <csignal>
#include <cstdio>

namespace vintrell::tds::testserver {

namespace {

// Before the application exists, so that nothing of Qt's can meet a broken pipe first.
int &ignoringSigpipe(int &argc)
{
    std::signal(SIGPIPE, SIG_IGN);
    return argc;
}

} // namespace

// m_app is the first member, so evaluating its argument ignores SIGPIPE before any member is
// built.
ServerProgram::ServerProgram(int &argc, char **argv) : m_app(ignoringSigpipe(argc), argv) { }

QString ServerProgram::Option(const QString &name) const
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype i = args.indexOf(name);
    // The first match counts; a name that comes last yields an empty string.
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

bool ServerProgram::Certify(TestServer::Settings &settings, QByteArray *caPem)
{
    TestCertificates certificates;
    // On failure, settings and caPem stay untouched.
    if (!m_folder.isValid() || !TestCertificates::Make(m_folder.path(), certificates)) {
        std::fprintf(stderr, "could not make a certificate with openssl\n");
        return false;
    }
    settings.certificatePem = certificates.serverCertPem;
    settings.privateKeyPem = certificates.serverKeyPem;
    if (caPem)
        *caPem = certificates.caPem;
    return true;
}

void ServerProgram::Start(TestServer &server, quint16 port)
{
    std::printf("port %u\n", unsigned(server.start(port)));
    // Stdout into a pipe is block-buffered, so without the flush the reader could wait
    // indefinitely for the port.
    std::fflush(stdout);
}

} // namespace vintrell::tds::testserver
