#pragma once

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/sqlvalue.h"

namespace vintrell::tds::detail {

/// What a bulk load does with a destination column that the rows map to.
enum class BulkColumnUse {
    Write,    ///< its values are sent
    Skip,     ///< computed and rowversion columns: the server fills them, nothing is sent
    NullOnly, ///< a type the client cannot write (CLR types): NULL is sent, whatever the row holds
    Refuse,   ///< such a type in a column that does not allow NULL: the copy cannot start
};

BulkColumnUse bulkColumnUse(const ColumnMeta &column);

/// The type a column is declared with in INSERT BULK ("int", "varchar(20)", CLR types as the
/// varbinary that carries them).
QString bulkTypeName(const TypeInfo &type);
/// The TYPE_INFO of a column in the bulk load's COLMETADATA (the nullable form of the type; xml
/// travels as nvarchar(max), CLR types as varbinary). text, ntext and image columns are followed
/// by the table name, which the caller writes.
void writeBulkTypeInfo(ByteWriter &w, const TypeInfo &type);

/// Appends one value in row form for the column. Returns an empty text when it was written, or
/// why the value does not fit (nothing is appended then). Text for char, varchar and text
/// columns is converted to the code page of the column's collation, and the declared length
/// counts the bytes that conversion gives; a character the code page cannot hold is stored as
/// "?", as SQL Server itself stores it. A sql_variant column takes text, sent as nvarchar in the
/// collation set on the column's type (its TYPE_INFO has none of its own).
QString writeBulkValue(ByteWriter &w, const TypeInfo &type, const SqlValue &value);

} // namespace vintrell::tds::detail
