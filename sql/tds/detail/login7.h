#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

namespace vintrell::tds::detail {

constexpr quint32 TdsVersion74 = 0x74000004;
constexpr quint8 FeatureFedAuth = 0x02;
constexpr quint8 FeatureTerminator = 0xFF;
constexpr quint8 FedAuthLibraryAdal = 0x02;
/// The workflow byte sent with the ADAL library when the application supplies tokens itself.
constexpr quint8 FedAuthWorkflowCallback = 0x03;

struct Login7Fields
{
    quint32 packetSize = 4096;
    quint32 clientPid = 0;
    QString hostName;
    QString userName;
    /// The password's UTF-16LE bytes, owned (and wiped) by the caller; scrambled straight into
    /// the message, never copied elsewhere.
    QByteArrayView passwordUtf16;
    QString appName;
    QString serverName;
    QString database;
    bool integratedSecurity = false;
    /// The first token of an integrated sign-in (empty otherwise).
    QByteArray sspi;
    /// When set, the FEDAUTH feature (ADAL library) is requested; the value is the echo bit.
    std::optional<bool> fedAuthEcho;
};

/// The LOGIN7 message of TDS 7.4, unframed.
QByteArray encodeLogin7(const Login7Fields &fields);
/// The LOGIN7 message framed as packets of at most `packetSize` bytes, ready for the
/// transport. The message is written once into one buffer and framed in place, so the
/// scrambled password is in no other buffer: the caller wipes this one with `secureZero`.
QByteArray encodeLogin7Packets(const Login7Fields &fields, quint32 packetSize);
/// The password obfuscation of the login message (nibbles swapped, then XOR 0xA5), written to
/// `out`, which has room for `utf16.size()` bytes.
void scramblePassword(QByteArrayView utf16, char *out);

} // namespace vintrell::tds::detail
