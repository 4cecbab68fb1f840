#pragma once

#include "assistant/assistantrecords.h"
#include "core/cancellation.h"
#include "core/httpmessage.h"
#include "core/httpstream.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <vector>

class QNetworkAccessManager;

namespace vintrell::assistant {

/// A request body as text, with its content type.
struct JsonContent
{
    QByteArray text;
    QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");

    /// Puts the body and its content type on the request.
    void SetOn(core::HttpRequest &request) const;
};

/// The head of a body read up to a limit: at most that many bytes, and whether more followed.
struct BodyHead
{
    QByteArray bytes;
    bool cut = false;
};

/// The transport both model providers share: the send that turns an unsuccessful answer into a
/// sentence for the user, the error detail without the key, request bodies, and the grouping of
/// a conversation into the turns the providers send. Knows nothing of either provider's formats.
class ProviderHttp
{
public:
    /// How long one exchange with a provider may take, the whole streamed answer included.
    static constexpr std::chrono::seconds TimeLimit{600};
    /// The most characters of a provider's detail put in a message (then "...").
    static constexpr qsizetype DetailLimit = 400;

    // What one exchange may bring in. An endpoint is the user's to set, so whatever answers
    // there can send anything; these keep the reading, parsing and scrubbing on the UI thread
    // short and the memory small, far above what the providers really send.

    /// The most bytes of an error answer read (the rest is never fetched), and the most
    /// characters of an error text that `ErrorMessage` parses and scrubs.
    static constexpr qsizetype ErrorBodyLimit = 64 * 1024;
    /// The most bytes of a model list read; a longer list is refused, never parsed.
    static constexpr qsizetype ModelListLimit = 2 * 1024 * 1024;
    /// The most models taken from a list, in the order it sends them; the rest are left out.
    static constexpr qsizetype ModelCountLimit = 2000;
    /// The most characters one streamed reply gathers, its text and its calls together; the
    /// reading stops there and the reply ends with a line saying it was cut.
    static constexpr qsizetype ReplyLimit = 2 * 1024 * 1024;
    /// The most action calls one reply may ask for; a reply with more is cut, and none of its
    /// calls runs.
    static constexpr qsizetype CallLimit = 16;

    /// Writes exactly one JSON value into the given place.
    using BodyWriter = std::function<void(nlohmann::ordered_json &)>;

    /// The client of the calling thread, shared by both providers.
    static QNetworkAccessManager *Client();

    /// Sends the request (its key never follows a redirect: one is an unsuccessful answer) and
    /// returns the answer of a 2xx status as soon as its headers are in; the caller reads the
    /// body from the stream. Any other status is read whole and thrown as an
    /// `AssistantException` whose sentence begins with `provider`; `key` is hidden in it.
    /// Network failures, the time limit and cancellation pass out unchanged.
    static QCoro::Task<core::HttpStream> SendAsync(core::HttpRequest request, QString provider, QString key,
                                                   core::CancellationToken cancel);
    /// The same with another time limit than `TimeLimit`.
    static QCoro::Task<core::HttpStream> SendAsync(core::HttpRequest request, QString provider, QString key,
                                                   std::chrono::milliseconds limit, core::CancellationToken cancel);

    /// Reads the body from the stream until it ends or holds more than `limit` bytes, then
    /// closes the stream: at most `limit` bytes, and whether more followed (those are not read).
    static QCoro::Task<BodyHead> ReadHeadAsync(core::HttpStream stream, qsizetype limit, core::CancellationToken cancel);

    /// The detail of an error answer or event: its "error"."message" when it has one, else the
    /// whole text; the key masked, scrubbed, trimmed, at most `DetailLimit` characters plus "...".
    /// Only the first `ErrorBodyLimit` characters of `body` are looked at.
    static QString ErrorMessage(const QString &body, const QString &key);
    /// Puts the JSON text at `place` exactly as parsed; a blank or invalid text becomes `{}`.
    static void WriteJson(nlohmann::ordered_json &place, const QString &json);
    /// The history grouped into turns: each user message and each answer alone, a run of
    /// action calls together, a run of action results together.
    static std::vector<std::vector<AssistantMessage>> Turns(const std::vector<AssistantMessage> &messages);
    /// The compact JSON text of the value the writer writes.
    static JsonContent Json(const BodyWriter &write);
};

} // namespace vintrell::assistant
