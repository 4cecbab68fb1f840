#include "sql/tds/detail/login7.h"

#include "sql/tds/detail/bytes.h"

namespace vintrell::tds::detail {

QByteArray scramblePassword(const QByteArray &utf16)
{
    QByteArray out(utf16.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < utf16.size(); ++i) {
        const quint8 b = quint8(utf16[i]);
        out[i] = char(quint8(((b << 4) | (b >> 4)) ^ 0xA5));
    }
    return out;
}

QByteArray encodeLogin7(const Login7Fields &f)
{
    constexpr int FixedSize = 94;
    ByteWriter w;
    w.u32(0); // total length, patched below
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
    w.u32(0); // client time zone
    w.u32(0x0409); // client LCID

    QByteArray variable;
    auto offsetOf = [&]() { return quint16(FixedSize + variable.size()); };
    auto addText = [&](const QString &s) {
        w.u16(offsetOf());
        w.u16(quint16(s.size()));
        variable.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    };
    addText(f.hostName);
    addText(f.userName);
    // Password: offset and length in characters, the bytes scrambled.
    w.u16(offsetOf());
    w.u16(quint16(f.passwordUtf16.size() / 2));
    variable.append(scramblePassword(f.passwordUtf16));
    addText(f.appName);
    addText(f.serverName);
    // Extension: points at a DWORD holding the offset of the feature block.
    qsizetype extensionPointerAt = -1;
    if (f.fedAuthEcho) {
        w.u16(offsetOf());
        w.u16(4);
        extensionPointerAt = variable.size();
        variable.append(4, '\0');
    } else {
        w.u16(offsetOf());
        w.u16(0);
    }
    addText(QStringLiteral("Vintrell"));  // client interface name
    addText(QString());                   // language
    addText(f.database);
    w.raw(QByteArray(6, '\0'));           // client id (MAC address)
    w.u16(offsetOf());                    // SSPI
    w.u16(0);
    addText(QString());                   // attach file
    addText(QString());                   // change password
    w.u32(0);                             // long SSPI length
    if (f.fedAuthEcho) {
        const quint32 featureAt = quint32(FixedSize + variable.size());
        for (int i = 0; i < 4; ++i)
            variable[extensionPointerAt + i] = char((featureAt >> (8 * i)) & 0xff);
        ByteWriter feature;
        feature.u8(FeatureFedAuth);
        feature.u32(2);
        feature.u8(quint8((FedAuthLibraryAdal << 1) | (*f.fedAuthEcho ? 1 : 0)));
        feature.u8(FedAuthWorkflowCallback);
        feature.u8(FeatureTerminator);
        variable.append(feature.data());
    }
    w.raw(variable);
    w.patch(0, quint64(w.size()), 4);
    return w.data();
}

} // namespace vintrell::tds::detail
