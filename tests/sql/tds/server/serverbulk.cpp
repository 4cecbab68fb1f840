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


// The bytes of one row's values at `p`, or -1 while the row has not arrived in full. Rows are
// measured before they are read, so a load waits for its next packet without an exception.
static qsizetype rowExtent(const char *p, qsizetype available, const std::vector<detail::ColumnMeta> &columns)
{
    qsizetype at = 0;
    auto has = [&](quint64 n) { return quint64(available - at) >= n; };
    auto take = [&](int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(quint8(p[at + i])) << (8 * i);
        at += n;
        return v;
    };
    // A length prefix of `n` bytes followed by that many bytes (`nullMark`: no bytes follow).
    auto prefixed = [&](int n, quint64 nullMark) {
        if (!has(quint64(n)))
            return false;
        const quint64 length = take(n);
        if (length == nullMark)
            return true;
        if (!has(length))
            return false;
        at += qsizetype(length);
        return true;
    };
    for (const detail::ColumnMeta &c : columns) {
        switch (c.type.lengthKind) {
        case detail::LengthKind::Fixed:
            if (!has(c.type.maxLength))
                return -1;
            at += c.type.maxLength;
            break;
        case detail::LengthKind::Byte:
            if (!prefixed(1, ~0ULL))
                return -1;
            break;
        case detail::LengthKind::UShort:
            if (!prefixed(2, 0xFFFF))
                return -1;
            break;
        case detail::LengthKind::Variant:
            if (!prefixed(4, ~0ULL))
                return -1;
            break;
        case detail::LengthKind::Plp: {
            if (!has(8))
                return -1;
            if (take(8) == detail::PlpNull)
                break;
            for (;;) {
                if (!has(4))
                    return -1;
                const quint64 chunk = take(4);
                if (chunk == 0)
                    break;
                if (!has(chunk))
                    return -1;
                at += qsizetype(chunk);
            }
            break;
        }
        case detail::LengthKind::Text: {
            if (!has(1))
                return -1;
            const quint64 pointer = take(1);
            if (pointer == 0)
                break;
            if (!has(pointer + 8))
                return -1;
            at += qsizetype(pointer + 8);
            if (!prefixed(4, ~0ULL))
                return -1;
            break;
        }
        }
    }
    return at;
}

// The COLMETADATA of a bulk load. Unlike the server's own, text, ntext and image name their
// table in one US_VARCHAR. Like SQL Server, the server refuses a column declared with a type bulk
// load does not take for the table's column (4816, see `bulkTypeAccepted`), and a computed or
// rowversion column (271): `refusal` and `number` say so.
static detail::ColumnList readBulkColumns(ByteReader &r, const json &table, QString &refusal, int &number)
{
    const quint16 count = r.u16();
    auto columns = std::make_shared<std::vector<detail::ColumnMeta>>();
    for (quint16 i = 0; i < count; ++i) {
        detail::ColumnMeta meta;
        meta.userType = r.u32();
        meta.flags = r.u16();
        const char *typeStart = r.current();
        meta.type = detail::readTypeInfo(r);
        const QByteArray declared(typeStart, r.current() - typeStart);
        if (meta.type.lengthKind == detail::LengthKind::Text)
            r.usVarchar();
        meta.name = r.bVarchar();
        const json *column = nullptr;
        if (table.is_object())
            for (const json &c : table["columns"])
                if (jsonText(c, "name").compare(meta.name, Qt::CaseInsensitive) == 0)
                    column = &c;
        if (!column)
            throw detail::MalformedData("bulk load of an unknown column");
        const ColumnType expected = ColumnType::FromJson(*column);
        if (refusal.isEmpty() && (expected.computed || expected.userType() != 0)) {
            number = 271;
            refusal = QStringLiteral("The column \"%1\" cannot be modified because it is either a computed column "
                                     "or is the result of a UNION operator.").arg(meta.name);
        } else if (refusal.isEmpty() && !bulkTypeAccepted(expected, declared)) {
            number = 4816;
            refusal = QStringLiteral("Invalid column type from bcp client for colid %1.").arg(i + 1);
        }
        columns->push_back(meta);
    }
    return columns;
}

