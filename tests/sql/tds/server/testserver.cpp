/*
 * Runs a TDS server on the loopback interface for tests, holding table rows seeded from a JSON
 * fixture, and makes the throwaway certificates such tests need. start opens the listening socket
 * and starts an accept thread, which gives each client a worker thread running a ServerConnection.
 * Workers and the test's own thread meet in the shared state behind m_mutex: the fixture, the
 * table rows, the recorded requests and the packet headers. The fixture is handed out as a shared
 * pointer to const JSON, so a reader keeps one consistent snapshot while another replaces it. stop
 * ends the threads in a fixed order and is also run by the destructor.
 */
#include "tests/sql/tds/server/serverconnection.h"
#include "tests/sql/tds/server/serverwire.h"

#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"
#include "sql/tds/error.h"
#include "tests/sql/tds/kerberos/kerberosacceptor.h"
#include "tests/sql/tds/server/serverwire.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vintrell::tds::testserver {

// Rows are decoded from the fixture on the first request for a table and kept in m_tables, so
// later calls see the stored rows and not the fixture's. The unused lock parameter makes the
// caller show that it holds a lock; the returned reference must not be used after that lock is
// released. An unknown table yields an empty entry, which is kept too.
std::vector<StoredRow> &TestServer::committedRows(const QString &table, const std::lock_guard<std::mutex> &) const
{
    auto it = m_tables.find(table);
    if (it != m_tables.end())
        return it->second;
    std::vector<StoredRow> rows;
    const json &fixture = *m_fixture;
    if (fixture.contains("tables"))
        for (const json &t : fixture["tables"]) {
            if (jsonText(t, "name") != table || !t.contains("rows"))
                continue;
            // One name list is shared by the rows of this table instead of being copied into each.
            auto names = std::make_shared<QStringList>();
            std::vector<ColumnType> types;
            for (const json &c : t["columns"]) {
                *names << jsonText(c, "name");
                types.push_back(ColumnType::FromJson(c));
            }
            for (const json &row : t["rows"]) {
                // A row shorter than the column list is padded with default SqlValues: with three
                // columns, [1, "a"] gets a default third value. Extra values are ignored.
                StoredRow stored{names, {}};
                for (size_t i = 0; i < types.size(); ++i)
                    stored.values.push_back(i < row.size() ? decodeFixtureValue(types[i], row[i]) : SqlValue());
                rows.push_back(std::move(stored));
            }
        }
    return m_tables.emplace(table, std::move(rows)).first->second;
}

std::vector<QStringList> TestServer::tableRows(const QString &table) const
{
    std::lock_guard lock(m_mutex);
    std::vector<QStringList> out;
    for (const StoredRow &row : committedRows(table, lock)) {
        QStringList texts;
        for (const SqlValue &v : row.values)
            texts << toText(v);
        out.push_back(texts);
    }
    return out;
}

// Moves the "last" value of the table's identity columns on to the furthest value found in the
// given rows. The table name must match exactly, while column names are compared ignoring case.
void TestServer::advanceIdentity(const QString &table, const std::vector<StoredRow> &rows)
{
    std::lock_guard lock(m_mutex);
    if (!m_fixture->contains("tables"))
        return;
    // Requests may still read the fixture they took: the change goes into a copy, unless no one
    // else holds it.
    std::shared_ptr<json> changed = m_fixture.use_count() == 1 ? std::const_pointer_cast<json>(m_fixture)
                                                               : std::make_shared<json>(*m_fixture);
    // Published before it is edited, which readers cannot notice because sharedFixture needs the
    // mutex held here.
    m_fixture = changed;
    for (json &t : (*changed)["tables"]) {
        if (jsonText(t, "name") != table)
            continue;
        for (json &c : t["columns"]) {
            if (!c.contains("identity"))
                continue;
            json &identity = c["identity"];
            const qint64 step = identity.value("increment", qint64(1));
            const QString column = jsonText(c, "name");
            for (const StoredRow &row : rows)
                for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i) {
                    if (row.columns->at(i).compare(column, Qt::CaseInsensitive) != 0)
                        continue;
                    // Only integral alternatives of the value give a number; others, such as text,
                    // give nullopt and leave "last" alone.
                    const std::optional<qint64> v = std::visit(
                        [](const auto &x) -> std::optional<qint64> {
                            if constexpr (std::is_integral_v<std::decay_t<decltype(x)>>)
                                return qint64(x);
                            else
                                return std::nullopt;
                        },
                        row.values[size_t(i)]);
                    if (!v)
                        continue;
                    // "Further" follows the sign of the increment. With step 1 and last 5, the
                    // values 4, 9, 7 leave 9; with step -1 and last -3, a -5 becomes the new last.
                    // Without a "last", the first integral value is taken as it is.
                    const bool further = !identity.contains("last")
                                         || (step > 0 ? *v > identity["last"].get<qint64>() : *v < identity["last"].get<qint64>());
                    if (further)
                        identity["last"] = *v;
                }
        }
    }
}

