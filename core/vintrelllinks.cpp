/*
 * Builds the support mail link by hand, percent-encoding the subject byte by byte.
 */
#include "core/vintrelllinks.h"

#include <QtCore/QByteArray>

namespace vintrell::core {

QString VintrellLinks::SupportMail(const QString &subject)
{
    const QString link = QStringLiteral("mailto:") + SupportAddress();
    const QString trimmed = subject.trimmed();
    if (trimmed.isEmpty())
        return link;
    // Only the unreserved letters, digits and "-._~" stay as they are.
    const QByteArray utf8 = trimmed.toUtf8();
    QString encoded;
    // One byte becomes at most three characters, so the text never has to grow in the loop.
    encoded.reserve(utf8.size() * 3);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        // Where char is signed, a byte from 0x80 up would be negative and b >> 4 would index
        // outside kHex.
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            encoded.append(QChar(b));
        } else {
            encoded.append(u'%');
            // The high half comes first: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            encoded.append(QChar(kHex[b >> 4]));
            encoded.append(QChar(kHex[b & 0x0F]));
        }
    }
    return link + QStringLiteral("?subject=") + encoded;
}

} // namespace vintrell::core