// A bulk load: COLMETADATA, ROW tokens and DONE, decoded with the client's own value codec as
// the packets arrive. A table with "discard" checks the shape of every row and counts it, but
// keeps nothing, so a benchmark can stream any number of rows through the server.
void ServerConnection::serveBulk(Packet packet)
{
    const json table = m_bulkTable.isEmpty() ? json() : tableEntry(m_bulkTable);
    const bool discard = table.is_object() && table.value("discard", false);
    // A fault after a number of rows: "error" (read the rest, keep nothing, answer the error),
    // "drop" (close the connection) or "stall" (keep nothing more, answer only the attention).
    const json fault = table.is_object() && table.contains("bulkFault") ? table["bulkFault"] : json();
    const qint64 faultAfter = fault.is_object() ? fault.value("afterRows", qint64(0)) : -1;
    bool faulted = false;
    std::vector<StoredRow> rows;
    std::shared_ptr<QStringList> names;
    qint64 count = 0;
    detail::ColumnList columns;
    QByteArray pending;
    qsizetype pos = 0;
    bool malformed = m_bulkTable.isEmpty();
    bool ended = false;
    QString refusal;
    int refusalNumber = 0;
    // Metadata cut short is read again once the bytes after its start have doubled, so metadata
    // spread over many packets costs linear time.
    qsizetype retryAt = 0;
    for (;;) {
        const bool last = packet.status & 0x01;
        if (!malformed && !ended)
            pending.append(packet.payload);
        if (!malformed && !ended && (last || pending.size() >= retryAt)) {
            try {
                while (!ended && pos < pending.size()) {
                    const quint8 token = quint8(pending[pos]);
                    if (!columns) {
                        // The metadata is read again from its start once more bytes arrive (the
                        // only part of a load read that way).
                        ByteReader r(pending.constData() + pos + 1, pending.size() - pos - 1);
                        if (token != 0x81)
                            throw detail::MalformedData("bulk load without metadata");
                        columns = readBulkColumns(r, table, refusal, refusalNumber);
                        names = std::make_shared<QStringList>();
                        for (const detail::ColumnMeta &c : *columns)
                            *names << c.name;
                        if (!refusal.isEmpty())
                            ended = true; // the rest is not read
                        pos += 1 + r.offset();
                    } else if (token == TokDone) {
                        ended = true;
                    } else if (token != 0xD1) {
                        throw detail::MalformedData("unexpected token in a bulk load");
                    } else {
                        const qsizetype extent = rowExtent(pending.constData() + pos + 1, pending.size() - pos - 1, *columns);
                        if (extent < 0)
                            break; // the row's end is in a later packet
                        if (!discard && !faulted) {
                            ByteReader r(pending.constData() + pos + 1, extent);
                            StoredRow row{names, {}};
                            row.values.reserve(columns->size());
                            for (const detail::ColumnMeta &c : *columns)
                                row.values.push_back(detail::readValue(r, c.type));
                            rows.push_back(std::move(row));
                        }
                        ++count;
                        pos += 1 + extent;
                    }
                    if (columns && !faulted && count == faultAfter) {
                        faulted = true;
                        rows.clear();
                        if (fault.value("drop", false)) {
                            m_server.record({QStringLiteral("bulk"), m_bulkTable, QStringLiteral("dropped"), m_bulkDescriptor, m_encrypted});
                            m_dropped = true;
                            return;
                        }
                        if (fault.value("stall", false))
                            m_server.record({QStringLiteral("stalled"), m_bulkTable, QString::number(count), m_bulkDescriptor, m_encrypted});
                    }
                }
                // Long-used clients end a load after its last row without a DONE token, and SQL
                // Server takes it: a message that ends where a row ended is a whole load.
                if (last && !ended)
                    ended = columns && pos == pending.size();
                malformed = last && !ended;
                retryAt = columns ? 0 : pos + 2 * (pending.size() - pos);
            } catch (const detail::NeedMoreData &) {
                malformed = last;
                retryAt = pos + 2 * (pending.size() - pos);
            } catch (...) {
                malformed = true;
            }
            if (pos > 65536) {
                pending.remove(0, pos);
                retryAt -= pos;
                pos = 0;
            }
        }
        if (last)
            break;
        if (!readPacket(packet)) {
            m_dropped = true;
            return;
        }
    }
    if (packet.status & 0x02) { // the client cancelled the load: no answer, nothing kept
        m_server.record({QStringLiteral("ignored"), QString(), QString(), 0, m_encrypted});
        return;
    }
    if (!refusal.isEmpty()) {
        m_server.record({QStringLiteral("bulk"), m_bulkTable, refusal, m_bulkDescriptor, m_encrypted});
        sendMessage(0x04, messageToken(true, refusalNumber, 16, 1, refusal) + doneToken(DoneError));
        m_bulkTable.clear();
        return;
    }
    if (malformed || !ended) {
        m_server.record({QStringLiteral("bulk"), m_bulkTable, QStringLiteral("malformed"), m_bulkDescriptor, m_encrypted});
        sendMessage(0x04, messageToken(true, 4804, 16, 1, QStringLiteral("The bulk load could not be read."))
                              + doneToken(DoneError));
        m_bulkTable.clear();
        return;
    }
    if (faulted && fault.value("stall", false)) {
        // Only the attention the client sends to cancel is answered (by the request loop).
        m_bulkTable.clear();
        return;
    }
    if (faulted) {
        const json error = fault.contains("error") ? fault["error"] : json::object();
        const QString message = jsonText(error, "message", QStringLiteral("The bulk load failed."));
        m_server.record({QStringLiteral("bulk"), m_bulkTable, message, m_bulkDescriptor, m_encrypted});
        sendMessage(0x04, messageToken(true, error.value("number", 50000), error.value("class", 16), error.value("state", 1), message)
                              + doneToken(DoneError));
        m_bulkTable.clear();
        return;
    }
    m_server.record({QStringLiteral("bulk"), m_bulkTable, QString::number(count), m_bulkDescriptor, m_encrypted});
    if (m_bulkFiresTriggers)
        fireTriggers(m_bulkTable, 1);
    m_server.advanceIdentity(m_bulkTable, rows);
    if (m_bulkDescriptor != 0) {
        for (StoredRow &row : rows)
            m_uncommitted.emplace_back(m_bulkTable, std::move(row));
    } else {
        std::lock_guard lock(m_server.m_mutex);
        auto &stored = m_server.committedRows(m_bulkTable, lock);
        stored.insert(stored.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    m_bulkTable.clear();
    sendMessage(0x04, doneToken(DoneCount, quint64(count)));
}

} // namespace vintrell::tds::testserver
