#pragma once

// The server's side of one client connection: packets in and out, the login, and the requests
// that follow it. Internal to the test server; tests use `TestServer`.

#include "tests/sql/tds/server/testserver.h"

#include "sql/tds/detail/tlssession.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace vintrell::tds::testserver {

using json = nlohmann::ordered_json;

constexpr quint8 TokDone = 0xFD, TokDoneProc = 0xFE, TokDoneInProc = 0xFF;
constexpr quint16 DoneMore = 0x1, DoneError = 0x2, DoneCount = 0x10, DoneAttn = 0x20;

QByteArray doneToken(quint16 status, quint64 count = 0, quint8 token = TokDone);
QByteArray envChange(quint8 type, const QByteArray &newValue, const QByteArray &oldValue);
QByteArray envText(quint8 type, const QString &newValue, const QString &oldValue);
QByteArray messageToken(bool error, qint32 number, int severity, int state, const QString &text, int line = 1);
QString jsonText(const json &j, const char *key, const QString &fallback = QString());

struct Packet
{
    quint8 type = 0;
    quint8 status = 0;
    QByteArray payload;
};

/// One client connection, served on its own thread with blocking reads.
class ServerConnection
{
public:
    ServerConnection(TestServer &server, int fd) : m_server(server), m_fd(fd) {}
    void run();

private:
    bool fill(qsizetype bytes, int timeoutMs = -1);
    bool readPacket(Packet &p, int timeoutMs = -1);
    bool readMessage(quint8 &type, QByteArray &payload, quint8 *lastStatus = nullptr);
    bool refuseFraming(const QString &why);
    // Answers a request the server cannot serve with an error; the connection stays usable.
    void refuseRequest(int number, const QString &message, quint8 doneKind = TokDone);
    bool sendRaw(const QByteArray &bytes);
    bool sendPacket(quint8 type, bool last, const char *data, qsizetype size);
    void sendMessage(quint8 type, const QByteArray &payload);
    bool attentionWaiting(int timeoutMs);
    bool login();
    bool acceptIntegrated(QByteArray token, QByteArray &lastAnswer);
    void serveBatch(const QString &text, quint64 descriptor);
    void serveRpc(const QByteArray &payload);
    void serveTransaction(const QByteArray &payload);
    void serveBulk(Packet packet);
    json tableEntry(const QString &quotedName);
    void answer(const json &entry, const QByteArray &echo, const QByteArray &returnValues = QByteArray(),
                bool procedure = false);
    json findEntry(const QString &text);
    /// The fixture's entry for the text (held with the fixture it is part of), or null.
    std::shared_ptr<const json> matchQuery(const QString &text);
    json selectEntry(const QString &text);

    // Reads the engine sends, answered from the tables (servertables.cpp): true when `text` was
    // one of them and has been answered.
    bool serveTableRead(const QString &text, quint64 descriptor);
    bool serveIdentityFacts(const QString &statement, const std::vector<std::pair<QString, SqlValue>> &parameters);
    // A table's rows as this connection sees them: committed, less what its open transaction
    // deleted, plus what it loaded.
    std::vector<StoredRow> visibleRows(const QString &table);
    // Deletes every row of a fixture table (by its fixture name) as this connection sees it,
    // undone by a rollback inside a transaction; the rows it took.
    quint64 emptyTable(const QString &name, quint64 descriptor);
    // The writes a scripted query plays before its answer: `"empties": "[s].[t]"` empties that
    // table, as a user's query that deletes would.
    void playWrites(const json &entry, quint64 descriptor);
    void endTransaction(bool commit);
    bool waitForAttention(int timeoutMs);

    // Transaction statements inside batches, triggers and the references a DELETE must respect
    // (servertransactions.cpp). A batch that begins or ends with BEGIN TRANSACTION, COMMIT or
    // ROLLBACK statements plays them around the rest, which is answered as a batch of its own;
    // false when the batch has none.
    bool serveTransactionStatements(const QString &text, quint64 descriptor);
    // Plays one transaction statement and returns its tokens, ending with a DONE that says more
    // follows unless `last`.
    QByteArray playTransactionStatement(const QString &statement, bool last);
    // DISABLE TRIGGER / ENABLE TRIGGER [s].[tr] ON [s].[t]: true when `text` was one and has been
    // answered.
    bool serveTriggerSwitch(const QString &text, quint64 descriptor);
    // Records a "fired" request for every trigger of `table` that is enabled as this connection
    // sees it.
    void fireTriggers(const QString &table, quint64 statements);
    // The error a DELETE of every row of `table` meets when rows of another table still point
    // at it through a fixture foreign key; null when none do.
    json deleteConflict(const QString &table);
    // UPDATE [s].[t] SET [a] = NULL, ... WHERE [a] IS NOT NULL OR ...: true when `text` was one
    // and has been answered.
    bool serveClearColumns(const QString &text, quint64 descriptor);

    // Streams a response: whole packets go out as they fill, the last one on `finish`.
    void out(const QByteArray &bytes);
    void finish();

    TestServer &m_server;
    int m_fd;
    std::unique_ptr<detail::TlsSession> m_tls;
    bool m_encrypted = false;
    QByteArray m_in;
    QByteArray m_pending;
    quint32 m_packetSize = 4096;
    quint8 m_packetId = 1;
    // The type of the message whose packets are arriving; 0 between messages.
    quint8 m_messageType = 0;
    bool m_dropped = false;
    // The table an INSERT BULK named, for the bulk load message that follows it.
    QString m_bulkTable;
    quint64 m_bulkDescriptor = 0;
    // The open transaction (its descriptor, 0 when none), its loads and the tables it emptied.
    quint64 m_transaction = 0;
    std::vector<std::pair<QString, StoredRow>> m_uncommitted;
    std::set<QString> m_deleted;
    // @@TRANCOUNT: 1 once a transaction begins, raised and lowered by nested BEGIN TRANSACTION
    // and COMMIT statements, 0 when it ends.
    int m_tranCount = 0;
    // Trigger switches made inside the open transaction ("table|trigger" to disabled).
    std::map<QString, bool> m_triggerChanges;
    // Whether the INSERT BULK statement asked for FIRE_TRIGGERS.
    bool m_bulkFiresTriggers = false;
    // Tokens of the transaction statements played before and after the statement `answer`
    // answers next; both are used once.
    QByteArray m_lead;
    std::function<QByteArray()> m_trailer;
};

} // namespace vintrell::tds::testserver
