/*
 * Reads a 16-bit length and then that many bytes.
 */
#include "sql/tds/detail/tokens.h"

namespace vintrell::tds::detail {

SspiToken readSspi(ByteReader &r)
{
    const quint16 length = r.u16();
    return SspiToken{r.bytes(length)};
}

} // namespace vintrell::tds::detail
