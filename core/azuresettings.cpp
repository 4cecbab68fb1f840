#include "core/azuresettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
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

// The client of one thread. On the application's thread the application owns it, so that it
// goes before the application does: a client left to the end of the process closes its
// connections after Qt's network back end is gone (leaked TLS state, at worst a double free at
// exit). Elsewhere it goes when its thread ends.
struct ThreadClient
{
    QPointer<QNetworkAccessManager> client;
    ~ThreadClient() { delete client.data(); }
};

} // namespace

QNetworkAccessManager *AzureSettings::Network() const
{
    if (network)
        return network;
    // One client per thread: a QNetworkAccessManager may only be used on its own thread.
    static QThreadStorage<ThreadClient *> shared;
    if (!shared.hasLocalData())
        shared.setLocalData(new ThreadClient);
    ThreadClient *local = shared.localData();
    if (!local->client) {
        local->client = new QNetworkAccessManager();
        QCoreApplication *application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread())
            local->client->setParent(application);
    }
    return local->client;
}

} // namespace vintrell::core
