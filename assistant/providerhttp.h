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

    /// The detail of an error answer or event: its "error"."message" when it has one, else the
    /// whole text; the key masked, scrubbed, trimmed, at most `DetailLimit` characters plus "...".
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
