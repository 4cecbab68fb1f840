#pragma once

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/error.h"
#include "sql/tds/sqlvalue.h"

#include <map>
#include <memory>
#include <vector>

namespace vintrell::tds::detail {

enum TokenType : quint8 {
    TokenAltMetadata = 0x88, TokenAltRow = 0xD3, TokenColInfo = 0xA5, TokenColMetadata = 0x81,
    TokenDone = 0xFD, TokenDoneProc = 0xFE, TokenDoneInProc = 0xFF, TokenEnvChange = 0xE3,
    TokenError = 0xAA, TokenFeatureExtAck = 0xAE, TokenFedAuthInfo = 0xEE, TokenInfo = 0xAB,
    TokenLoginAck = 0xAD, TokenNbcRow = 0xD2, TokenOrder = 0xA9, TokenReturnStatus = 0x79,
    TokenReturnValue = 0xAC, TokenRow = 0xD1, TokenSessionState = 0xE4, TokenSspi = 0xED,
    TokenTabName = 0xA4, TokenOffset = 0x78,
};

enum DoneStatus : quint16 {
    DoneMore = 0x01, DoneError = 0x02, DoneInTransaction = 0x04, DoneCount = 0x10,
    DoneAttention = 0x20, DoneServerError = 0x100,
};

struct ColumnMeta
{
    QString name;
    quint32 userType = 0;
    quint16 flags = 0;
    TypeInfo type;
};
using ColumnList = std::shared_ptr<const std::vector<ColumnMeta>>;

struct DoneToken
{
    quint8 token = TokenDone;
    quint16 status = 0;
    quint16 command = 0;
    quint64 rowCount = 0;
};

enum EnvChangeType : quint8 {
    EnvDatabase = 1, EnvLanguage = 2, EnvCharset = 3, EnvPacketSize = 4, EnvCollation = 7,
    EnvBeginTransaction = 8, EnvCommitTransaction = 9, EnvRollbackTransaction = 10,
    EnvEnlistDtc = 11, EnvDefectTransaction = 12, EnvTransactionEnded = 17, EnvResetAck = 18,
    EnvUserInstance = 19, EnvRouting = 20,
};

struct EnvChangeToken
{
    quint8 type = 0;
    QString newText;      // text-valued changes
    QByteArray newBytes;  // binary-valued changes (transaction descriptor, collation)
    QString routingHost;  // routing only
    quint16 routingPort = 0;
};

struct LoginAckToken
{
    quint8 interface = 0;
    quint32 tdsVersion = 0;
    QString programName;
    quint8 major = 0, minor = 0;
    quint16 build = 0;
};

struct ReturnValueToken
{
    quint16 ordinal = 0;
    QString name;
    SqlValue value;
};

struct FedAuthInfoToken
{
    QString stsUrl;
    QString spn;
};

// Decoders: each reads one token's body (the token byte already taken). They throw
// `NeedMoreData` when the message has not arrived in full and `MalformedData` when it cannot be
// what it says; a length field is checked against the bytes there before anything trusts it.
DoneToken readDone(ByteReader &r, quint8 token);
EnvChangeToken readEnvChange(ByteReader &r);
ServerMessage readMessage(ByteReader &r);
LoginAckToken readLoginAck(ByteReader &r);
ColumnList readColMetadata(ByteReader &r);
ReturnValueToken readReturnValue(ByteReader &r);
FedAuthInfoToken readFedAuthInfo(ByteReader &r);
std::map<quint8, QByteArray> readFeatureExtAck(ByteReader &r);
/// Skips a token this client does not use, by its length class.
void skipToken(ByteReader &r, quint8 token);

/// A sub-reader over the next `length` bytes; the outer reader moves past them.
ByteReader sliceOf(ByteReader &r, qsizetype length);

} // namespace vintrell::tds::detail
