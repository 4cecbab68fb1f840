#pragma once

#include "core/cancellation.h"
#include "core/httpmessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace vintrell::core {

/// An HTTP answer whose status line and headers are in while its body is still arriving, made
/// by `DiagnosticHttp::OpenAsync`. It owns the network reply and hands the body out piece by
/// piece. Move-only; dropping it closes it. Every operation runs on the client's thread, one at
/// a time.
///
/// Its one "Azure" log line is written when the body ends or when the stream is closed: the
/// status and the milliseconds since the send began. A network failure or the time limit is
/// logged as a failure instead; the caller's cancellation writes nothing.
class HttpStream
{
public:
    HttpStream(HttpStream &&other) noexcept = default;
    HttpStream &operator=(HttpStream &&other) noexcept;
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;
    ~HttpStream();

    int statusCode() const;
    QString reasonPhrase() const;
    const QList<QPair<QByteArray, QByteArray>> &headers() const;
    /// The first header of that name (compared ignoring case), or a null array.
    QByteArray Header(QByteArrayView name) const;
    /// Whether the status is 2xx.
    bool IsSuccess() const { return statusCode() >= 200 && statusCode() <= 299; }

    /// The next bytes of the body as they arrive; empty once the body has ended (and after
    /// `Close`). Throws `HttpRequestException` (kind `Transport` or `Timeout`) when the answer
    /// breaks off or the time limit passes, after the bytes that arrived before it, and
    /// `OperationCancelled` when the caller cancels, which also closes the stream.
    QCoro::Task<QByteArray> ReadAsync(CancellationToken cancel);
    /// The rest of the body (for error answers, whose bodies are small); failures as `ReadAsync`.
    QCoro::Task<QByteArray> ReadAllAsync(CancellationToken cancel);
    /// Ends the exchange: aborts what has not arrived yet and writes the log line when one is
    /// still owed. Harmless when already closed.
    void Close();

    /// The most body bytes the reply holds before the sender has to wait on TCP.
    static constexpr qint64 ReadBufferSize = 256 * 1024;

private:
    friend class DiagnosticHttp;
    struct Exchange;
    explicit HttpStream(std::shared_ptr<Exchange> exchange);

    static QCoro::Task<HttpStream> openAsync(QNetworkAccessManager *client, HttpRequest request,
                                             std::chrono::milliseconds limit, CancellationToken cancel);
    static QCoro::Task<QByteArray> readAsync(std::shared_ptr<Exchange> exchange, CancellationToken cancel,
                                             bool whole);

    std::shared_ptr<Exchange> m_exchange;
};

} // namespace vintrell::core
