#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "sql/tds/sqlvalue.h"

namespace vintrell::tds::detail {
class TlsSession;
}

#include <nlohmann/json.hpp>

namespace vintrell::tds::testserver {

/// A column type of a fixture, parsed from its SQL text ("int", "nvarchar(50)", "decimal(10,2)").
struct ColumnType
{
    QString base;     // lower-case base name
    int length = 0;   // characters or bytes; -1 for max
    int precision = 0;
    int scale = 0;
    // SQL_Latin1_General_CP1_CI_AS unless the fixture names another: the collation the login
    // announces for the server and its database, so one default holds everywhere.
    quint32 collationInfo = 0x00D00409;
    quint8 collationSortId = 52;
    bool nullable = true;
    bool computed = false;
    static ColumnType Parse(const QString &text);
    /// A fixture column: "type", and optionally "collation" (a name from a small table:
    /// Latin1_General_CI_AS, SQL_Latin1_General_CP1_CI_AS, Japanese_CI_AS, Chinese_PRC_CI_AS,
    /// Chinese_Taiwan_Stroke_CI_AS, Korean_Wansung_CI_AS, Cyrillic_General_CI_AS, Greek_CI_AS,
    /// Latin1_General_100_CI_AS_SC_UTF8), "nullable" (default true) and "computed".
    static ColumnType FromJson(const nlohmann::ordered_json &column);
    /// COLMETADATA's user type: 80 for rowversion (timestamp), else 0.
    quint32 userType() const;
    /// COLMETADATA's flags: nullable, updateable unless computed or rowversion, computed.
    quint16 flags() const;
};

/// The TYPE_INFO bytes of a column type (with the table name part for text, ntext, image).
QByteArray encodeTypeInfo(const ColumnType &type);
/// The TYPE_INFO a client should declare for the column in a bulk load (without the table name
/// of text, ntext and image): xml as nvarchar(max), CLR types as varbinary, the rest as sent.
QByteArray bulkTypeInfo(const ColumnType &type);
/// Whether a bulk load may declare `declared` (TYPE_INFO bytes) for the column. Like SQL Server,
/// lengths of variable types may differ; the wire type must be the one above, with the same size
/// for fixed types (int, float, money, datetime families) and, for char, varchar and text, the
/// column's own collation, whose code page the bytes are in.
bool bulkTypeAccepted(const ColumnType &type, const QByteArray &declared);
/// One value in row form for the column type; `value` is JSON null, a number, a bool or text.
/// A sql_variant takes {"type": "...", "value": ...}. Throws std::runtime_error on a value the
/// type cannot hold.
QByteArray encodeValue(const ColumnType &type, const nlohmann::ordered_json &value);

/// A fixture value (as `encodeValue` takes it) as the client reads it for the column type.
SqlValue decodeFixtureValue(const ColumnType &type, const nlohmann::ordered_json &value);
/// A client's value in the fixture's value form: null, a number, a bool, or the invariant text
/// (binary as "0x..."), which `encodeValue` reads back for a column of the value's type.
nlohmann::ordered_json fixtureValueOf(const SqlValue &value);
/// Orders two values as the test tables' case-insensitive collation would for the values the
/// tests use: NULL first, numbers by value, dates and times by instant, text ordinally ignoring
/// case, anything else by its invariant text.
int compareValues(const SqlValue &a, const SqlValue &b);

/// Little helpers for the server's own messages.
QByteArray utf16(const QString &s);
QByteArray bVarchar(const QString &s);
QByteArray usVarchar(const QString &s);
QByteArray le(quint64 v, int n);

/// Reads from the socket `fd` until `in` holds at least `bytes`, through `tls` (null while the
/// stream is plain). Waits up to `timeoutMs` for each read, or for as long as it takes when
/// negative. False when the peer closed, the wait ran out or the TLS record was bad; what was
/// read stays in `in`.
bool readAtLeast(int fd, detail::TlsSession *tls, QByteArray &in, qsizetype bytes, int timeoutMs);

} // namespace vintrell::tds::testserver
