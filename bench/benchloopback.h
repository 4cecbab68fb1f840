#pragma once

// What the TDS benchmarks share: the TDS test server started as a program of its own (so that
// the benchmark process holds only the client), counters of this process from /proc, and the
// raw loopback throughput of a number of bytes through a plain TCP socket or through a TLS
// session of the client's kind on both ends: the ceiling any client could reach here.

#include "sql/tds/detail/tlssession.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace vintrell::bench {

/// A line of /proc/self/status or /proc/self/io ("VmHWM", "wchar", "rchar"), as a number.
inline qint64 procValue(const char *file, const char *key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

/// CPU seconds (user and system) this process has used so far.
inline double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// CPU seconds (user and system) a process has used so far, from /proc/PID/stat.
inline double processCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name (which may hold spaces): utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

/// The tds_test_server program serving a fixture file on loopback until this object goes.
class ServerProcess
{
public:
    /// Starts `program` on `fixtureFile`; the password reaches it through its environment.
    /// `ok()` tells whether it listens.
    ServerProcess(const QString &program, const QString &fixtureFile, const QString &user, const QString &password)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VINTRELL_TDS_PASSWORD"), password);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString caFile = m_dir.filePath(QStringLiteral("ca.pem"));
        m_process.start(program, {QStringLiteral("--fixture"), fixtureFile, QStringLiteral("--ca-out"), caFile,
                                  QStringLiteral("--user"), user, QStringLiteral("--password-env"),
                                  QStringLiteral("VINTRELL_TDS_PASSWORD")});
        QByteArray banner;
        // A large fixture takes a while to parse before the server listens.
        while (!banner.contains('\n') && m_process.waitForReadyRead(300000))
            banner += m_process.readAllStandardOutput();
        if (!banner.startsWith("port ")) {
            std::fprintf(stderr, "the test server did not start: %s\n", banner.constData());
            return;
        }
        m_port = quint16(banner.mid(5).trimmed().toUInt());
        QFile ca(caFile);
        if (ca.open(QIODevice::ReadOnly))
            m_caPem = ca.readAll();
        m_caFile = caFile;
    }
    ~ServerProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ok() const { return m_port != 0 && !m_caPem.isEmpty(); }
    quint16 port() const { return m_port; }
    const QByteArray &caPem() const { return m_caPem; }
    const QString &caFile() const { return m_caFile; }
    qint64 pid() const { return m_process.processId(); }
    /// The server's peak resident memory in KiB.
    qint64 peakRssKiB() const
    {
        return procValue(QStringLiteral("/proc/%1/status").arg(pid()).toLatin1().constData(), "VmHWM");
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_caPem;
    QString m_caFile;
};

/// A connected pair of blocking TCP sockets on loopback.
inline bool socketPair(int &sender, int &receiver)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(listener);
        return false;
    }
    sender = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(sender, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(listener);
        return false;
    }
    receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return receiver >= 0;
}

inline bool sendAll(int fd, const QByteArray &bytes)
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
inline double loopbackSeconds(qint64 total, qsizetype chunk, const tds::testserver::TestCertificates *certs)
{
    using tds::detail::TlsSession;
    int sender = -1, receiver = -1;
    if (!socketPair(sender, receiver))
        return -1;
    std::unique_ptr<TlsSession> client, server;
    if (certs) {
        client = TlsSession::client({QStringLiteral("localhost"), false, certs->caPem});
        server = TlsSession::server({certs->serverCertPem, certs->serverKeyPem});
    }
    std::thread reader([&] {
        std::vector<char> buf(262144);
        qint64 got = 0;
        QByteArray plain;
        bool handshaking = certs != nullptr;
        while (got < total) {
            const ssize_t n = ::recv(receiver, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            if (!server) {
                got += n;
                continue;
            }
            if (handshaking) {
                server->feed(buf.data(), n);
                handshaking = server->handshake() != TlsSession::Step::Done;
                sendAll(receiver, server->takeOutput());
                if (handshaking)
                    continue;
                server->read(plain);
            } else {
                // Decrypted from where it was received, as the client does.
                server->read(buf.data(), n, plain);
            }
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
        while (ok && client->handshake() != TlsSession::Step::Done) {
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

/// The best of `runs` raw channels for `total` bytes: plain TCP in 64 KiB writes and TLS in
/// 16 KiB writes (a TLS record's most). Seconds each; negative when a channel failed.
struct RawLoopback
{
    double plainSeconds = -1;
    double tlsSeconds = -1;
};

inline RawLoopback bestRawLoopback(qint64 total, int runs)
{
    RawLoopback best;
    tds::testserver::TestCertificates certs;
    QTemporaryDir certDir;
    if (!tds::testserver::TestCertificates::Make(certDir.path(), certs))
        return best;
    for (int i = 0; i < runs; ++i) {
        const double p = loopbackSeconds(total, 65536, nullptr);
        const double t = loopbackSeconds(total, 16384, &certs);
        best.plainSeconds = best.plainSeconds < 0 || (p > 0 && p < best.plainSeconds) ? p : best.plainSeconds;
        best.tlsSeconds = best.tlsSeconds < 0 || (t > 0 && t < best.tlsSeconds) ? t : best.tlsSeconds;
    }
    return best;
}

} // namespace vintrell::bench
