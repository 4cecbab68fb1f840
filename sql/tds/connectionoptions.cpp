#include "sql/tds/connectionoptions.h"

#include "core/error.h"

#include <QtNetwork/QHostAddress>

#include <cstring>

namespace vintrell::tds {

SecretText::SecretText(const QString &text)
{
    auto *bytes = new QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    m_utf16 = std::shared_ptr<QByteArray>(bytes, [](QByteArray *p) {
        // Wipe through a volatile pointer so the store is not optimised away.
        volatile char *c = p->data();
        for (qsizetype i = 0; i < p->size(); ++i)
            c[i] = 0;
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
    }
    if (out.host.isEmpty() || out.host.contains(QLatin1Char(' ')) || out.host.contains(QLatin1Char('\\')))
        return fail();
    if (out.host.contains(QLatin1Char(':')) && QHostAddress(out.host).protocol() != QAbstractSocket::IPv6Protocol)
        return fail();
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
