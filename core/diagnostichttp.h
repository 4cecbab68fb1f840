#pragma once

#include "core/cancellation.h"
#include "core/httpmessage.h"

#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace vintrell::core {

/// Sends one HTTP request and writes one "Azure" line about it to the diagnostics log: method,
/// host and path, then the status and time, or the failure. The request and the answer pass
/// through unchanged; no header, retry or time limit is added. The query part of an address
/// never reaches the log.
class DiagnosticHttp
{
public:
    /// Sends the request through the caller's client and returns the whole answer, whatever its
    /// status. Throws `HttpRequestException` when the send fails (logged unless the caller
    /// cancelled), `OperationCancelled` when the caller cancelled, and `ArgumentError` for a
    /// request that cannot be sent at all (not logged).
    static QCoro::Task<HttpResponse> SendAsync(QNetworkAccessManager *client, HttpRequest request,
                                               CancellationToken cancel);

    /// The host and path of an address, as logged.
    static QString Where(const QUrl &address);
    /// Elapsed nanoseconds as whole milliseconds, halves away from zero.
    static QString Milliseconds(qint64 nanoseconds);

private:
    static void Write(const QString &method, const QUrl &address, int status, qint64 nanoseconds);
    static void Failed(const QString &method, const QUrl &address, qint64 nanoseconds,
                       const std::exception &error);
};

} // namespace vintrell::core
