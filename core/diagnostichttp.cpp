/*
 * Sends HTTP requests and logs their method, address, outcome and duration. SendAsync checks the
 * request, sends it, waits for the reply to finish and then sorts the result in a fixed order:
 * cancelled, failed, answered. Cancellation is thrown without a log line, a failure goes through
 * Failure and Failed, and an answer through Write. OpenAsync hands its work to HttpStream and logs
 * nothing here.
 */
#include "core/diagnostichttp.h"

#include "core/diagnosticlog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace vintrell::core {

namespace {

// Qt forbids deleting a reply directly inside a slot run by its finished signal, and the coroutine
// may resume from there, so deletion is left to the event loop.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

QCoro::Task<HttpResponse> DiagnosticHttp::SendAsync(QNetworkAccessManager *client, HttpRequest request,
                                                    CancellationToken cancel)
{
    QElapsedTimer timer;
    timer.start();
    const QString method = QString::fromLatin1(request.method);
    const QUrl address = request.request.url();
    // Both checks throw before anything is sent, and neither leaves a log line.
    CheckSendable(client, request);
    cancel.throwIfCancellationRequested();

    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        client->sendCustomRequest(request.request, request.method, request.body));
    // The token's callback may run on any thread: the abort is queued to the reply's own thread.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    QNetworkReply *raw = reply.get();
    // The flag is set before the abort is queued, so the code after the wait can tell this abort
    // from a timeout. The callback holds raw without owning it: the registration is declared after
    // reply so that it is destroyed first when an exception unwinds the coroutine.
    auto registration = cancel.onCancelled([cancelled, raw] {
        cancelled->store(true);
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await qCoro(raw).waitForFinished();
    registration.reset();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Must come before the error tests: our own abort also ends in OperationCanceledError and
    // would be reported as a timeout. A cancellation that arrives together with a complete answer
    // discards that answer.
    if (cancelled->load() || cancel.isCancellationRequested())
        throw OperationCancelled();
    // Without a status no HTTP answer came; BrokeOff finds one cut short after its status. A plain
    // 404 passes both tests and is returned as a response.
    if (!status.isValid() || BrokeOff(*raw)) {
        // Without our own abort, a cancelled operation is the client's transfer time limit.
        const bool timedOut = error == QNetworkReply::OperationCanceledError
            || error == QNetworkReply::TimeoutError;
        HttpRequestException failure = Failure(*raw, address, timedOut);
        Failed(method, address, timer.nsecsElapsed(), failure);
        throw failure;
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.reasonPhrase = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.headers = raw->rawHeaderPairs();
    // The reply has finished, so this is the whole remaining body and not just a first piece.
    response.body = raw->readAll();
    Write(method, address, response.statusCode, timer.nsecsElapsed());
    co_return response;
}

// Not a coroutine itself: it moves its arguments on and returns the stream's task, without calling
// CheckSendable.
QCoro::Task<HttpStream> DiagnosticHttp::OpenAsync(QNetworkAccessManager *client, HttpRequest request,
                                                   std::chrono::milliseconds limit, CancellationToken cancel)
{
    return HttpStream::openAsync(client, std::move(request), limit, std::move(cancel));
}

void DiagnosticHttp::CheckSendable(const QNetworkAccessManager *client, const HttpRequest &request)
{
    const QUrl address = request.request.url();
    if (!client)
        throw ArgumentError(QStringLiteral("client"), QStringLiteral("An HTTP client is needed."));
    // The host is tested separately because a file URL can be valid and absolute and still have
    // none.
    if (request.method.isEmpty() || !address.isValid() || address.isRelative() || address.host().isEmpty())
        throw ArgumentError(QStringLiteral("request"),
                            QStringLiteral("The request needs a method and an absolute address."));
}

bool DiagnosticHttp::BrokeOff(const QNetworkReply &reply)
{
    // A 4xx or 5xx sets error() too (400 as a protocol error, 401 as an authentication error):
    // an answer with a status is a result. Network and proxy errors (below 200) are failures of
    // the send, also when they break off an answer whose status already arrived.
    const int code = static_cast<int>(reply.error());
    // Zero is no error. RemoteHostClosedError (2) gives true, ContentNotFoundError (203) gives
    // false.
    return code > 0 && code < 200;
}

HttpRequestException DiagnosticHttp::Failure(const QNetworkReply &reply, const QUrl &address, bool timedOut)
{
    // The timeout message names just the host, which keeps the path and query out of it.
    if (timedOut)
        return HttpRequestException(HttpRequestException::Kind::Timeout,
                                    QStringLiteral("The request to %1 did not finish in time.").arg(address.host()));
    return HttpRequestException(HttpRequestException::Kind::Transport,
                                QStringLiteral("The request to %1 failed: %2").arg(address.host(), reply.errorString()));
}

QString DiagnosticHttp::Where(const QUrl &address)
{
    // A relative address has no host to print, so its text is kept up to the question mark:
    // a/b?x=1 becomes a/b.
    if (address.isRelative()) {
        const QString text = address.toString(QUrl::FullyEncoded);
        const qsizetype question = text.indexOf(QLatin1Char('?'));
        return question < 0 ? text : text.left(question);
    }
    // Scheme, port, query and fragment are left out: path /a%20b with query x=1 on host h gives
    // h/a%20b. The encoded form keeps spaces and line breaks in a path from splitting the log
    // line.
    return address.host(QUrl::FullyEncoded) + address.path(QUrl::FullyEncoded);
}

// Short times can read as zero: 499,999 ns gives "0" and 500,000 ns gives "1".
QString DiagnosticHttp::Milliseconds(qint64 nanoseconds)
{
    // llround rounds halves away from zero, as the log's "0" format does.
    return QString::number(std::llround(static_cast<double>(nanoseconds) / 1'000'000.0));
}

void DiagnosticHttp::Write(const QString &method, const QUrl &address, int status, qint64 nanoseconds)
{
    // Asked first to spare building the text when the log is off.
    if (!DiagnosticLog::IsOn())
        return;
    DiagnosticLog::Write(QStringLiteral("Azure"),
                         method + QLatin1Char(' ') + Where(address) + QLatin1Char(' ')
                             + QString::number(status) + QStringLiteral(" in ")
                             + Milliseconds(nanoseconds) + QStringLiteral(" ms"));
}

void DiagnosticHttp::Failed(const QString &method, const QUrl &address, qint64 nanoseconds,
                            const std::exception &error)
{
    // IsOn is not asked here, so the text is built and handed to the log for each failure.
    DiagnosticLog::Error(QStringLiteral("Azure"),
                         method + QLatin1Char(' ') + Where(address) + QStringLiteral(" after ")
                             + Milliseconds(nanoseconds) + QStringLiteral(" ms"),
                         error);
}

} // namespace vintrell::core
