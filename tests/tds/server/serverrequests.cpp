/*
 * Turns decoded client requests into replies driven by the JSON fixture. Batches and sp_executesql
 * calls are recorded, matched to an entry by their text and handed to answer(), which streams
 * columns, rows, an optional error and the closing DONE. Transaction requests bypass the fixture:
 * they hand out descriptors and decide whether rows held back by this connection reach the shared
 * tables or are discarded. An INSERT BULK batch only notes its table and descriptor, so it has to
 * come before the bulk load message that uses them. A malformed request or a "drop" entry sets
 * m_dropped instead of sending a reply.
 */
#include "tests/tds/server/serverconnection.h"

#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"
#include "sql/tds/error.h"
#include "tests/tds/kerberos/kerberosacceptor.h"
#include "tests/tds/server/serverwire.h"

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

using detail::ByteReader;

// The first matching entry wins, so an exact text has to stand before a prefix entry that also
// covers it. Text without an entry gets error 50000, which makes a gap in the fixture visible to
// the client; only SET statements pass, as an empty object that answer() closes with a plain DONE.
json ServerConnection::findEntry(const QString &text)
{
    const json fixture = m_server.fixture();
    if (fixture.contains("queries")) {
        for (const json &q : fixture["queries"]) {
            const QString want = jsonText(q, "text");
            const bool prefix = jsonText(q, "match") == QLatin1String("prefix");
            if (prefix ? text.startsWith(want) : text == want)
                return q;
        }
    }
    if (text.startsWith(QLatin1String("SET ")))
        return json::object();
    json missing;
    missing["error"] = {{"number", 50000}, {"message", "The test server has no answer for this batch."}};
    return missing;
}

void ServerConnection::serveBatch(const QString &text, quint64 descriptor)
{
    m_server.record({QStringLiteral("batch"), text, QString(), descriptor, m_encrypted});
    const QString top0 = QStringLiteral("SELECT TOP 0 * FROM ");
    // A TOP 0 read asks only for the shape of a table, so the reply has its columns and no rows.
    // When no table has exactly this name, the batch goes on and a query entry can still answer
    // it.
    if (text.startsWith(top0)) {
        const json entry = tableEntry(text.mid(top0.size()));
        if (!entry.is_null()) {
            answer(json{{"results", json::array({json{{"columns", entry["columns"]}, {"rows", json::array()}}})}},
                   QByteArray());
            return;
        }
    }
    const QString insertBulk = QStringLiteral("INSERT BULK ");
    const json fixture = m_server.fixture();
    // Keywords in any case, and the column list with or without a space before it, as T-SQL
    // reads them (tedious writes "insert bulk [t](...)").
    if (text.startsWith(insertBulk, Qt::CaseInsensitive) && fixture.contains("tables")) {
        for (const json &t : fixture["tables"]) {
            const QString name = jsonText(t, "name");
            const QString rest = text.mid(insertBulk.size());
            // The name must be followed by the column list. With tables "t" and "t2", the text
            // "INSERT BULK t2 (" also starts with "t", but the remainder "2 (" does not open a
            // parenthesis, so "t" is passed over.
            if (rest.startsWith(name) && rest.mid(name.size()).trimmed().startsWith(QLatin1Char('('))) {
                m_bulkTable = name;
                m_bulkDescriptor = descriptor;
                sendMessage(0x04, doneToken(0));
                return;
            }
        }
    }
    answer(findEntry(text), QByteArray());
}

