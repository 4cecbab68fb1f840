#pragma once

#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/sqlvalue.h"

namespace vintrell::tds::detail {

constexpr qint64 TicksPerDay = 864000000000LL;
constexpr qint32 DaysTo1900 = 693595; // 0001-01-01 to 1900-01-01
constexpr quint64 PlpNull = 0xFFFFFFFFFFFFFFFFULL;
constexpr quint64 PlpUnknownLength = 0xFFFFFFFFFFFFFFFEULL;
/// The largest single value this client accepts (the largest a max type can hold).
constexpr qint64 MaxValueBytes = 0x7FFFFFFF;

/// Decodes a value whose content (length prefix removed) is `len` bytes at `p`.
/// Throws `MalformedData` for a length the type cannot have.
SqlValue decodeContent(const TypeInfo &type, const char *p, qsizetype len);
/// The whole content of a PLP or text/image value (bytes, not yet decoded to text).
SqlValue decodeLarge(const TypeInfo &type, const QByteArray &bytes);
/// Reads one value with its length prefix, in one piece (return values, variants, tests).
SqlValue readValue(ByteReader &r, const TypeInfo &type);
/// Reads one value as `readValue` does, into `out`: text and bytes of the common kinds are
/// copied into the storage `out` already holds when it is theirs alone and large enough, so the
/// rows of a long result cost no allocation per value. What `out` held is replaced either way.
void readValueInto(ByteReader &r, const TypeInfo &type, SqlValue &out);
/// Whether the `size` bytes at `p` hold the whole of a value of `type` with its length prefix,
/// so that `readValue` will not run out; true as well for a length `readValue` refuses.
bool hasWholeValue(const char *p, qsizetype size, const TypeInfo &type);

/// The byte length of the time part of time/datetime2/datetimeoffset of `scale`.
int timeLength(quint8 scale);

} // namespace vintrell::tds::detail
