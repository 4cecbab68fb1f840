#pragma once

#include <QtCore/QByteArray>

#include <map>

namespace vintrell::tds::detail {

/// PRELOGIN options by token: VERSION 0, ENCRYPTION 1, INSTOPT 2, THREADID 3, MARS 4,
/// TRACEID 5, FEDAUTHREQUIRED 6, NONCEOPT 7.
enum PreLoginOption : quint8 {
    PreLoginVersion = 0,
    PreLoginEncryption = 1,
    PreLoginInstance = 2,
    PreLoginThreadId = 3,
    PreLoginMars = 4,
    PreLoginTraceId = 5,
    PreLoginFedAuthRequired = 6,
    PreLoginNonce = 7,
};

enum Encryption : quint8 { EncryptOff = 0, EncryptOn = 1, EncryptNotSupported = 2, EncryptRequired = 3 };

/// Encodes options in token order, each as (token, offset, length) then the data.
QByteArray encodePreLogin(const std::map<quint8, QByteArray> &options);
/// Decodes a PRELOGIN payload; throws `MalformedData` when an option points outside it.
std::map<quint8, QByteArray> decodePreLogin(const QByteArray &payload);

} // namespace vintrell::tds::detail