void ServerConnection::serveRpc(const QByteArray &payload)
{
    ByteReader r(payload);
    QString statement, declarations;
    QStringList values;
    QByteArray echoMeta, echoRow;
    int echoCount = 0;
    quint64 descriptor = 0;
    try {
        const quint32 headers = r.u32();
        r.u32();
        if (r.u16() == 2)
            descriptor = r.u64();
        // Restarting at the total header length, and not where the reader stopped, steps over
        // whatever headers follow the first. With headers = 22 the body begins at byte 22.
        r = ByteReader(payload.constData() + headers, payload.size() - headers);
        const quint16 nameLength = r.u16();
        // The second test reads two more bytes, and only when the length is 0xFFFF. With a real
        // procedure name those bytes belong to the name and stay unread.
        if (nameLength != 0xFFFF || r.u16() != 10) {
            m_server.record({QStringLiteral("rpc"), QString(), QStringLiteral("unknown procedure"), descriptor, m_encrypted});
            sendMessage(0x04, messageToken(true, 2812, 16, 62, QStringLiteral("Only sp_executesql is served.")) + doneToken(DoneError, 0, 0xFE));
            return;
        }
        r.u16(); // option flags
        int index = 0;
        while (r.remaining() > 0) {
            const QString name = r.bVarchar();
            r.u8(); // status
            const char *typeStart = r.current();
            const detail::TypeInfo type = detail::readTypeInfo(r);
            const QByteArray typeBytes(typeStart, r.current() - typeStart);
            const char *valueStart = r.current();
            const SqlValue value = detail::readValue(r, type);
            const QByteArray valueBytes(valueStart, r.current() - valueStart);
            // The first two parameters are the statement and its declarations. std::get throws if
            // either is not text, and the catch below then drops the connection.
            if (index == 0)
                statement = std::get<QString>(value);
            else if (index == 1)
                declarations = std::get<QString>(value);
            else {
                values << name + QLatin1Char('=') + toText(value);
                // mid(1) takes off the leading "@": a parameter "@p1" is recorded as "@p1=5" but
                // echoed as a column named "p1". Type and value bytes go back exactly as they came
                // in.
                echoMeta += le(0, 4) + le(1, 2) + typeBytes + bVarchar(name.mid(1));
                echoRow += valueBytes;
                ++echoCount;
            }
            ++index;
        }
    } catch (...) {
        m_dropped = true;
        return;
    }
    m_server.record({QStringLiteral("rpc"), statement, declarations + QLatin1Char('|') + values.join(QLatin1Char(';')),
                     descriptor, m_encrypted});
    QByteArray echo;
    if (echoCount > 0)
        echo = QByteArray(1, char(0x81)) + le(quint64(echoCount), 2) + echoMeta + QByteArray(1, char(0xD1)) + echoRow;
    answer(findEntry(statement), echo);
}

void ServerConnection::serveTransaction(const QByteArray &payload)
{
    ByteReader r(payload);
    quint64 descriptor = 0;
    quint16 request = 0;
    try {
        const quint32 headers = r.u32();
        r.u32();
        if (r.u16() == 2)
            descriptor = r.u64();
        r = ByteReader(payload.constData() + headers, payload.size() - headers);
        request = r.u16();
    } catch (...) {
        m_dropped = true;
        return;
    }
    QByteArray response;
    const QByteArray current = le(descriptor, 8);
    // The descriptor counter is shared by all connections, hence the lock. It ends with this
    // branch, because record() further down takes the same mutex.
    if (request == 5) {
        std::lock_guard lock(m_server.m_mutex);
        const quint64 next = m_server.m_nextDescriptor++;
        response = envChange(8, le(next, 8), QByteArray());
    } else if (request == 7) {
        response = envChange(9, QByteArray(), current);
        std::lock_guard lock(m_server.m_mutex);
        for (auto &[table, row] : m_uncommitted)
            m_server.m_tables[table].push_back(row);
        m_uncommitted.clear();
    } else if (request == 8) {
        response = envChange(10, QByteArray(), current);
        m_uncommitted.clear();
    }
    m_server.record({request == 5 ? QStringLiteral("begin") : request == 7 ? QStringLiteral("commit") : QStringLiteral("rollback"),
                     QString(), QString(), descriptor, m_encrypted});
    sendMessage(0x04, response + doneToken(0));
}

