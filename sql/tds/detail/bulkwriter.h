#pragma once

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/sqlvalue.h"

namespace vintrell::tds::detail {

/// Whether bulk load can write values of this column type.
bool bulkWritable(const TypeInfo &type);
/// The TYPE_INFO of a column in the bulk load's COLMETADATA (the nullable form of the type).
void writeBulkTypeInfo(ByteWriter &w, const TypeInfo &type);
/// Appends one value in row form for the column. Returns an empty text when it was written, or
/// why the value does not fit (nothing is appended then).
QString writeBulkValue(ByteWriter &w, const TypeInfo &type, const SqlValue &value);

} // namespace vintrell::tds::detail
