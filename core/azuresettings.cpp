#include "core/azuresettings.h"

#include <QtCore/QThreadStorage>
#include <QtNetwork/QNetworkAccessManager>

namespace vintrell::core {

QString AzureSettings::ManagementScope() const
{
    QString address = managementEndpoint.toString(QUrl::FullyEncoded);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address + QStringLiteral("/.default");
}

QNetworkAccessManager *AzureSettings::Network() const
{
    if (network)
        return network;
    // One client per thread: a QNetworkAccessManager may only be used on its own thread. It
    // lives until the thread ends.
    static QThreadStorage<QNetworkAccessManager *> shared;
    if (!shared.hasLocalData())
        shared.setLocalData(new QNetworkAccessManager());
    return shared.localData();
}

} // namespace vintrell::core
