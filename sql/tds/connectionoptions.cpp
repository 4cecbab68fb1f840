/*
 * Splits the text of a data source into host, instance and port, and keeps a password in a buffer
 * that is wiped on release. Parse strips a "tcp:" prefix, reads the rest by one of two grammars (a
 * bracketed host or a plain one), then checks the parts in common code, so both branches only fill
 * the same three variables. Bad text ends in a core::ArgumentError that names "DataSource".
 */
#include "sql/tds/connectionoptions.h"

#include "core/error.h"
#include "sql/tds/detail/securezero.h"

#include <QtNetwork/QHostAddress>

#include <cstring>

namespace vintrell::tds {

SecretText::SecretText(const QString &text)
{
    auto *bytes = new QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    m_utf16 = std::shared_ptr<const QByteArray>(bytes, [](const QByteArray *p) {
        // Runs once, when the last SecretText sharing the buffer goes; the bytes must be
        // overwritten before delete gives the memory back.
        detail::secureZero(*p);
        delete p;
    });
}

DataSource DataSource::Parse(const QString &text)
{
    auto fail = [&]() -> DataSource {
        throw core::ArgumentError(QStringLiteral("DataSource"),
                                  QStringLiteral("\"%1\" is not a server name or address.").arg(text));
    };
    QString s = text.trimmed();
    if (s.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        s = s.mid(4).trimmed();
    DataSource out;
    QString portText;
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail();
        out.host = s.mid(1, close - 1);
        QString rest = s.mid(close + 1).trimmed();
        if (rest.startsWith(QLatin1Char('\\'))) {
            const qsizetype comma = rest.indexOf(QLatin1Char(','));
            // For "\inst,1500" the comma is at 5: mid(1, 4) gives "inst", and the rest becomes
            // ",1500" for the port step below.
            out.instance = (comma < 0 ? rest.mid(1) : rest.mid(1, comma - 1)).trimmed();
            rest = comma < 0 ? QString() : rest.mid(comma);
        }
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(',')))
                return fail();
            portText = rest.mid(1).trimmed();
        }
    } else {
        const qsizetype comma = s.indexOf(QLatin1Char(','));
        out.host = (comma < 0 ? s : s.left(comma)).trimmed();
        if (comma >= 0)
            portText = s.mid(comma + 1).trimmed();
        const qsizetype slash = out.host.indexOf(QLatin1Char('\\'));
        if (slash >= 0) {
            out.instance = out.host.mid(slash + 1).trimmed();
            out.host = out.host.left(slash).trimmed();
        }
    }
    // A backslash can be left only in a bracketed host, as the plain branch has cut the host at
    // its first one.
    if (out.host.isEmpty() || out.host.contains(QLatin1Char(' ')) || out.host.contains(QLatin1Char('\\')))
        return fail();
    // Null means that no backslash was given. An empty name, as in "host\", is not null and is
    // refused here.
    if (!out.instance.isNull()) {
        // Instance names are short ASCII words; the name travels in a datagram of the browser.
        static const QString allowed = QStringLiteral("_$#&-");
        bool ok = !out.instance.isEmpty() && out.instance.size() <= 32;
        for (const QChar c : out.instance)
            ok = ok && c.unicode() < 128 && (c.isLetterOrNumber() || allowed.contains(c));
        if (!ok)
            throw core::ArgumentError(QStringLiteral("DataSource"),
                                      QStringLiteral("\"%1\" does not name an instance: after the backslash comes "
                                                     "the instance name, up to 32 letters, digits or _$#&-.")
                                          .arg(text));
        out.port = 0; // asked of the server's browser service, unless given below
    }
    // A colon is accepted only in an IPv6 address: "::1" passes, "host:1433" does not, as a port
    // follows a comma.
    if (out.host.contains(QLatin1Char(':')) && QHostAddress(out.host).protocol() != QAbstractSocket::IPv6Protocol)
        return fail();
    // A comma with nothing behind it leaves an empty but not null text, so "host," fails in toUInt
    // and does not fall back to the default port.
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return fail();
        out.port = quint16(port);
    }
    return out;
}

} // namespace vintrell::tds
