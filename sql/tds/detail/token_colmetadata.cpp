/*
 * Decodes the description of a result's columns, and return values, which carry a type description
 * of their own followed at once by the value.
 */
#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/valuecodec.h"

namespace vintrell::tds::detail {

namespace {
ColumnMeta readColumn(ByteReader &r)
{
    ColumnMeta c;
    c.userType = r.u32();
    c.flags = r.u16();
    c.type = readTypeInfo(r);
    // These types put the table name between type and column name; its parts are read only to
    // reach the column name.
    if (c.type.lengthKind == LengthKind::Text) {
        const quint8 parts = r.u8(); // the table's multi-part name
        for (quint8 i = 0; i < parts; ++i)
            r.usVarchar();
    }
    c.name = r.bVarchar();
    return c;
}
} // namespace

ColumnList readColMetadata(ByteReader &r)
{
    const quint16 count = r.u16();
    auto columns = std::make_shared<std::vector<ColumnMeta>>();
    if (count == 0xFFFF)
        return columns; // no metadata
    // Checked before reserving, so a count such as 60000 fails without allocating anything.
    if (count > 4096)
        throw MalformedData("A result has more columns than SQL Server allows.");
    columns->reserve(count);
    for (quint16 i = 0; i < count; ++i)
        columns->push_back(readColumn(r));
    return columns;
}

ReturnValueToken readReturnValue(ByteReader &r)
{
    ReturnValueToken v;
    v.ordinal = r.u16();
    v.name = r.bVarchar();
    r.u8(); // status
    r.u32(); // user type
    r.u16(); // flags
    const TypeInfo type = readTypeInfo(r);
    v.value = readValue(r, type);
    return v;
}

} // namespace vintrell::tds::detail
