#pragma once

#include "core/cancellation.h"
#include "core/httpmessage.h"
#include "core/httpstream.h"

#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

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

    /// Sends the request and returns as soon as the answer's status line and headers are in,
    /// whatever the status; the body follows through the stream. `limit` bounds the whole
    /// exchange, body included (`HttpRequestException` of kind `Timeout` when it passes). Other
    /// failures as `SendAsync`; the one log line is written when the stream's body ends or it
    /// is closed.
    static QCoro::Task<HttpStream> OpenAsync(QNetworkAccessManager *client, HttpRequest request,
                                             std::chrono::milliseconds limit, CancellationToken cancel);

    /// The host and path of an address, as logged.
    static QString Where(const QUrl &address);
    /// Elapsed nanoseconds as whole milliseconds, halves away from zero.
    static QString Milliseconds(qint64 nanoseconds);

private:
    friend class HttpStream;
    /// Throws `ArgumentError` for a request that cannot be sent at all.
    static void CheckSendable(const QNetworkAccessManager *client, const HttpRequest &request);
    /// The failure of a reply that ended without an answer, or broke off: a time-out when the
    /// time limit passed, otherwise a transport failure with the reply's description.
    static HttpRequestException Failure(const QNetworkReply &reply, const QUrl &address, bool timedOut);
    /// Whether a finished reply broke off for a network reason (an error status is not one).
    static bool BrokeOff(const QNetworkReply &reply);
    static void Write(const QString &method, const QUrl &address, int status, qint64 nanoseconds);
    static void Failed(const QString &method, const QUrl &address, qint64 nanoseconds,
                       const std::exception &error);
};

} // namespace vintrell::core
