#pragma once

#include "tests/core/support/httpsserver.h"
#include "tests/core/support/memorysecretstore.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

class QNetworkAccessManager;

namespace vintrell::testing {

// Plays the Entra authorize and token endpoints: checks PKCE, state and redirect, hands out
// rotating refresh tokens and refuses unknown ones.
class FakeEntra
{
public:
    // The application the fake accepts; settings must name it.
    static const QString ClientId;

    FakeEntra();

    FakeResponse Answer(const FakeRequest &request);
    FakeResponse Tokens();

    FakeHttpsServer server;
    QString homeTenant = QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47");
    QString userName = QStringLiteral("ada@contoso.example");
    bool denyInBrowser = false;
    bool wrongState = false;
    bool omitCode = false, omitState = false;   // the browser's answer lacks a member
    bool wrongNonce = false, wrongAudience = false; // the ID token is not for this sign-in
    QUrl redirectTokenTo;
    QUrlQuery authorizeQuery;
    QString challenge, nonce, redirect, refreshToken;
    QStringList tokenTenants, refreshScopes;
    int issued = 0;
};

// Follows an authorize address as a browser would: the identity service's redirect leads to the
// loopback listener, which is then called. For the `openBrowser` hook of the Azure settings.
void FollowLikeBrowser(QNetworkAccessManager *network, const QUrl &address);

} // namespace vintrell::testing
