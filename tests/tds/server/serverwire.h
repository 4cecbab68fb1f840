#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

namespace vintrell::tds::testserver {

/// A column type of a fixture, parsed from its SQL text ("int", "nvarchar(50)", "decimal(10,2)").
struct ColumnType
{
    QString base;     // lower-case base name
    int length = 0;   // characters or bytes; -1 for max
    int precision = 0;
    int scale = 0;
    static ColumnType Parse(const QString &text);
};

/// The TYPE_INFO bytes of a column type (with the table name part for text, ntext, image).
QByteArray encodeTypeInfo(const ColumnType &type);
/// One value in row form for the column type; `value` is JSON null, a number, a bool or text.
/// A sql_variant takes {"type": "...", "value": ...}. Throws std::runtime_error on a value the
/// type cannot hold.
QByteArray encodeValue(const ColumnType &type, const nlohmann::ordered_json &value);

/// Little helpers for the server's own messages.
QByteArray utf16(const QString &s);
QByteArray bVarchar(const QString &s);
QByteArray usVarchar(const QString &s);
QByteArray le(quint64 v, int n);

} // namespace vintrell::tds::testserver
