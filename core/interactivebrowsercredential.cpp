/*
 * Signs a user in to Entra through the system browser and afterwards hands out access tokens
 * without the browser. `AuthenticateAsync` listens on a loopback port, sends the browser to the
 * authorize page, checks the answer, trades its code for tokens, stores those in `m_cache` and
 * only then sets `m_record`. `GetTokenAsync` starts that sign-in when no account is known and it
 * is allowed to, then leaves the rest to `SilentAsync`, which tries the cache before a
 * refresh-token grant. Both grants go through `postTokenAsync`, so refusals turn into exceptions
 * in one place.
 */
#include "core/interactivebrowsercredential.h"

#include "core/authenticationerrors.h"
#include "core/detail/entranames.h"
#include "core/detail/loopbacklistener.h"
#include "core/diagnostichttp.h"

#include <QtCore/QProcess>
#include <QtCore/QUrlQuery>

#include <nlohmann/json.hpp>

namespace vintrell::core {

namespace {

using Json = nlohmann::json;

// Added to the scope at sign-in: `openid` brings the ID token whose claims name the account,
// `profile` the user name claims, and `offline_access` the refresh token that `SilentAsync` lives
// on.
const QString ExtraScopes = QStringLiteral("openid profile offline_access");

// A missing member and one of another JSON type both give a null string, so callers need only test
// `isEmpty()`.
QString text(const Json &object, const char *name)
{
    const auto member = object.find(name);
    return member != object.end() && member->is_string() ? QString::fromStdString(member->get<std::string>())
                                                         : QString();
}

// True means only that the helper process started, not that a page was shown; a browser that never
// answers is left to the timeout of the redirect wait. The address goes out fully encoded, so the
// escapes made by `formEncode` survive.
bool openWithPlatform(const QUrl &address)
{
#if defined(Q_OS_MACOS)
    return QProcess::startDetached(QStringLiteral("open"), {address.toString(QUrl::FullyEncoded)});
#elif defined(Q_OS_WIN)
    return QProcess::startDetached(QStringLiteral("rundll32"),
                                   {QStringLiteral("url.dll,FileProtocolHandler"), address.toString(QUrl::FullyEncoded)});
#else
    return QProcess::startDetached(QStringLiteral("xdg-open"), {address.toString(QUrl::FullyEncoded)});
#endif
}

// Trailing slashes of the authority's path are cut first, so the joined path has no double slash:
// path "/" with tenant "t1" and leaf "token" gives "/t1/oauth2/v2.0/token", and so does an empty
// path.
QUrl endpoint(const AzureSettings &settings, const QString &tenant, const char *leaf)
{
    QUrl address = settings.authorityHost;
    QString path = address.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.setPath(path + QLatin1Char('/') + tenant + QStringLiteral("/oauth2/v2.0/") + QLatin1String(leaf));
    return address;
}

// The claims of an ID token that came straight from the token endpoint over TLS (so its
// signature need not be checked here).
Json idTokenClaims(const QString &idToken)
{
    // A signed token is header.payload.signature, so the claims are the second part. An empty
    // string splits into one part and ends here with a null value, which the caller refuses.
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return Json();
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    // With exceptions turned off, a payload that does not parse gives a discarded value; that and
    // any JSON other than an object become null, so the caller has one test to make.
    Json claims = Json::parse(payload.toStdString(), nullptr, false);
    return claims.is_object() ? claims : Json();
}

using FormItems = std::initializer_list<std::pair<const char *, QString>>;

// A form or query text with every value percent-encoded, so that no token text changes on the
// way ('+' and '&' included).
QByteArray formEncode(FormItems items)
{
    // Only the values are encoded; the names are literals that need no escaping. For example
    // {"code", "a+b"} and {"scope", "x y"} give "code=a%2Bb&scope=x%20y".
    QByteArray out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += name;
        out += '=';
        out += QUrl::toPercentEncoding(value);
    }
    return out;
}

// Posts a form to the token endpoint; the token answer, or the refusal as a failure.
QCoro::Task<Json> postTokenAsync(AzureSettings settings, QString tenant, QByteArray form, CancellationToken cancel)
{
    // The parameters are taken by value because the coroutine goes on using them after it has been
    // suspended, when the caller's temporaries may be gone.
    HttpRequest request = HttpRequest::WithCredential(QByteArrayLiteral("POST"), endpoint(settings, tenant, "token"));
    request.request.setSslConfiguration(settings.ssl);
    request.request.setTransferTimeout(static_cast<int>(settings.transferTimeout.count()));
    request.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = form;
    const HttpResponse response = co_await DiagnosticHttp::SendAsync(settings.Network(), request, cancel);
    // Checked again after the wait, so an answer that arrives together with a cancellation is not
    // used.
    cancel.throwIfCancellationRequested();
    // Parsed without exceptions: a body that is not JSON, such as a proxy's error page, then ends
    // as a refusal that gives the status and "no details".
    const Json answer = Json::parse(response.body.toStdString(), nullptr, false);
    // A 2xx status alone is not enough; callers rely on a returned answer being an object with a
    // non-empty `access_token`.
    if (response.IsSuccess() && answer.is_object() && !text(answer, "access_token").isEmpty())
        co_return answer;
    const QString error = answer.is_object() ? text(answer, "error") : QString();
    // Only the first line of the description goes into the message; Entra puts trace details on
    // the lines after it.
    const QString description = answer.is_object() ? text(answer, "error_description").section(QLatin1Char('\n'), 0, 0)
                                                    : QString();
    // These OAuth errors can be cured only by the user signing in again, so they get the exception
    // type that asks for it; other errors are reported as plain failures.
    static const QStringList needsUser = {QStringLiteral("invalid_grant"), QStringLiteral("interaction_required"),
                                          QStringLiteral("consent_required"), QStringLiteral("login_required")};
    if (needsUser.contains(error))
        throw AuthenticationRequiredException(QStringLiteral(
            "The remembered sign-in cannot give a token without you any more. Sign in again. (")
                                              + (description.isEmpty() ? error : description) + QLatin1Char(')'));
    // The server's text is filled in last, so a "%1" inside it is not taken for a placeholder.
    throw AuthenticationFailedException(
        QStringLiteral("Entra refused the token request (%1): %2")
            .arg(response.statusCode)
            .arg(description.isEmpty() ? (error.isEmpty() ? QStringLiteral("no details") : error) : description));
}

// Turns the lifetime into a moment by the local clock, counted from now, so it should be called as
// soon as the answer is in. The lifetime may be a number or a string, 3599 or "3599"; when it is
// missing or of another type, one hour is assumed. A string that is no number counts as 0, so the
// token expires at once.
AccessToken tokenOf(const Json &answer)
{
    const auto expiresIn = answer.find("expires_in");
    qint64 seconds = 3600;
    if (expiresIn != answer.end() && expiresIn->is_number_integer())
        seconds = expiresIn->get<qint64>();
    else if (expiresIn != answer.end() && expiresIn->is_string())
        seconds = QString::fromStdString(expiresIn->get<std::string>()).toLongLong();
    return AccessToken{text(answer, "access_token"), QDateTime::currentDateTimeUtc().addSecs(seconds)};
}

} // namespace

