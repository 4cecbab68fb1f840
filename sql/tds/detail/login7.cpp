#include "sql/tds/detail/login7.h"

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/packet.h"

namespace vintrell::tds::detail {

namespace {

constexpr int FixedSize = 94;
const QString InterfaceName = QStringLiteral("Vintrell");

qsizetype textBytes(const QString &s)
{
    return s.size() * 2;
}

/// Bytes of the feature block (FEDAUTH, then the terminator).
constexpr qsizetype FeatureBytes = 1 + 4 + 2 + 1;

qsizetype payloadSize(const Login7Fields &f)
{
    return FixedSize + textBytes(f.hostName) + textBytes(f.userName) + f.passwordUtf16.size()
           + textBytes(f.appName) + textBytes(f.serverName) + (f.fedAuthEcho ? 4 : 0) + textBytes(InterfaceName)
           + textBytes(f.database) + f.sspi.size() + (f.fedAuthEcho ? FeatureBytes : 0);
}

/// Writes the message into `w`, whose array has room for it and more: the fixed part's offsets
/// are worked out from the lengths, so the variable part follows in the same buffer.
void writeLogin7(ByteWriter &w, const Login7Fields &f)
{
    const qsizetype total = payloadSize(f);
    w.u32(quint32(total));
    w.u32(TdsVersion74);
    w.u32(f.packetSize);
    w.u32(0x07000000); // client program version
    w.u32(f.clientPid);
    w.u32(0); // connection id
    // OptionFlags1: use database, fail on a failed database change, warn on language change.
    w.u8(0xE0);
    // OptionFlags2: fail on a failed language change, ODBC behaviour, integrated security.
    w.u8(quint8(0x03 | (f.integratedSecurity ? 0x80 : 0)));
    w.u8(0x00); // TypeFlags
    // OptionFlags3: unknown collations are handled; feature extensions follow when asked for.
    w.u8(quint8(0x08 | (f.fedAuthEcho ? 0x10 : 0)));
    w.u32(0);      // client time zone
    w.u32(0x0409); // client LCID

    qsizetype at = FixedSize;
    auto field = [&](qsizetype bytes, quint16 length) {
        w.u16(quint16(at));
        w.u16(length);
        at += bytes;
    };
    auto text = [&](const QString &s) { field(textBytes(s), quint16(s.size())); };
    text(f.hostName);
    text(f.userName);
    field(f.passwordUtf16.size(), quint16(f.passwordUtf16.size() / 2)); // length in characters
    text(f.appName);
    text(f.serverName);
    // Extension: points at a DWORD holding the offset of the feature block.
    field(f.fedAuthEcho ? 4 : 0, f.fedAuthEcho ? 4 : 0);
    text(InterfaceName);
    text(QString()); // language
    text(f.database);
    w.raw(QByteArray(6, '\0')); // client id (MAC address)
    // SSPI: a token of 64 KiB or more keeps its length in the long field at the end.
    const bool longSspi = f.sspi.size() >= 0xFFFF;
    field(f.sspi.size(), longSspi ? quint16(0xFFFF) : quint16(f.sspi.size()));
    text(QString()); // attach file
    text(QString()); // change password
    w.u32(longSspi ? quint32(f.sspi.size()) : 0); // long SSPI length

    w.utf16(f.hostName);
    w.utf16(f.userName);
    // The scrambled password goes straight into the message buffer.
    const qsizetype passwordAt = w.size();
    w.raw(QByteArray(f.passwordUtf16.size(), '\0'));
    scramblePassword(f.passwordUtf16, w.data().data() + passwordAt);
    w.utf16(f.appName);
    w.utf16(f.serverName);
    if (f.fedAuthEcho)
        w.u32(quint32(total - FeatureBytes));
    w.utf16(InterfaceName);
    w.utf16(f.database);
    w.raw(f.sspi);
    if (f.fedAuthEcho) {
        w.u8(FeatureFedAuth);
        w.u32(2);
        w.u8(quint8((FedAuthLibraryAdal << 1) | (*f.fedAuthEcho ? 1 : 0)));
        w.u8(FedAuthWorkflowCallback);
        w.u8(FeatureTerminator);
    }
}

} // namespace

void scramblePassword(QByteArrayView utf16, char *out)
{
    for (qsizetype i = 0; i < utf16.size(); ++i) {
        const quint8 b = quint8(utf16[i]);
        out[i] = char(quint8(((b << 4) | (b >> 4)) ^ 0xA5));
    }
}

QByteArray encodeLogin7(const Login7Fields &f)
{
    ByteWriter w;
    w.reserve(payloadSize(f));
    writeLogin7(w, f);
    return w.data();
}

QByteArray encodeLogin7Packets(const Login7Fields &f, quint32 packetSize)
{
    ByteWriter w;
    w.reserve(framedSize(payloadSize(f), packetSize));
    writeLogin7(w, f);
    QByteArray &message = w.data();
    frameInPlace(message, PacketType::Login7, packetSize);
    return message;
}

} // namespace vintrell::tds::detail
