#pragma once

#include "core/error.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtNetwork/QNetworkRequest>

#include <optional>

namespace vintrell::core {

/// One HTTP request: the method, the Qt request (address, headers, attributes such as the
/// redirect policy) and the body.
struct HttpRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    QNetworkRequest request;
    QByteArray body;

    /// A request that carries a token or a key: redirects come back as answers and are never
    /// followed, so no other host ever sees the credential.
    static HttpRequest WithCredential(QByteArray method, const QUrl &address);
};

/// A whole HTTP answer, its body read into memory.
struct HttpResponse
{
    int statusCode = 0;
    QString reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// Whether the status is 2xx.
    bool IsSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    /// The first header of that name (compared ignoring case), or a null array.
    QByteArray Header(QByteArrayView name) const;
};

/// The send itself failed (connection, name resolution, TLS, protocol, the client's own time
/// limit), or an answer carried an error status that the caller turned into a failure.
class HttpRequestException : public Error
{
public:
    enum class Kind { Transport, Timeout, Status };

    HttpRequestException(Kind kind, QString message, std::optional<int> statusCode = std::nullopt,
                         std::exception_ptr inner = nullptr);

    Kind kind() const noexcept { return m_kind; }
    /// The answer's status code when the failure is about one.
    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    QString typeName() const override { return QStringLiteral("HttpRequestException"); }

private:
    Kind m_kind;
    std::optional<int> m_statusCode;
};

} // namespace vintrell::core
