/*
 * Converts between a map of option tokens and the PRELOGIN wire form, a table of five-byte entries
 * closed by 0xFF and followed by the values the entries point to.
 */
#include "sql/tds/detail/prelogin.h"

#include "sql/tds/detail/bytes.h"

namespace vintrell::tds::detail {

QByteArray encodePreLogin(const std::map<quint8, QByteArray> &options)
{
    ByteWriter head;
    QByteArray data;
    // Offsets count from the start of the message, so the first value follows the table: two
    // options give 2 * 5 + 1 = 11.
    quint16 offset = quint16(options.size() * 5 + 1);
    for (const auto &[token, value] : options) {
        head.u8(token);
        head.u16be(offset);
        head.u16be(quint16(value.size()));
        offset = quint16(offset + value.size());
        data.append(value);
    }
    head.u8(0xFF);
    return head.data() + data;
}

std::map<quint8, QByteArray> decodePreLogin(const QByteArray &payload)
{
    std::map<quint8, QByteArray> out;
    ByteReader r(payload);
    try {
        for (;;) {
            const quint8 token = r.u8();
            if (token == 0xFF)
                break;
            const quint16 offset = r.u16be();
            const quint16 length = r.u16be();
            // The sum is formed in a wide type, so 65535 + 10 is compared as 65545 and cannot
            // wrap.
            if (qsizetype(offset) + length > payload.size())
                throw MalformedData("A PRELOGIN option points outside the message.");
            out[token] = payload.mid(offset, length);
        }
    } catch (const NeedMoreData &) {
        throw MalformedData("The PRELOGIN message is cut short.");
    }
    return out;
}

} // namespace vintrell::tds::detail