// Returns a copy, made while the lock is still held, so the caller can read it while connections
// change the table.
std::vector<StoredRow> TestServer::storedRows(const QString &table) const
{
    std::lock_guard lock(m_mutex);
    return committedRows(table, lock);
}

// The fixture is moved out of m_settings, so it must be read through m_fixture from here on. This
// needs m_settings to be declared, and so initialised, before m_fixture.
TestServer::TestServer(Settings settings)
    : m_settings(std::move(settings)), m_fixture(std::make_shared<const json>(std::move(m_settings.fixture)))
{
}

TestServer::~TestServer()
{
    stop();
}

// Returns the port actually bound: with port 0 the system picks a free one, and getsockname reads
// it back. Throws when binding or listening fails; the descriptor then stays in m_listenFd for
// stop to close.
quint16 TestServer::start(quint16 port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 64) != 0)
        throw std::runtime_error("The test server cannot listen.");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

void TestServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 50 ms limit lets the loop look at m_stopping regularly even when no client connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_connections;
        ++m_open;
        // The descriptor and its worker are added under one lock, as stop walks both lists.
        std::lock_guard lock(m_mutex);
        m_clientFds.push_back(fd);
        // An exception leaving a thread function would terminate the whole process, so it ends
        // only this connection. The socket is shut down but not closed, because its descriptor
        // stays in m_clientFds until stop closes it; closing it here could let the number be
        // reused and then closed a second time.
        m_workers.emplace_back([this, fd] {
            ServerConnection c(*this, fd);
            try {
                c.run();
            } catch (const std::exception &) {
                ::shutdown(fd, SHUT_RDWR);
            }
            --m_open;
        });
    }
}

// Does nothing when the server is not listening, so an explicit call followed by the destructor's
// is harmless.
void TestServer::stop()
{
    if (m_listenFd < 0)
        return;
    // The accept thread is joined first, so that no connection can be added after the lists are
    // walked below.
    m_stopping = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Shutting the sockets down wakes workers blocked on them, which the joins below depend
        // on.
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are taken out so they can be joined without the mutex. A worker may still
        // need it, for instance in record, and joining while holding it would deadlock.
        workers.swap(m_workers);
    }
    for (auto &t : workers)
        t.join();
    // Closed only after the joins, so no worker can be left using a descriptor number that the
    // system has given to something else.
    for (int fd : m_clientFds)
        ::close(fd);
    m_clientFds.clear();
    ::close(m_listenFd);
    m_listenFd = -1;
}

void TestServer::record(RecordedRequest request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Clears only the requests; the headers gathered by keepHeader stay.
void TestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void TestServer::keepHeader(const detail::PacketHeader &header)
{
    std::lock_guard lock(m_mutex);
    m_headers.push_back(header);
}

std::vector<detail::PacketHeader> TestServer::packetHeaders() const
{
    std::lock_guard lock(m_mutex);
    return m_headers;
}

// The new document is built before the lock is taken, to hold the mutex briefly. Whoever already
// holds the previous fixture keeps reading that one, which lives until its last holder lets go.
void TestServer::setFixture(json fixture)
{
    auto replaced = std::make_shared<const json>(std::move(fixture));
    std::lock_guard lock(m_mutex);
    m_fixture = std::move(replaced);
}

json TestServer::fixture() const
{
    // The deep copy is made after the mutex is released; the temporary shared pointer keeps the
    // document alive meanwhile.
    return *sharedFixture();
}

std::shared_ptr<const json> TestServer::sharedFixture() const
{
    std::lock_guard lock(m_mutex);
    return m_fixture;
}

// Creates a self-signed CA, then a server key and signing request, then the server certificate
// signed by that CA, by running openssl in the folder. The order matters, since signing reads the
// files of both earlier steps. Returns false as soon as a step fails. Both certificates are valid
// for two days, so they are meant to be made afresh, not kept.
bool TestCertificates::Make(const QString &folder, TestCertificates &out, const QString &commonName)
{
    QDir().mkpath(folder);
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        // False also when openssl cannot be started or takes longer than 30 seconds.
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(QStringLiteral("subjectAltName=DNS:%1,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n").arg(commonName).toUtf8());
    ext.close();
    // Both keys are P-256, and -nodes leaves them without a passphrase, so openssl does not stop
    // to ask for one.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Vintrell Test CA")}))
        return false;
    if (!run(QStringList{QStringLiteral("req")} + ec
             + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(commonName)}))
        return false;
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
              QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
              QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")}))
        return false;
    auto read = [&](const char *name) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        // A file that cannot be opened reads as empty, which the final check turns into false; out
        // may then be partly filled.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    out.caPem = read("ca.pem");
    out.serverCertPem = read("server.pem");
    out.serverKeyPem = read("server.key");
    return !out.caPem.isEmpty() && !out.serverCertPem.isEmpty() && !out.serverKeyPem.isEmpty();
}

} // namespace vintrell::tds::testserver
