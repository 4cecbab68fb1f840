#pragma once

// The start of a program that runs the TDS test server in a process of its own (for peers in
// other languages, the desktop end-to-end suite, the bulk copy benchmark): its arguments, its
// certificate and the line that tells the starting process which port it listens on.

#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

namespace vintrell::tds::testserver {

class ServerProgram
{
public:
    /// Ignores SIGPIPE (a client that goes away must not end the program) and makes the Qt
    /// application; `argc` lives as long as the program, as Qt asks.
    ServerProgram(int &argc, char **argv);

    /// The argument after `name` ("--user NAME"), empty when there is none.
    QString Option(const QString &name) const;

    /// Makes a CA and a server certificate with the openssl command and hands the server's to
    /// `settings`; `caPem`, when given, receives the CA. False, with a line on stderr, when the
    /// certificate could not be made.
    bool Certify(TestServer::Settings &settings, QByteArray *caPem = nullptr);

    /// Starts the server on `port` (0: any free one) and prints "port N" on a line of its own.
    void Start(TestServer &server, quint16 port = 0);

private:
    QCoreApplication m_app;
    QTemporaryDir m_folder;
};

} // namespace vintrell::tds::testserver
