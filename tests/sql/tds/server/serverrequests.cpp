#include "tests/sql/tds/server/serverconnection.h"

#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"
#include "sql/tds/error.h"
#include "tests/sql/tds/kerberos/kerberosacceptor.h"
#include "tests/sql/tds/server/serverwire.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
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
#include <utility>

namespace vintrell::tds::testserver {

using detail::ByteReader;

std::shared_ptr<const json> ServerConnection::matchQuery(const QString &text)
{
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
    if (fixture.contains("queries")) {
        for (const json &q : fixture["queries"]) {
            const QString want = jsonText(q, "text");
            const bool prefix = jsonText(q, "match") == QLatin1String("prefix");
            if (prefix ? text.startsWith(want) : text == want)
                return std::shared_ptr<const json>(sharedFixture, &q);
        }
    }
    return nullptr;
}

json ServerConnection::findEntry(const QString &text)
{
    if (auto entry = matchQuery(text))
        return *entry;
    // Session settings ("SET TEXTSIZE 4096", "set quoted_identifier on") in any case: SQL
    // Server answers them with nothing but the batch's DONE.
    static const QRegularExpression set(QStringLiteral(R"(^\s*SET\s)"), QRegularExpression::CaseInsensitiveOption);
    if (set.match(text).hasMatch())
        return json::object();
    json missing;
    missing["error"] = {{"number", 50000}, {"message", "The test server has no answer for this batch."}};
    return missing;
}

// The result sets a statement would give: a fixture table's columns for "SELECT TOP 0 * FROM" or
// "SELECT * FROM" it, else the fixture's entry for the text.
json ServerConnection::selectEntry(const QString &text)
{
    static const QRegularExpression star(QStringLiteral(R"(^\s*SELECT\s+(?:TOP\s*\(?\s*0\s*\)?\s+)?\*\s+FROM\s+(.+?)\s*;?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = star.match(text); m.hasMatch()) {
        const json table = tableEntry(m.captured(1));
        if (!table.is_null())
            return json{{"results", json::array({json{{"columns", table["columns"]}, {"rows", json::array()}}})}};
    }
    return findEntry(text);
}

void ServerConnection::serveBatch(const QString &text, quint64 descriptor)
{
    m_server.record({QStringLiteral("batch"), text, QString(), descriptor, m_encrypted});
    m_lead.clear();
    m_trailer = nullptr;
    // "SET FMTONLY ON <select> SET FMTONLY OFF" asks for the select's column metadata only.
    static const QRegularExpression fmtOnly(
        QStringLiteral(R"(^\s*SET\s+FMTONLY\s+ON\s*;?\s+(.+?)\s*;?\s*SET\s+FMTONLY\s+OFF\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = fmtOnly.match(text); m.hasMatch()) {
        json entry = selectEntry(m.captured(1));
        if (entry.contains("results"))
            for (json &rs : entry["results"]) {
                rs["rows"] = json::array();
                rs.erase("repeat");
            }
        answer(entry, QByteArray());
        return;
    }
    const QString top0 = QStringLiteral("SELECT TOP 0 * FROM ");
    if (text.startsWith(top0) && !tableEntry(text.mid(top0.size())).is_null()) {
        answer(selectEntry(text), QByteArray());
        return;
    }
    // Scripted answers come first, so a test can make any of the engine's reads, and the
    // statement that starts a bulk load, fail or wait.
    if (auto entry = matchQuery(text)) {
        playWrites(*entry, descriptor);
        answer(*entry, QByteArray());
        return;
    }
    if (serveTransactionStatements(text, descriptor))
        return;
    const QString insertBulk = QStringLiteral("INSERT BULK ");
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
    // Keywords in any case, and the column list with or without a space before it, as T-SQL
    // reads them (tedious writes "insert bulk [t](...)").
    if (text.startsWith(insertBulk, Qt::CaseInsensitive) && fixture.contains("tables")) {
        for (const json &t : fixture["tables"]) {
            const QString name = jsonText(t, "name");
            const QString rest = text.mid(insertBulk.size());
            if (rest.startsWith(name) && rest.mid(name.size()).trimmed().startsWith(QLatin1Char('('))) {
                m_bulkTable = name;
                m_bulkDescriptor = descriptor;
                m_bulkFiresTriggers = text.contains(QLatin1String("FIRE_TRIGGERS"), Qt::CaseInsensitive);
                sendMessage(0x04, doneToken(0));
                return;
            }
        }
    }
    if (serveTableRead(text, descriptor))
        return;
    answer(findEntry(text), QByteArray());
}

namespace {

constexpr quint16 ProcExecuteSql = 10, ProcPrepExec = 13;

// Parameters carry text, ntext and image as a 4-byte length (all ones for NULL) and the bytes,
// without the text pointer and timestamp that rows carry; every other type as in a row.
SqlValue readParameterValue(ByteReader &r, const detail::TypeInfo &type, QByteArray &bytes)
{
    if (type.lengthKind == detail::LengthKind::Text) {
        const quint32 length = r.u32();
        if (length == 0xFFFFFFFF)
            return std::monostate{};
        if (length > quint32(r.remaining()))
            throw detail::MalformedData("a parameter value longer than the message");
        bytes = QByteArray(r.current(), length);
        r.skip(length);
        return detail::decodeContent(type, bytes.constData(), bytes.size());
    }
    const char *start = r.current();
    SqlValue value = detail::readValue(r, type);
    bytes = QByteArray(start, r.current() - start);
    return value;
}

// One column of the parameter echo in row form: text, ntext and image gain the table name part
// of their metadata and the text pointer of their value.
void echoColumn(const detail::TypeInfo &type, const QByteArray &typeBytes, const QString &name, const SqlValue &value,
                const QByteArray &valueBytes, QByteArray &meta, QByteArray &row)
{
    meta += le(0, 4) + le(1, 2) + typeBytes;
    if (type.lengthKind == detail::LengthKind::Text) {
        meta += QByteArray(1, '\x01') + usVarchar(QStringLiteral("t"));
        row += std::holds_alternative<std::monostate>(value)
                   ? QByteArray(1, '\0')
                   : QByteArray(1, char(16)) + QByteArray(16, 'p') + QByteArray(8, 's') + le(quint64(valueBytes.size()), 4) + valueBytes;
    } else {
        row += valueBytes;
    }
    meta += bVarchar(name.mid(1));
}

} // namespace

void ServerConnection::serveRpc(const QByteArray &payload)
{
    ByteReader r(payload);
    QString statement, declarations;
    QStringList values;
    QByteArray echoMeta, echoRow;
    int echoCount = 0;
    quint64 descriptor = 0;
    QString procedure;
    quint16 procedureId = 0;
    try {
        const quint32 headers = r.u32();
        r.u32();
        if (r.u16() == 2)
            descriptor = r.u64();
        if (headers > quint32(payload.size()))
            throw detail::MalformedData("headers outside the message");
        r = ByteReader(payload.constData() + headers, payload.size() - headers);
        const quint16 nameLength = r.u16();
        if (nameLength == 0xFFFF)
            procedureId = r.u16();
        else
            procedure = r.utf16(nameLength);
    } catch (...) {
        refuseRequest(8009, QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect."),
                      TokDoneProc);
        return;
    }
    // By number or by name, as SQL Server takes both; the name may carry the sys schema.
    const QString bare = procedure.section(QLatin1Char('.'), -1).toLower();
    const bool executeSql = procedureId == ProcExecuteSql || bare == QLatin1String("sp_executesql");
    const bool prepExec = procedureId == ProcPrepExec || bare == QLatin1String("sp_prepexec");
    if (!executeSql && !prepExec) {
        const QString name = procedure.isEmpty() ? QStringLiteral("procedure %1").arg(procedureId) : procedure;
        m_server.record({QStringLiteral("rpc"), QString(), QStringLiteral("unknown procedure"), descriptor, m_encrypted});
        sendMessage(0x04, messageToken(true, 2812, 16, 62, QStringLiteral("Could not find stored procedure '%1'.").arg(name))
                              + doneToken(DoneError, 0, TokDoneProc));
        return;
    }
    // sp_prepexec takes the handle (an output) first, then the declarations and the statement.
    const int statementAt = prepExec ? 2 : 0;
    const int declarationsAt = 1;
    const int valuesFrom = prepExec ? 3 : 2;
    QString failure;
    std::vector<std::pair<QString, SqlValue>> parameters;
    try {
        r.u16(); // option flags
        int index = 0;
        while (r.remaining() > 0) {
            const QString name = r.bVarchar();
            r.u8(); // status
            const char *typeStart = r.current();
            const detail::TypeInfo type = detail::readTypeInfo(r);
            const QByteArray typeBytes(typeStart, r.current() - typeStart);
            QByteArray valueBytes;
            const SqlValue value = readParameterValue(r, type, valueBytes);
            const QString *text = std::get_if<QString>(&value);
            if (index == statementAt || index == declarationsAt) {
                if (!text && !(index == declarationsAt && std::holds_alternative<std::monostate>(value))) {
                    failure = QStringLiteral("Procedure expects parameter '%1' of type 'ntext/nchar/nvarchar'.")
                                  .arg(index == statementAt ? QStringLiteral("@statement") : QStringLiteral("@params"));
                    break;
                }
                (index == statementAt ? statement : declarations) = text ? *text : QString();
            } else if (index >= valuesFrom) {
                parameters.emplace_back(name, value);
                values << name + QLatin1Char('=') + toText(value);
                echoColumn(type, typeBytes, name, value, valueBytes, echoMeta, echoRow);
                ++echoCount;
            }
            ++index;
        }
        if (failure.isEmpty() && index <= statementAt)
            failure = QStringLiteral("Procedure expects parameter '@statement', which was not supplied.");
    } catch (const std::exception &e) {
        failure = QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
                                 "incorrect: %1.").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        failure = QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect.");
    }
    if (!failure.isEmpty()) {
        refuseRequest(8009, failure, TokDoneProc);
        return;
    }
    m_server.record({QStringLiteral("rpc"), statement, declarations + QLatin1Char('|') + values.join(QLatin1Char(';')),
                     descriptor, m_encrypted});
    QByteArray echo;
    if (echoCount > 0)
        echo = QByteArray(1, char(0x81)) + le(quint64(echoCount), 2) + echoMeta + QByteArray(1, char(0xD1)) + echoRow;
    // sp_prepexec hands the prepared statement's handle back as its output parameter.
    QByteArray returnValues;
    if (prepExec)
        returnValues = QByteArray(1, char(0xAC)) + le(0, 2) + bVarchar(QStringLiteral("@handle")) + QByteArray(1, '\x01')
                       + le(0, 4) + le(0x09, 2) + QByteArray("\x26\x04\x04", 3) + le(1, 4);
    // `"echo": false` leaves the parameters out, as SQL Server sends them: a reader that takes
    // the first row of the first result set then meets the scripted answer.
    if (auto entry = matchQuery(statement))
        answer(*entry, entry->value("echo", true) ? echo : QByteArray(), returnValues, true);
    else if (!serveIdentityFacts(statement, parameters))
        answer(findEntry(statement), echo, returnValues, true);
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
        request = 0;
    }
    if (request != 5 && request != 7 && request != 8) {
        refuseRequest(4002, QStringLiteral("The incoming tabular data stream (TDS) protocol stream is incorrect: "
                                           "a transaction request the test server does not serve."));
        return;
    }
    const QString kind = request == 5 ? QStringLiteral("begin") : request == 7 ? QStringLiteral("commit") : QStringLiteral("rollback");
    m_server.record({kind, QString(), QString(), descriptor, m_encrypted});
    QByteArray response;
    const QByteArray current = le(descriptor, 8);
    if (request == 5) {
        std::lock_guard lock(m_server.m_mutex);
        m_transaction = m_server.m_nextDescriptor++;
        ++m_tranCount;
        response = envChange(8, le(m_transaction, 8), QByteArray());
    } else if (request == 7) {
        // The fixture's "commit" plays a commit that fails, a connection lost before or after
        // the commit, a slow one, or one held until the test releases it; an attention during
        // the wait is recorded.
        const auto sharedFixture = m_server.sharedFixture();
        const json &fixture = *sharedFixture;
        const json commit = fixture.contains("commit") ? fixture["commit"] : json::object();
        if (commit.value("dropBefore", false)) {
            m_dropped = true;
            return;
        }
        const bool held = commit.value("held", false);
        // A held commit waits for the release, or at most this long when a test never gives it.
        const int delay = held ? 120000 : commit.value("delayMs", 0);
        bool attention = false;
        if (delay > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
            while (std::chrono::steady_clock::now() < until && !(held && m_server.m_commitsReleased)) {
                const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
                // Short waits while held, so the release is seen soon.
                attention = waitForAttention(qBound(1, left, held ? 20 : left)) || attention;
                if (m_dropped)
                    return;
            }
        }
        if (commit.contains("error")) {
            const json &error = commit["error"];
            endTransaction(false);
            sendMessage(0x04, envChange(10, QByteArray(), current)
                                  + messageToken(true, error.value("number", 50000), error.value("class", 16),
                                                 error.value("state", 1), jsonText(error, "message"))
                                  + doneToken(DoneError));
        } else {
            endTransaction(true);
            if (commit.value("dropAfter", false)) {
                m_dropped = true;
                return;
            }
            sendMessage(0x04, envChange(9, QByteArray(), current) + doneToken(0));
        }
        if (attention)
            sendMessage(0x04, doneToken(DoneAttn));
        return;
    } else if (request == 8) {
        response = envChange(10, QByteArray(), current);
        endTransaction(false);
    }
    sendMessage(0x04, response + doneToken(0));
}

void ServerConnection::endTransaction(bool commit)
{
    if (commit) {
        std::lock_guard lock(m_server.m_mutex);
        for (const QString &table : m_deleted)
            m_server.committedRows(table, lock).clear();
        for (auto &[table, row] : m_uncommitted)
            m_server.committedRows(table, lock).push_back(std::move(row));
        for (const auto &[trigger, disabled] : m_triggerChanges)
            m_server.m_triggersDisabled[trigger] = disabled;
    }
    m_uncommitted.clear();
    m_deleted.clear();
    m_triggerChanges.clear();
    m_transaction = 0;
    m_tranCount = 0;
}

// Waits up to `timeoutMs` for an attention and records it; any other packet ends the session,
// since a client sends nothing else while it waits for an answer.
bool ServerConnection::waitForAttention(int timeoutMs)
{
    if (m_in.size() < 8) {
        pollfd pf{m_fd, POLLIN, 0};
        if (::poll(&pf, 1, timeoutMs) <= 0)
            return false;
    }
    Packet p;
    if (!readPacket(p, timeoutMs)) {
        m_dropped = true;
        return false;
    }
    if (p.type != 0x06) {
        refuseFraming(QStringLiteral("a request of type %1 before the answer to the last").arg(p.type));
        return false;
    }
    m_server.record({QStringLiteral("attention"), QString(), QString(), 0, m_encrypted});
    return true;
}

void ServerConnection::answer(const json &entry, const QByteArray &echo, const QByteArray &returnValues, bool procedure)
{
    // The transaction statements played around this one (see serveTransactionStatements).
    const QByteArray lead = std::exchange(m_lead, QByteArray());
    const std::function<QByteArray()> trailer = std::exchange(m_trailer, nullptr);
    if (entry.value("drop", false)) {
        m_dropped = true;
        return;
    }
    const int delay = entry.value("delayMs", 0);
    if (delay > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        while (std::chrono::steady_clock::now() < until) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
            if (attentionWaiting(qMax(1, left))) {
                sendMessage(0x04, doneToken(DoneAttn));
                return;
            }
        }
    }
    out(lead);
    // References into the entry: a catalog's results are large, and a copy per answer cost more
    // than the answer.
    static const json noResults = json::array();
    static const json noError;
    const json &results = entry.contains("results") ? entry["results"] : noResults;
    const json &error = entry.contains("error") ? entry["error"] : noError;
    const int errorAfter = error.is_object() ? error.value("afterResultSet", int(results.size())) : -1;
    if (entry.value("serverRollback", false)) {
        endTransaction(false);
        out(envChange(10, QByteArray(), QByteArray()));
    }
    const quint8 statementDone = procedure ? TokDoneInProc : TokDone;
    const bool countsRows = entry.contains("rowsAffected");
    const int sets = error.is_object() ? qMin(errorAfter, int(results.size())) : int(results.size());
    if (!echo.isEmpty()) {
        out(echo);
        out(doneToken(DoneMore | DoneCount, 1, statementDone));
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
        const auto encodeRow = [&types](const json &row) {
            bool anyNull = false;
            for (const json &v : row)
                anyNull = anyNull || v.is_null();
            QByteArray bytes;
            if (anyNull) {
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
            return bytes;
        };
        // Rows sent once each are encoded as they go out, so the client reads the first while
        // the server encodes the rest; repeated rows are encoded once, so large results cost the
        // server little.
        const bool repeats = count != qint64(rows.size());
        std::vector<QByteArray> encoded;
        if (repeats)
            for (const json &row : rows)
                encoded.push_back(encodeRow(row));
        // Faults in the middle of the rows: a close, or a pause that an attention cuts short.
        const qint64 dropAfter = rs.value("dropAfterRows", qint64(-1));
        const qint64 pauseAfter = rs.value("pauseAfterRows", qint64(-1));
        for (qint64 i = 0; i < count && !rows.empty(); ++i) {
            if (i == dropAfter) {
                m_dropped = true;
                return;
            }
            if (i == pauseAfter) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(rs.value("pauseMs", 0));
                while (std::chrono::steady_clock::now() < until) {
                    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
                    if (attentionWaiting(qMax(1, left))) {
                        out(doneToken(DoneAttn));
                        finish();
                        return;
                    }
                }
            }
            out(repeats ? encoded[size_t(i % qint64(encoded.size()))] : encodeRow(rows[size_t(i)]));
            if (m_dropped)
                return;
            if ((i & 1023) == 1023 && attentionWaiting(0)) {
                out(doneToken(DoneAttn));
                finish();
                return;
            }
        }
        // The last result set of a batch ends it, unless an error or a count follows.
        const bool ends = !procedure && index + 1 == sets && !error.is_object() && !countsRows && !trailer;
        out(doneToken(ends ? DoneCount : DoneMore | DoneCount, quint64(count), statementDone));
        ++index;
    }
    if (error.is_object()) {
        out(messageToken(true, error.value("number", 50000), error.value("class", 16), error.value("state", 1),
                         jsonText(error, "message"), error.value("line", 1)));
        out(doneToken(DoneError, 0, procedure ? TokDoneProc : TokDone));
    } else if (procedure) {
        if (countsRows)
            out(doneToken(DoneMore | DoneCount, entry.value("rowsAffected", quint64(0)), TokDoneInProc));
        out(QByteArray(1, char(0x79)) + le(0, 4)); // RETURNSTATUS 0
        out(returnValues);
        out(doneToken(0, 0, TokDoneProc));
    } else if (trailer) {
        // A failed statement ends the batch before them; otherwise the statements after this
        // one close it.
        if (countsRows)
            out(doneToken(DoneMore | DoneCount, entry.value("rowsAffected", quint64(0))));
        out(trailer());
    } else if (countsRows || sets == 0) {
        out(doneToken(countsRows ? DoneCount : 0, entry.value("rowsAffected", quint64(0))));
    }
    finish();
}

json ServerConnection::tableEntry(const QString &quotedName)
{
    const auto sharedFixture = m_server.sharedFixture();
    const json &fixture = *sharedFixture;
    if (fixture.contains("tables"))
        for (const json &t : fixture["tables"])
            if (jsonText(t, "name") == quotedName)
                return t;
    return json();
}

} // namespace vintrell::tds::testserver