// `m_cache` takes its name from `m_options`, not from the moved-from `options`; this works because
// `m_options` is declared before `m_cache` and so is initialised first.
InteractiveBrowserCredential::InteractiveBrowserCredential(Options options, std::shared_ptr<ISecretStore> store)
    : m_options(std::move(options))
    , m_cache(std::move(store), m_options.settings.tokenCacheName)
    , m_record(m_options.record)
{
}

QCoro::Task<AuthenticationRecord> InteractiveBrowserCredential::AuthenticateAsync(QString scope, CancellationToken cancel)
{
    // A reference into this object, used after every suspension below: the credential must outlive
    // the returned task.
    const AzureSettings &settings = m_options.settings;
    detail::RequireValidRequest({{scope}, settings.signInTenant, {}});
    detail::LoopbackListener listener;
    // Listening comes before everything else because the port becomes part of the redirect
    // address, and because the browser may answer as soon as it is opened.
    if (!listener.Listen())
        throw AuthenticationFailedException(
            QStringLiteral("Could not listen for the browser's sign-in answer on this computer."));
    // The token request must repeat this address exactly as the authorize request gave it, so both
    // use this one string.
    const QString redirect = QStringLiteral("http://localhost:%1/").arg(listener.Port());
    // Three independent random values, each checked at another point: `state` comes back in the
    // redirect, `nonce` comes back inside the ID token, and `verifier` stays here until the token
    // request, while the browser sees only its challenge.
    const QString state = detail::RandomUrlSafe(32);
    const QString nonce = detail::RandomUrlSafe(32);
    const QString verifier = detail::RandomUrlSafe(32);
    const QString scopes = scope + QLatin1Char(' ') + ExtraScopes;

    // `response_mode` must stay "query", since a browser does not send a URL fragment to the
    // listener. `select_account` lets the user choose an account even when the browser already has
    // a session. The query is percent-encoded already, hence the strict mode.
    QUrl authorize = endpoint(settings, settings.signInTenant, "authorize");
    authorize.setQuery(QString::fromLatin1(formEncode({{"client_id", settings.clientId},
                                                        {"response_type", QStringLiteral("code")},
                                                        {"redirect_uri", redirect},
                                                        {"scope", scopes},
                                                        {"state", state},
                                                        {"nonce", nonce},
                                                        {"code_challenge", detail::PkceChallenge(verifier)},
                                                        {"code_challenge_method", QStringLiteral("S256")},
                                                        {"response_mode", QStringLiteral("query")},
                                                        {"prompt", QStringLiteral("select_account")}})),
                       QUrl::StrictMode);

    // An opener given in the settings replaces the platform's own.
    const bool opened = settings.openBrowser ? settings.openBrowser(authorize) : openWithPlatform(authorize);
    if (!opened)
        throw AuthenticationFailedException(QStringLiteral("Could not open the browser to sign in."));
    const QUrlQuery answer = co_await listener.WaitForRedirectAsync(settings.browserTimeout, cancel);
    cancel.throwIfCancellationRequested();

    // A parameter that is absent reads as an empty string, which the tests below count as not
    // given.
    const auto item = [&](const char *name) {
        return answer.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    // The state proves that the answer belongs to this sign-in and not to a page that guessed
    // the port.
    if (item("state") != state)
        throw AuthenticationFailedException(
            QStringLiteral("The browser's sign-in answer did not match this sign-in, so it was refused."));
    // Looked at only after the state matched, so an unrelated request to the port cannot put its
    // own error text before the user.
    if (!item("error").isEmpty()) {
        if (item("error") == QStringLiteral("access_denied"))
            throw AuthenticationFailedException(QStringLiteral("The sign-in was cancelled in the browser."));
        throw AuthenticationFailedException(QStringLiteral("The sign-in did not complete: ")
                                            + (item("error_description").isEmpty() ? item("error")
                                                                                   : item("error_description")));
    }
    if (item("code").isEmpty())
        throw AuthenticationFailedException(QStringLiteral("The browser's sign-in answer carried no code."));

    // The server hashes `code_verifier` and compares it with the challenge sent earlier, so a code
    // caught on its way through the browser is of no use without this value.
    const QByteArray form = formEncode({{"grant_type", QStringLiteral("authorization_code")},
                                        {"client_id", settings.clientId},
                                        {"code", item("code")},
                                        {"redirect_uri", redirect},
                                        {"code_verifier", verifier},
                                        {"scope", scopes}});
    const Json tokens = co_await postTokenAsync(settings, settings.signInTenant, form, cancel);

    // An answer without an ID token yields null claims here and is refused by the next test.
    const Json claims = idTokenClaims(text(tokens, "id_token"));
    // The nonce ties the token to this sign-in and `aud` to this application; `oid` must be
    // present because the account's cache key is built from it.
    if (!claims.is_object() || text(claims, "nonce") != nonce || text(claims, "aud") != settings.clientId
        || text(claims, "oid").isEmpty())
        throw AuthenticationFailedException(
            QStringLiteral("The sign-in answer did not name the account as expected, so it was refused."));
    QString username = text(claims, "preferred_username");
    if (username.isEmpty())
        username = text(claims, "upn");
    // The account key joins object and tenant id, so "o1" and "t1" give "o1.t1". The tenant is the
    // one the token names, which can differ from `signInTenant` when that is a general name such
    // as "organizations".
    AuthenticationRecord record{username, settings.authorityHost.host(),
                                text(claims, "oid") + QLatin1Char('.') + text(claims, "tid"), text(claims, "tid"),
                                settings.clientId};
    try {
        // Filed under the bare scope, without `ExtraScopes`, because `SilentAsync` looks tokens up
        // by the scopes the caller asked for.
        m_cache.Store(record.HomeAccountId, text(tokens, "refresh_token"), record.TenantId, {scope}, tokenOf(tokens));
    } catch (const TokenCachePersistenceException &) {
        throw AuthenticationFailedException(
            QStringLiteral("The sign-in's tokens could not be kept in the system's secure store."),
            std::current_exception());
    }
    // Set only after the tokens are stored; a sign-in that fails earlier leaves the previous
    // account in place.
    m_record = record;
    co_return record;
}

QCoro::Task<AccessToken> InteractiveBrowserCredential::GetTokenAsync(TokenRequestContext context,
                                                                     CancellationToken cancel)
{
    detail::RequireValidRequest(context);
    if (!m_record) {
        if (m_options.disableAutomaticAuthentication)
            throw AuthenticationRequiredException(
                QStringLiteral("Nobody is signed in with the browser yet, and the credential may not open it."));
        // Only the first scope is signed in for, and in the sign-in tenant. A request for more
        // scopes or another tenant is then met by `SilentAsync` with the new refresh token.
        co_await AuthenticateAsync(context.scopes.value(0), cancel);
    }
    // The record is passed by value, so a sign-in that replaces `m_record` meanwhile does not
    // change the account of this request.
    co_return co_await SilentAsync(*m_record, context, cancel);
}

QCoro::Task<AccessToken> InteractiveBrowserCredential::SilentAsync(AuthenticationRecord record,
                                                                   TokenRequestContext context,
                                                                   CancellationToken cancel)
{
    // A blank tenant means the account's own.
    const QString tenant = context.tenantId.trimmed().isEmpty() ? record.TenantId : context.tenantId;
    if (std::optional<AccessToken> cached = m_cache.FindAccessToken(record.HomeAccountId, tenant, context.scopes))
        co_return *cached;
    // The refresh token is looked up by account alone, without tenant or scopes: one token serves
    // requests for all of them.
    const std::optional<QString> refresh = m_cache.RefreshToken(record.HomeAccountId);
    if (!refresh || refresh->isEmpty())
        throw AuthenticationRequiredException(
            QStringLiteral("The remembered sign-in has no tokens on this computer any more. Sign in again."));

    // `offline_access` is asked for again so that the answer brings a refresh token to store in
    // place of the old one. Scopes "a" and "b" are sent as "a b offline_access".
    const QByteArray form = formEncode(
        {{"grant_type", QStringLiteral("refresh_token")},
         {"client_id", m_options.settings.clientId},
         {"refresh_token", *refresh},
         {"scope", context.scopes.join(QLatin1Char(' ')) + QStringLiteral(" offline_access")}});
    const Json tokens = co_await postTokenAsync(m_options.settings, tenant, form, cancel);
    // Worked out once, so the stored and the returned token carry the same expiry time.
    const AccessToken token = tokenOf(tokens);
    try {
        m_cache.Store(record.HomeAccountId, text(tokens, "refresh_token"), tenant, context.scopes, token);
    } catch (const TokenCachePersistenceException &) {
        // A token that was granted but could not be stored is not returned; the request fails as a
        // sign-in would, with the cache's failure inside.
        throw AuthenticationFailedException(
            QStringLiteral("The sign-in's tokens could not be kept in the system's secure store."),
            std::current_exception());
    }
    co_return token;
}

} // namespace vintrell::core
