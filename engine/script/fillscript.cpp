#include "engine/script/fillscript.h"

#include "engine/script/sqlliterals.h"

namespace vintrell::engine {

namespace {

FillFamily familyOf(const FillValue &value, FillFamily columnFamily)
{
    switch (kindOf(value)) {
    case ValueKind::Byte:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64: return FillFamily::Integer;
    case ValueKind::Decimal: return FillFamily::Decimal;
    case ValueKind::Single:
    case ValueKind::Double: return FillFamily::Float;
    case ValueKind::Boolean: return FillFamily::Bit;
    case ValueKind::Text: return columnFamily == FillFamily::Xml ? FillFamily::Xml : FillFamily::Text;
    case ValueKind::Bytes: return FillFamily::Binary;
    case ValueKind::DateTime: return columnFamily == FillFamily::Date ? FillFamily::Date : FillFamily::DateTime;
    case ValueKind::DateTimeOffset: return FillFamily::DateTimeOffset;
    case ValueKind::TimeSpan: return FillFamily::Time;
    case ValueKind::Guid: return FillFamily::Guid;
    case ValueKind::Null: break;
    }
    return FillFamily::Unsupported;
}

} // namespace

QString FillScript::Literal(const FillValue &value, const ColumnFill &column)
{
    if (isNull(value))
        return QStringLiteral("NULL");
    const QString &type = column.Column().BaseType() ? *column.Column().BaseType() : column.Column().Type();
    return SqlLiterals::Format(value, familyOf(value, column.Type().Family()), type);
}

} // namespace vintrell::engine
