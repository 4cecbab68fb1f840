#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslConfiguration>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace vintrell::core {

/// Where Entra sign-in and Azure Resource Manager are reached, and how. The application uses
/// the defaults (the public Azure cloud); tests point the endpoints at their own servers and
/// trust their own certificate authority through `ssl`.
struct AzureSettings
{
    /// The public Azure cloud's sign-in host.
    static constexpr auto PublicAuthorityHost = "https://login.microsoftonline.com";
    /// The public Azure Resource Manager endpoint; its default scope is the sign-in scope.
    static constexpr auto PublicManagementEndpoint = "https://management.azure.com";
    /// The well-known public client that developer tools sign in with; it allows loopback
    /// redirects and needs no secret.
    static constexpr auto PublicClientId = "04b07795-8ddb-461a-bbee-02f9e1bf7b46";
    /// The tenant of a browser sign-in that names none: any work or school account.
    static constexpr auto SignInTenant = "organizations";
    /// The name of the persistent token cache's entry in the OS secret store.
    static constexpr auto TokenCacheName = "vintrell";

    QUrl authorityHost = QUrl(QString::fromLatin1(PublicAuthorityHost));
    QUrl managementEndpoint = QUrl(QString::fromLatin1(PublicManagementEndpoint));
    QString clientId = QString::fromLatin1(PublicClientId);
    QString signInTenant = QString::fromLatin1(SignInTenant);
    QString tokenCacheName = QString::fromLatin1(TokenCacheName);

    /// TLS settings of every request (the trusted authorities among them).
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    /// The client's own limit for one request, body included.
    std::chrono::milliseconds transferTimeout{100'000};
    /// The client; null means the calling thread's shared one.
    QNetworkAccessManager *network = nullptr;

    /// The command-line tool and its limit for one run.
    QString cliProgram = QStringLiteral("az");
    std::chrono::milliseconds cliTimeout{60'000};

    /// Opens the system browser at an address; true when a browser was started. Null means
    /// the platform's opener.
    std::function<bool(const QUrl &)> openBrowser;
    /// How long the browser sign-in waits for the user.
    std::chrono::milliseconds browserTimeout{300'000};

    /// The most pages one Resource Graph query may take.
    int resourceGraphPageCap = 1000;

    /// The management endpoint's default scope: its address followed by "/.default".
    QString ManagementScope() const;
    /// The client to send with: `network`, else the calling thread's shared one, which ends with
    /// its thread (the application thread's as the application ends).
    QNetworkAccessManager *Network() const;
};

} // namespace vintrell::core
