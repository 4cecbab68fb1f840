#pragma once

#include <QtCore/QByteArray>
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
    QByteArray passwordUtf16; // wiped by the caller's owner; encoded here, never kept
    QString appName;
    QString serverName;
    QString database;
    bool integratedSecurity = false;
    /// When set, the FEDAUTH feature (ADAL library) is requested; the value is the echo bit.
    std::optional<bool> fedAuthEcho;
};

/// The LOGIN7 message of TDS 7.4.
QByteArray encodeLogin7(const Login7Fields &fields);
/// The password obfuscation of the login message: nibbles swapped, then XOR 0xA5.
QByteArray scramblePassword(const QByteArray &utf16);

} // namespace vintrell::tds::detail
