#include "sql/tds/detail/tokens.h"

namespace vintrell::tds::detail {

EnvChangeToken readEnvChange(ByteReader &outer)
{
    ByteReader r = sliceOf(outer, outer.u16());
    EnvChangeToken e;
    try {
        e.type = r.u8();
        switch (e.type) {
        case EnvDatabase: case EnvLanguage: case EnvCharset: case EnvPacketSize: case EnvUserInstance:
            e.newText = r.bVarchar();
            break;
        case EnvCollation: case EnvBeginTransaction: case EnvCommitTransaction:
        case EnvRollbackTransaction: case EnvEnlistDtc: case EnvDefectTransaction:
        case EnvTransactionEnded:
            e.newBytes = r.bVarbyte();
            break;
        case EnvRouting: {
            ByteReader v = sliceOf(r, r.u16());
            if (v.u8() != 0)
                throw MalformedData("The server routes to a protocol other than TCP.");
            e.routingPort = v.u16();
            e.routingHost = v.usVarchar();
            break;
        }
        default:
            break; // the rest of the token is skipped with the slice
        }
    } catch (const NeedMoreData &) {
        // The token's own length said the bytes were there: a field runs past it.
        throw MalformedData("An ENVCHANGE token is shorter than its fields.");
    }
    return e;
}

} // namespace vintrell::tds::detail
