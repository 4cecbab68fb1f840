#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "sql/tds/detail/packet.h"
#include "sql/tds/sqlvalue.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vintrell::tds::testserver {

/// One request the server received, as it understood it.
struct RecordedRequest
{
    QString kind;   // "bulk" (text: the table, detail: the row count), "ignored", "login", "batch", "rpc",
                    // "begin", "commit", "rollback", "attention", "fedauth",
                    // "sspi" (text: the signed-in Kerberos principal, empty when refused),
                    // "refused" (text: why), "stalled" (text: the table whose load stalled),
                    // "fired" (text: the trigger, detail: its table and the rows' statements)
    QString text;   // batch text, the statement of sp_executesql, or the login's user name
    QString detail; // parameter declarations of an RPC; database and application of a login
    quint64 transactionDescriptor = 0;
    bool encrypted = false;
};

/// A table row as the server keeps it: the values in the order of `columns`, the names the row
/// was loaded with (a bulk load's columns, or the fixture table's for its initial rows).
struct StoredRow
{
    std::shared_ptr<const QStringList> columns;
    std::vector<SqlValue> values;
};

/// A TDS server on loopback that answers from a JSON fixture (see tests/sql/tds/data). It runs
/// PRELOGIN, TLS with the given certificate, SQL-login and FEDAUTH logins, routing, and scripted
/// answers, and injects faults. One thread accepts; each connection has its own thread.
class TestServer
{
public:
    struct Settings
    {
        nlohmann::ordered_json fixture;
        QByteArray certificatePem;
        QByteArray privateKeyPem;
        /// The one accepted SQL login (any user name when empty) and its password.
        QString userName;
        QString password;
        /// The service keys for Windows integrated sign-in; such logins are refused when empty.
        QString keytabPath;
    };

    explicit TestServer(Settings settings);
    ~TestServer();

    /// Listens on 127.0.0.1 (`port` 0 picks a free one) and returns the port.
    quint16 start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }

    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    /// Keeps the header of every packet that clients send from now on, in the order the server
    /// reads them (off at first: a bulk load sends packets by the thousand).
    void keepPacketHeaders() { m_keepHeaders = true; }
    std::vector<detail::PacketHeader> packetHeaders() const;
    /// Replaces the fixture (thread-safe; later requests see it).
    void setFixture(nlohmann::ordered_json fixture);
    /// A copy of the fixture, to change and set back.
    nlohmann::ordered_json fixture() const;
    /// The fixture as it is now, without a copy: a request reads it while another thread may
    /// replace it, and a large fixture (a catalog of thousands of tables) would cost more to
    /// copy per request than to answer from.
    std::shared_ptr<const nlohmann::ordered_json> sharedFixture() const;
    /// The committed rows of a fixture table (by its name as the fixture gives it, which is the
    /// quoted name a client sends): its initial rows, then the rows bulk-loaded into it, each
    /// value in the client's invariant text. Rows loaded inside a transaction appear on commit
    /// and are dropped on rollback; a committed DELETE empties the table.
    std::vector<QStringList> tableRows(const QString &table) const;
    /// The same rows typed, each with the names of the columns it was loaded with (a bulk load
    /// names only the columns it writes).
    std::vector<StoredRow> storedRows(const QString &table) const;
    /// Lets every commit that the fixture's `"commit": {"held": true}` holds go on, now and
    /// later.
    void releaseCommits() { m_commitsReleased = true; }
    /// Connections accepted so far.
    int connections() const { return m_connections.load(); }
    /// Connections whose session has not ended yet (the client has not closed them).
    int openConnections() const { return m_open.load(); }

private:
    friend class ServerConnection;
    void record(RecordedRequest request);
    void keepHeader(const detail::PacketHeader &header);
    void acceptLoop();
    /// Moves the table's identity "last" value to the loaded rows' furthest explicit value in
    /// the increment's direction, as SQL Server does for explicit identity values (also when
    /// the transaction later rolls back).
    void advanceIdentity(const QString &table, const std::vector<StoredRow> &rows);
    /// The committed rows of a table, starting from the fixture's initial rows on first use.
    std::vector<StoredRow> &committedRows(const QString &table, const std::lock_guard<std::mutex> &lock) const;

    Settings m_settings;
    mutable std::mutex m_mutex;
    // The fixture of the settings; replaced as a whole, never changed while a request reads it.
    std::shared_ptr<const nlohmann::ordered_json> m_fixture;
    std::vector<RecordedRequest> m_requests;
    std::atomic<bool> m_keepHeaders{false};
    std::vector<detail::PacketHeader> m_headers;
    mutable std::map<QString, std::vector<StoredRow>> m_tables;
    // Committed trigger switches ("table|trigger" to disabled); a trigger not here is as the
    // fixture says.
    std::map<QString, bool> m_triggersDisabled;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_commitsReleased{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_open{0};
    std::thread m_acceptThread;
    std::vector<std::thread> m_workers;
    std::vector<int> m_clientFds;
    quint64 m_nextDescriptor = 0x0100000000000001ULL;
};

/// Makes a throw-away CA and a server certificate for `127.0.0.1` and `localhost` with the
/// `openssl` command, in `folder`. Returns false when the command fails.
struct TestCertificates
{
    QByteArray caPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;
    static bool Make(const QString &folder, TestCertificates &out, const QString &commonName = QStringLiteral("localhost"));
};

} // namespace vintrell::tds::testserver
