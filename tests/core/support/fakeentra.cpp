/*
 * Acts as an OAuth sign-in service for tests. The authorize request stores the challenge, nonce
 * and redirect address, and the token request is checked against them, so authorize has to come
 * before a code is exchanged. Each successful token request issues a new numbered set, whose
 * refresh token replaces the one before. Flags on the object spoil single parts of the answers,
 * and FollowLikeBrowser does the browser's share of the sign-in.
 */
#include "tests/core/support/fakeentra.h"

#include <QtCore/QCryptographicHash>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <nlohmann/json.hpp>

namespace vintrell::testing {

namespace {

// The unpadded URL-safe form is what both the S256 challenge and the parts of a JWT use.
QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

const QString FakeEntra::ClientId = QStringLiteral("11111111-2222-3333-4444-555555555555");

FakeEntra::FakeEntra()
{
    // The handler holds this object's address, so the object must stay in place as long as the
    // server can call it.
    server.handler = [this](const FakeRequest &request) {
        return Answer(request);
    };
}

FakeResponse FakeEntra::Answer(const FakeRequest &request)
{
    const QString path = request.Path();
    // Only the end of the path is compared, so any tenant in front is accepted.
    if (path.endsWith(QStringLiteral("/oauth2/v2.0/authorize"))) {
        const QUrlQuery query = request.Query();
        const auto item = [&](const char *name) { return query.queryItemValue(name, QUrl::FullyDecoded); };
        // Stored before the checks, so a test can also look at a query that was refused.
        authorizeQuery = query;
        if (item("client_id") != ClientId || item("response_type") != "code"
            || item("code_challenge_method") != "S256" || item("state").isEmpty()
            || !item("redirect_uri").startsWith(QStringLiteral("http://localhost:")))
            return FakeResponse::Json("{\"error\":\"invalid_request\"}", 400, "Bad Request");
        challenge = item("code_challenge");
        nonce = item("nonce");
        redirect = item("redirect_uri");
        QUrl back(redirect);
        QUrlQuery answer;
        // A denial takes precedence over omitCode. With only omitCode set, the answer carries
        // neither a code nor an error.
        if (denyInBrowser) {
            answer.addQueryItem("error", "access_denied");
        } else if (!omitCode) {
            // The + and / are characters that careless encoding alters, and the exchange compares
            // the code exactly.
            answer.addQueryItem("code", "code+1/abc");
        }
        if (!omitState)
            answer.addQueryItem("state", wrongState ? QStringLiteral("forged") : item("state"));
        back.setQuery(answer);
        FakeResponse response;
        response.status = 302;
        response.reason = "Found";
        response.headers = {{"Location", back.toEncoded()}};
        return response;
    }
    if (path.endsWith(QStringLiteral("/oauth2/v2.0/token"))) {
        if (redirectTokenTo.isValid()) {
            FakeResponse response;
            // 307 keeps the method and body, so a client that follows it would send its form,
            // secrets included, to the other address. This return comes before the tenant is
            // recorded.
            response.status = 307;
            response.reason = "Temporary Redirect";
            response.headers = {{"Location", redirectTokenTo.toEncoded()}};
            return response;
        }
        const QUrlQuery form = request.Form();
        const auto item = [&](const char *name) { return form.queryItemValue(name, QUrl::FullyDecoded); };
        // The leading slash makes section 0 empty, so /common/oauth2/v2.0/token yields "common".
        tokenTenants.append(path.section('/', 1, 1));
        if (item("grant_type") == "authorization_code") {
            // The verifier's SHA-256, encoded like the challenge, must equal the challenge stored
            // at authorize. This proves that both requests come from the same client.
            const QString verified = QString::fromLatin1(
                base64Url(QCryptographicHash::hash(item("code_verifier").toLatin1(), QCryptographicHash::Sha256)));
            if (item("code") != "code+1/abc" || verified != challenge || item("redirect_uri") != redirect)
                return FakeResponse::Json("{\"error\":\"invalid_grant\",\"error_description\":\"bad code\"}", 400,
                                          "Bad Request");
            return Tokens();
        }
        if (item("grant_type") == "refresh_token") {
            // Recorded before the token is checked, so refused refreshes are listed too.
            refreshScopes.append(item("scope"));
            // Only the latest refresh token matches, because Tokens() replaces it on each issue.
            if (item("refresh_token") != refreshToken)
                return FakeResponse::Json(
                    "{\"error\":\"invalid_grant\",\"error_description\":\"AADSTS70008: The refresh token has expired.\"}",
                    400, "Bad Request");
            return Tokens();
        }
    }
    // A token request with another grant type also ends here.
    return FakeResponse::Status(404, "Not Found");
}


FakeResponse FakeEntra::Tokens()
{
    ++issued;
    // The first issue gives rt-1+/= and at-1, the second rt-2+/= and at-2. The trailing characters
    // must be escaped in a form to come back unchanged.
    refreshToken = QStringLiteral("rt-%1+/=").arg(issued);
    nlohmann::json claims = {{"aud", wrongAudience ? "22222222-0000-0000-0000-000000000000" : ClientId.toStdString()},
                             {"nonce", wrongNonce ? "replayed" : nonce.toStdString()},
                             {"oid", "oid-1"},
                             {"tid", homeTenant.toStdString()},
                             {"preferred_username", userName.toStdString()}};
    // An unsigned JWT: the header names no algorithm, and the signature after the last dot is
    // empty.
    const QByteArray idToken = base64Url("{\"alg\":\"none\"}") + '.' + base64Url(QByteArray::fromStdString(claims.dump())) + '.';
    nlohmann::json body = {{"token_type", "Bearer"},
                           {"expires_in", 3600},
                           {"access_token", QStringLiteral("at-%1").arg(issued).toStdString()},
                           {"refresh_token", refreshToken.toStdString()},
                           {"id_token", idToken.toStdString()}};
    return FakeResponse::Json(QByteArray::fromStdString(body.dump()));
}

// Returns at once; the requests proceed as the event loop runs, so the network manager must live
// until they finish.
void FollowLikeBrowser(QNetworkAccessManager *network, const QUrl &address)
{
    QNetworkRequest request(address);
    request.setSslConfiguration(TestPki::Instance().Trusting());
    // Redirects are not followed automatically, so the first reply finishes with its Location
    // header still there to read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [network, reply] {
        reply->deleteLater();
        const QUrl next = QUrl::fromEncoded(reply->rawHeader("Location"));
        // A refused authorize request has no Location, so nothing further is opened.
        if (next.isValid() && !next.isEmpty()) {
            QNetworkReply *landing = network->get(QNetworkRequest(next));
            QObject::connect(landing, &QNetworkReply::finished, landing, &QObject::deleteLater);
        }
    });
}

} // namespace vintrell::testing
