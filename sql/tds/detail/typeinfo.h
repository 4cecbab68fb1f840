#pragma once

#include "sql/tds/detail/bytes.h"
#include "sql/tds/codepage.h"

#include <QtCore/QString>

namespace vintrell::tds::detail {

/// Wire type ids of TYPE_INFO. A type is handled in four places, each a switch or a chain of
/// tests on these ids: typeinfo.cpp (`readTypeInfo`, `fixedSize`, `sqlTypeName`), valuecodec.cpp
/// (`decodeContent`, and `decodeVariant` for a type a sql_variant can hold), bulkwriter.cpp
/// (`writable`, `writeBulkTypeInfo`, `writeBulkValue`) and, for a type parameters can have,
/// requests.cpp (`writeParameter`, `declarationOf`) through a member of `SqlType` (command.h).
/// CONTRIBUTING.md, "How to add a TDS type", walks through them and the tests that go with them.
enum WireType : quint8 {
    TypeNull = 0x1F,
    TypeInt1 = 0x30, TypeBit = 0x32, TypeInt2 = 0x34, TypeInt4 = 0x38, TypeDateTime4 = 0x3A,
    TypeFloat4 = 0x3B, TypeMoney = 0x3C, TypeDateTime = 0x3D, TypeFloat8 = 0x3E, TypeMoney4 = 0x7A,
    TypeInt8 = 0x7F,
    TypeGuid = 0x24, TypeIntN = 0x26, TypeDecimal = 0x37, TypeNumeric = 0x3F, TypeBitN = 0x68,
    TypeDecimalN = 0x6A, TypeNumericN = 0x6C, TypeFloatN = 0x6D, TypeMoneyN = 0x6E,
    TypeDateTimeN = 0x6F, TypeDateN = 0x28, TypeTimeN = 0x29, TypeDateTime2N = 0x2A,
    TypeDateTimeOffsetN = 0x2B, TypeChar = 0x2F, TypeVarChar = 0x27, TypeBinary = 0x2D,
    TypeVarBinary = 0x25,
    TypeBigVarBinary = 0xA5, TypeBigVarChar = 0xA7, TypeBigBinary = 0xAD, TypeBigChar = 0xAF,
    TypeNVarChar = 0xE7, TypeNChar = 0xEF, TypeXml = 0xF1, TypeUdt = 0xF0,
    TypeText = 0x23, TypeImage = 0x22, TypeNText = 0x63, TypeVariant = 0x62,
};

/// How a value's length is written in a row.
enum class LengthKind { Fixed, Byte, UShort, Plp, Text, Variant };

/// A collation as the wire carries it (5 bytes) and the code page of its 8-bit text.
struct Collation
{
    quint32 info = 0; // LCID (bits 0-19), flags (20-27), version (28-31)
    quint8 sortId = 0;
    bool isUtf8() const { return info & (1u << 26); }
    /// The Windows code page of char/varchar/text values in this collation; 65001 for UTF-8.
    int codePage() const;
};

struct TypeInfo
{
    quint8 type = TypeNull;
    LengthKind lengthKind = LengthKind::Fixed;
    quint32 maxLength = 0; // fixed size for Fixed, declared size otherwise
    quint8 precision = 0;
    quint8 scale = 0;
    Collation collation;
    QString udtName;     // CLR user-defined types
    bool unicode() const { return type == TypeNVarChar || type == TypeNChar || type == TypeNText || type == TypeXml; }
    bool binary() const { return type == TypeBigVarBinary || type == TypeBigBinary || type == TypeImage
                                 || type == TypeBinary || type == TypeVarBinary || type == TypeUdt; }
};

/// Reads TYPE_INFO. Throws `MalformedData` for an unknown type, `NeedMoreData` when cut short.
TypeInfo readTypeInfo(ByteReader &r);
/// The SQL name of the type ("int", "nvarchar(50)", "varbinary(max)", "decimal(18,2)").
QString sqlTypeName(const TypeInfo &t);

} // namespace vintrell::tds::detail
