// Fuzz target for the token stream: the input is one response message, and its first bytes say how
// the message is cut into packets, so a token, a row or a long value may be split anywhere.
//
// Input layout: byte 0 holds n (0..7) in its low bits; the next n bytes are packet sizes (a zero
// stands for 256), used in turn until the message is fed; with n = 0 the message comes in one
// packet. Everything after them is the message.
//
// A malformed message must end in `MalformedData`, the parser's protocol failure; any other
// exception, a crash or a sanitizer report is a fault.

#include "sql/tds/detail/tokenstream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vintrell::tds;
using namespace vintrell::tds::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t sizeCount = std::min<size_t>(data[0] & 7, size - 1);
    std::vector<qsizetype> pieces;
    for (size_t i = 0; i < sizeCount; ++i)
        pieces.push_back(data[1 + i] == 0 ? 256 : data[1 + i]);
    const char *message = reinterpret_cast<const char *>(data) + 1 + sizeCount;
    const qsizetype length = qsizetype(size - 1 - sizeCount);

    Transport unused;
    TokenStream stream(unused);
    qsizetype fed = 0;
    size_t nextPiece = 0;
    bool lastFed = false;
    try {
        // Every token or packet moves the stream on, so the loop ends; the bound is a guard
        // against a parser that stops advancing, which must show up as a timeout here.
        for (;;) {
            Token t;
            if (!stream.tryNext(t)) {
                if (lastFed)
                    __builtin_trap(); // asked for more after the last packet instead of failing
                const qsizetype piece =
                    pieces.empty() ? length : std::min(pieces[nextPiece++ % pieces.size()], length - fed);
                // An exact-size copy, so that AddressSanitizer sees a read past the packet.
                stream.feed(QByteArray(message + fed, piece), fed + piece >= length);
                fed += piece;
                lastFed = fed >= length;
                continue;
            }
            if (std::holds_alternative<EndOfMessage>(t)) {
                if (!lastFed || !stream.messageDone())
                    __builtin_trap(); // the end was reported before the whole message was read
                return 0;
            }
            if (std::holds_alternative<RowToken>(t)) {
                if (stream.row().size() != stream.columns()->size())
                    __builtin_trap(); // a row must hold one value per column
                for (const SqlValue &v : stream.row())
                    (void)toText(v);
            } else if (const auto *rv = std::get_if<ReturnValueToken>(&t)) {
                (void)toText(rv->value);
            }
        }
    } catch (const MalformedData &) {
        // The protocol failure a malformed response must end in.
    }
    return 0;
}
