/*
 * Prepares requests whose redirects are left to the caller, looks up answer headers and builds the
 * HTTP failure type.
 */
#include "core/httpmessage.h"

namespace vintrell::core {

HttpRequest HttpRequest::WithCredential(QByteArray method, const QUrl &address)
{
    HttpRequest result;
    result.method = std::move(method);
    result.request.setUrl(address);
    // Qt 6 follows redirects by default, so the policy must be set explicitly; a 302 then arrives
    // as an ordinary answer.
    result.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    return result;
}

QByteArray HttpResponse::Header(QByteArrayView name) const
{
    // When a name occurs more than once, the first value wins and later ones are not joined to it.
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

HttpRequestException::HttpRequestException(Kind kind, QString message, std::optional<int> statusCode,
                                           std::exception_ptr inner)
    : Error(std::move(message), std::move(inner))
    , m_kind(kind)
    , m_statusCode(statusCode)
{
}

} // namespace vintrell::core
