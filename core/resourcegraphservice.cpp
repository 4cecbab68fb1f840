/*
 * Runs a query by posting it again for each page and joining the rows into one list. QueryAsync
 * gets the access token, then loops over GetPageAsync, feeding each answer's page token into the
 * next request until none comes back. GetPageAsync builds and sends one request and either returns
 * a parsed page or throws, with ReadError supplying the words for a failed status. A failure or
 * cancellation on any page ends the whole query, so callers never receive part of the rows.
 */
#include "core/resourcegraphservice.h"

#include "core/detail/entranames.h"
#include "core/diagnostichttp.h"
#include "core/invalidoperationerror.h"

#include <QtCore/QSet>
#include <QtCore/QUrlQuery>

namespace vintrell::core {

namespace {

constexpr auto ResourcesPath = "/providers/Microsoft.ResourceGraph/resources";
constexpr auto ApiVersion = "2022-10-01";

// Gives a string's content without JSON quotes and any other value as its JSON text, so the number
// 429 becomes "429"; null becomes an empty text.
QString jsonText(const nlohmann::ordered_json &value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

ResourceGraphService::ResourceGraphService(std::shared_ptr<TokenCredential> credential, AzureSettings settings)
    : m_credential(std::move(credential))
    , m_settings(std::move(settings))
{
}

// Parameters are taken by value so the coroutine keeps its own copies across each wait. The
// credential and settings are read through the object, which must therefore outlive the running
// task.
QCoro::Task<std::vector<nlohmann::ordered_json>> ResourceGraphService::QueryAsync(QString query, QString tenantId,
                                                                                  CancellationToken cancel)
{
    TokenRequestContext context{{m_settings.ManagementScope()}, tenantId, {}};
    detail::RequireValidRequest(context);
    // One token serves every page of the query.
    const AccessToken token = co_await m_credential->GetTokenAsync(context, cancel);
    cancel.throwIfCancellationRequested();

    std::vector<nlohmann::ordered_json> rows;
    ResourceGraphRequest request;
    request.Query = query;
    QSet<QString> seenSkipTokens;
    for (int page = 1;; ++page) {
        cancel.throwIfCancellationRequested();
        // Checked before sending: with a cap of 3, three pages are fetched, and the query fails
        // only if the third still names a next page.
        if (page > m_settings.resourceGraphPageCap)
            throw InvalidOperationError(
                QStringLiteral("Resource Graph returned more than %1 pages, so the query was stopped.")
                    .arg(m_settings.resourceGraphPageCap));
        ResourceGraphResponse response = co_await GetPageAsync(request, token.token, cancel);
        // Only the rows are moved out of the response; its page token is still needed below.
        rows.insert(rows.end(), std::make_move_iterator(response.Data.begin()),
                    std::make_move_iterator(response.Data.end()));
        // The same request is reused, so the query text and options stay equal from page to page
        // and only the token changes.
        request.Options.SkipToken = response.SkipToken;
        if (!response.SkipToken || response.SkipToken->isEmpty())
            break;
        // A service that hands out the same page again would keep the query running forever.
        if (seenSkipTokens.contains(*response.SkipToken))
            throw InvalidOperationError(
                QStringLiteral("Resource Graph returned the same page twice, so the query was stopped."));
        // Keeping every token, not just the last, also catches longer cycles: tokens A, B, A stop
        // the query after the third answer.
        seenSkipTokens.insert(*response.SkipToken);
    }
    co_return rows;
}

QCoro::Task<ResourceGraphResponse> ResourceGraphService::GetPageAsync(ResourceGraphRequest request, QString token,
                                                                      CancellationToken cancel) const
{
    QUrl address = m_settings.managementEndpoint;
    QString path = address.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The path constant starts with a slash, so trailing ones were cut first: "/base/" gives
    // "/base/providers/..." without a double slash.
    address.setPath(path + QLatin1String(ResourcesPath));
    address.setQuery(QStringLiteral("api-version=") + QLatin1String(ApiVersion));

    HttpRequest http = HttpRequest::WithCredential(QByteArrayLiteral("POST"), address);
    http.request.setSslConfiguration(m_settings.ssl);
    http.request.setTransferTimeout(static_cast<int>(m_settings.transferTimeout.count()));
    http.request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    http.request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    http.body = ResourceGraphJsonContext::Serialize(request);

    const HttpResponse response = co_await DiagnosticHttp::SendAsync(m_settings.Network(), http, cancel);
    cancel.throwIfCancellationRequested();
    // The status is tested before parsing, because an error body has a different shape and could
    // otherwise pass as a page without rows.
    if (!response.IsSuccess())
        throw HttpRequestException(HttpRequestException::Kind::Status,
                                   QStringLiteral("Resource Graph query failed (%1): %2")
                                       .arg(response.statusCode)
                                       .arg(ReadError(response)),
                                   response.statusCode);
    std::optional<ResourceGraphResponse> page = ResourceGraphJsonContext::DeserializeResponse(response.body);
    // A body of JSON null parses well but holds no page, so it is an error, unlike an object
    // without rows.
    if (!page)
        throw InvalidOperationError(QStringLiteral("Resource Graph returned an empty response."));
    co_return std::move(*page);
}

QString ResourceGraphService::ReadError(const HttpResponse &response)
{
    // The last argument turns off parse exceptions, so a body that is not JSON yields a discarded
    // value and falls through to the reason phrase.
    const nlohmann::ordered_json document =
        nlohmann::ordered_json::parse(response.body.cbegin(), response.body.cend(), nullptr, false);
    if (!document.is_discarded() && document.is_object()) {
        const auto error = document.find("error");
        if (error != document.end() && error->is_object()) {
            const auto code = error->find("code");
            const auto message = error->find("message");
            // The colon is written even when one side is missing: a message "Denied" without a
            // code gives ": Denied".
            return (code != error->end() ? jsonText(*code) : QString()) + QStringLiteral(": ")
                + (message != error->end() ? jsonText(*message) : QString());
        }
    }
    return response.reasonPhrase.isEmpty() ? QStringLiteral("Unknown error") : response.reasonPhrase;
}

} // namespace vintrell::core
