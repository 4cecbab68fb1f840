#include "core/httpstream.h"

#include "core/detail/replywait.h"
#include "core/diagnostichttp.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <limits>

namespace vintrell::core {

using detail::ReplyWait;

namespace {

struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

// Lives as long as the stream or a read in progress, whichever is longer; all of it on the
// client's thread.
struct HttpStream::Exchange
{
    QString method;
    QUrl address;
    QElapsedTimer clock;
    std::unique_ptr<QNetworkReply, LaterDeleter> reply;
    // Qt's own transfer time-out restarts with every byte; this one covers the whole exchange.
    std::unique_ptr<QTimer> limit;
    bool timedOut = false;
    // Set once the line is written, or once none is owed (the caller cancelled).
    bool settled = false;
    bool closed = false;
    std::exception_ptr failure;

    int status = 0;
    QString reason;
    QList<QPair<QByteArray, QByteArray>> headers;

    ~Exchange() { close(); }

    void stopReply()
    {
        if (limit)
            limit->stop();
        if (reply && !reply->isFinished()) {
            // Aborting emits the reply's signals at once; a wait still connected resumes later
            // through its own queued call and finds the exchange closed.
            reply->abort();
        }
    }

    void close()
    {
        if (closed)
            return;
        closed = true;
        stopReply();
        // An exchange dropped before its answer arrived (its opening task destroyed) had no
        // status to report, as with a cancellation.
        if (!settled && status != 0)
            DiagnosticHttp::Write(method, address, status, clock.nsecsElapsed());
        settled = true;
    }

    [[noreturn]] void cancelledByCaller()
    {
        settled = true;
        closed = true;
        stopReply();
        throw OperationCancelled();
    }

    [[noreturn]] void fail()
    {
        if (!failure) {
            HttpRequestException error = DiagnosticHttp::Failure(*reply, address, timedOut);
            if (!settled) {
                settled = true;
                DiagnosticHttp::Failed(method, address, clock.nsecsElapsed(), error);
            }
            failure = std::make_exception_ptr(error);
            closed = true;
            stopReply();
        }
        std::rethrow_exception(failure);
    }

    // The reply has finished and holds no more bytes: the body ended or broke off.
    void end()
    {
        if (timedOut || DiagnosticHttp::BrokeOff(*reply))
            fail();
        close();
    }
};

HttpStream::HttpStream(std::shared_ptr<Exchange> exchange)
    : m_exchange(std::move(exchange))
{
}

HttpStream &HttpStream::operator=(HttpStream &&other) noexcept
{
    if (this != &other) {
        if (m_exchange)
            m_exchange->close();
        m_exchange = std::move(other.m_exchange);
    }
    return *this;
}

HttpStream::~HttpStream()
{
    if (m_exchange)
        m_exchange->close();
}

int HttpStream::statusCode() const
{
    return m_exchange ? m_exchange->status : 0;
}

QString HttpStream::reasonPhrase() const
{
    return m_exchange ? m_exchange->reason : QString();
}

const QList<QPair<QByteArray, QByteArray>> &HttpStream::headers() const
{
    static const QList<QPair<QByteArray, QByteArray>> none;
    return m_exchange ? m_exchange->headers : none;
}

QByteArray HttpStream::Header(QByteArrayView name) const
{
    for (const auto &header : headers()) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

QCoro::Task<QByteArray> HttpStream::ReadAsync(CancellationToken cancel)
{
    return readAsync(m_exchange, std::move(cancel), false);
}

QCoro::Task<QByteArray> HttpStream::ReadAllAsync(CancellationToken cancel)
{
    return readAsync(m_exchange, std::move(cancel), true);
}

void HttpStream::Close()
{
    if (m_exchange)
        m_exchange->close();
}

QCoro::Task<HttpStream> HttpStream::openAsync(QNetworkAccessManager *client, HttpRequest request,
                                              std::chrono::milliseconds limit, CancellationToken cancel)
{
    auto x = std::make_shared<Exchange>();
    x->clock.start();
    x->method = QString::fromLatin1(request.method);
    x->address = request.request.url();
    // Nothing is owed to the log before the request leaves.
    x->settled = true;
    x->closed = true;
    DiagnosticHttp::CheckSendable(client, request);
    cancel.throwIfCancellationRequested();

    x->reply.reset(client->sendCustomRequest(request.request, request.method, request.body));
    x->settled = false;
    x->closed = false;
    // A fast sender waits on TCP instead of filling memory while the caller is slow to read.
    x->reply->setReadBufferSize(ReadBufferSize);
    x->limit = std::make_unique<QTimer>();
    x->limit->setSingleShot(true);
    Exchange *raw = x.get();
    QObject::connect(x->limit.get(), &QTimer::timeout, x->limit.get(), [raw] {
        // An answer that arrived whole in time is not late because the caller reads it later.
        if (raw->reply && !raw->reply->isFinished()) {
            raw->timedOut = true;
            raw->reply->abort();
        }
    });
    x->limit->start(int(std::min<std::chrono::milliseconds::rep>(limit.count(), std::numeric_limits<int>::max())));

    for (;;) {
        if (ReplyWait::HeadIsIn(*x->reply))
            break;
        ReplyWait wait(x->reply.get(), ReplyWait::Event::Head, cancel);
        const ReplyWait::Outcome outcome = co_await wait;
        if (outcome == ReplyWait::Outcome::Cancelled)
            x->cancelledByCaller();
    }
    if (cancel.isCancellationRequested())
        x->cancelledByCaller();
    const QVariant status = x->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || x->timedOut || (x->reply->isFinished() && DiagnosticHttp::BrokeOff(*x->reply)))
        x->fail();
    x->status = status.toInt();
    x->reason = x->reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    x->headers = x->reply->rawHeaderPairs();
    co_return HttpStream(std::move(x));
}

QCoro::Task<QByteArray> HttpStream::readAsync(std::shared_ptr<Exchange> x, CancellationToken cancel, bool whole)
{
    QByteArray result;
    if (!x)
        co_return result;
    for (;;) {
        if (x->failure)
            std::rethrow_exception(x->failure);
        if (x->closed)
            co_return result;
        if (cancel.isCancellationRequested())
            x->cancelledByCaller();
        QNetworkReply *reply = x->reply.get();
        if (reply->bytesAvailable() > 0) {
            result += reply->read(ReadBufferSize);
            if (!whole)
                co_return result;
            continue;
        }
        if (reply->isFinished()) {
            x->end();
            co_return result;
        }
        ReplyWait wait(reply, ReplyWait::Event::Body, cancel);
        const ReplyWait::Outcome outcome = co_await wait;
        if (outcome == ReplyWait::Outcome::Cancelled)
            x->cancelledByCaller();
    }
}

} // namespace vintrell::core