void ServerConnection::answer(const json &entry, const QByteArray &echo)
{
    if (entry.value("drop", false)) {
        m_dropped = true;
        return;
    }
    const int delay = entry.value("delayMs", 0);
    if (delay > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        while (std::chrono::steady_clock::now() < until) {
            // The time left is worked out again on each turn, since a packet that is no attention
            // ends the wait early. Less than a millisecond rounds down to 0, and qMax keeps the
            // poll from spinning on it.
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
            if (attentionWaiting(qMax(1, left))) {
                sendMessage(0x04, doneToken(DoneAttn));
                return;
            }
        }
    }
    const json results = entry.contains("results") ? entry["results"] : json::array();
    const json error = entry.contains("error") ? entry["error"] : json();
    // Without "afterResultSet" the error follows all results. With two results and a value of 1,
    // the first is sent, the loop stops at index 1 and the error comes next. Without an error, -1
    // matches no index.
    const int errorAfter = error.is_object() ? error.value("afterResultSet", int(results.size())) : -1;
    if (entry.value("serverRollback", false))
        out(envChange(10, QByteArray(), QByteArray()));
    if (!echo.isEmpty()) {
        out(echo);
        out(doneToken(DoneMore | DoneCount, 1));
    }
    int index = 0;
    for (const json &rs : results) {
        if (index == errorAfter)
            break;
        std::vector<ColumnType> types;
        QByteArray meta = QByteArray(1, char(0x81)) + le(rs["columns"].size(), 2);
        for (const json &c : rs["columns"]) {
            types.push_back(ColumnType::FromJson(c));
            meta += le(types.back().userType(), 4) + le(types.back().flags(), 2) + encodeTypeInfo(types.back())
                    + bVarchar(jsonText(c, "name"));
        }
        out(meta);
        const json &rows = rs["rows"];
        const qint64 count = rs.value("repeat", qint64(rows.size()));
        // Rows are encoded once and repeated, so large results cost the server little.
        std::vector<QByteArray> encoded;
        for (const json &row : rows) {
            bool anyNull = false;
            for (const json &v : row)
                anyNull = anyNull || v.is_null();
            QByteArray bytes;
            if (anyNull) {
                // One bit per column, rounded up to whole bytes: 10 columns need (10 + 7) / 8 = 2
                // bytes, and a NULL in column 9 sets bit 1 of byte 1. NULL columns then add no
                // value bytes to the row.
                QByteArray bitmap((qsizetype(types.size()) + 7) / 8, '\0');
                for (size_t i = 0; i < types.size(); ++i)
                    if (row[i].is_null())
                        bitmap[qsizetype(i / 8)] = char(bitmap[qsizetype(i / 8)] | (1 << (i % 8)));
                bytes = QByteArray(1, char(0xD2)) + bitmap;
                for (size_t i = 0; i < types.size(); ++i)
                    if (!row[i].is_null())
                        bytes += encodeValue(types[i], row[i]);
            } else {
                bytes = QByteArray(1, char(0xD1));
                for (size_t i = 0; i < types.size(); ++i)
                    bytes += encodeValue(types[i], row[i]);
            }
            encoded.push_back(bytes);
        }
        // "repeat" cycles through the encoded rows: two rows with a repeat of 5 go out as 0, 1, 0,
        // 1, 0. A failed send sets m_dropped, which ends the stream.
        for (qint64 i = 0; i < count && !encoded.empty(); ++i) {
            out(encoded[size_t(i % qint64(encoded.size()))]);
            if (m_dropped)
                return;
            if ((i & 1023) == 1023 && attentionWaiting(0)) {
                out(doneToken(DoneAttn));
                finish();
                return;
            }
        }
        out(doneToken(DoneMore | DoneCount, quint64(count)));
        ++index;
    }
    if (error.is_object()) {
        out(messageToken(true, error.value("number", 50000), error.value("class", 16), error.value("state", 1),
                         jsonText(error, "message"), error.value("line", 1)));
        out(doneToken(DoneError));
    } else {
        out(doneToken(entry.contains("rowsAffected") ? DoneCount : 0, entry.value("rowsAffected", quint64(0))));
    }
    finish();
}

json ServerConnection::tableEntry(const QString &quotedName)
{
    const json fixture = m_server.fixture();
    if (fixture.contains("tables"))
        for (const json &t : fixture["tables"])
            if (jsonText(t, "name") == quotedName)
                return t;
    return json();
}

} // namespace vintrell::tds::testserver
