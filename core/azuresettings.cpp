#include "core/azuresettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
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

namespace {

// One client per thread: a QNetworkAccessManager may only be used on its own thread. The
// storage itself is never destroyed, so a thread or an application that ends after the
// process's statics began to go still finds it.
QThreadStorage<QNetworkAccessManager *> &sharedClients()
{
    static auto *clients = new QThreadStorage<QNetworkAccessManager *>();
    return *clients;
}

// The application thread's client ends as the application ends, while the application still
// exists: a client deleted later would stop its HTTP worker thread with no application left
// to hand its clean-up to. Another thread's client ends with its thread.
void endApplicationThreadClient()
{
    if (sharedClients().hasLocalData())
        sharedClients().setLocalData(nullptr);
}

} // namespace

QNetworkAccessManager *AzureSettings::Network() const
{
    if (network)
        return network;
    QThreadStorage<QNetworkAccessManager *> &clients = sharedClients();
    if (!clients.hasLocalData() || !clients.localData()) {
        clients.setLocalData(new QNetworkAccessManager());
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread())
            qAddPostRoutine(endApplicationThreadClient);
    }
    return clients.localData();
}

} // namespace vintrell::core
