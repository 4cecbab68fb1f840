#include "assistant/providerhttp.h"

#include "assistant/assistantexception.h"
#include "core/azuresettings.h"
#include "core/diagnostichttp.h"
#include "core/secretscrubber.h"

#include <QtNetwork/QNetworkRequest>

namespace vintrell::assistant {

void JsonContent::SetOn(core::HttpRequest &request) const
{
    request.body = text;
    request.request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
}

QNetworkAccessManager *ProviderHttp::Client()
{
    return core::AzureSettings().Network();
}

QCoro::Task<core::HttpStream> ProviderHttp::SendAsync(core::HttpRequest request, QString provider, QString key,
                                                      core::CancellationToken cancel)
{
    return SendAsync(std::move(request), std::move(provider), std::move(key), TimeLimit, std::move(cancel));
}

QCoro::Task<core::HttpStream> ProviderHttp::SendAsync(core::HttpRequest request, QString provider, QString key,
                                                      std::chrono::milliseconds limit, core::CancellationToken cancel)
{
    // Every provider request carries the key: a redirect is an answer, never followed, so the
    // key reaches no other host.
    request.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    core::HttpStream stream = co_await core::DiagnosticHttp::OpenAsync(Client(), std::move(request), limit, cancel);
    if (stream.IsSuccess())
        co_return std::move(stream);

    const int status = stream.statusCode();
    // Only the head of an error answer is read: the message shows a few hundred characters of
    // it, and the rest of an answer of any length is never fetched.
    QCoro::Task<BodyHead> reading = ReadHeadAsync(std::move(stream), ErrorBodyLimit, cancel);
    const BodyHead head = co_await reading;
    const QByteArray &body = head.bytes;
    QString message;
    if (status == 401) {
        message = provider + QStringLiteral(" refused the key: ") + ErrorMessage(QString::fromUtf8(body), key)
            + QStringLiteral(" Check it, and save it again.");
    } else if (status == 403) {
        message = provider + QStringLiteral(" would not allow this with the key: ")
            + ErrorMessage(QString::fromUtf8(body), key)
            + QStringLiteral(" Check the key's permissions, and save it again if you change them.");
    } else if (status == 429) {
        message = provider + QStringLiteral(" is rate limiting this key. Wait a moment and ask again.");
    } else {
        message = provider + QStringLiteral(" said ") + QString::number(status) + QStringLiteral(": ")
            + ErrorMessage(QString::fromUtf8(body), key);
    }
    throw AssistantException(message);
}

QCoro::Task<BodyHead> ProviderHttp::ReadHeadAsync(core::HttpStream stream, qsizetype limit,
                                                  core::CancellationToken cancel)
{
    BodyHead head;
    std::exception_ptr failure;
    try {
        while (head.bytes.size() <= limit) {
            const QByteArray piece = co_await stream.ReadAsync(cancel);
            if (piece.isEmpty())
                break;
            head.bytes += piece;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing aborts whatever has not arrived yet.
    stream.Close();
    if (failure)
        std::rethrow_exception(failure);
    if (head.bytes.size() > limit) {
        head.bytes.truncate(limit);
        head.cut = true;
    }
    co_return head;
}

QString ProviderHttp::ErrorMessage(const QString &body, const QString &key)
{
    // Parsing and scrubbing run on the UI thread: they see the head only, which holds far more
    // than the detail can show.
    QString detail = body.size() > ErrorBodyLimit ? body.left(ErrorBodyLimit) : body;
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(detail.toStdString(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end() && error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string())
                detail = QString::fromStdString(message->get<std::string>());
        }
    }
    // The key goes first, exactly as sent, before the scrubber or the cut could split it.
    if (!key.isEmpty())
        detail.replace(key, QStringLiteral("***"), Qt::CaseSensitive);
    detail = core::SecretScrubber::Scrub(detail).trimmed();
    if (detail.size() > DetailLimit)
        detail = detail.left(DetailLimit) + QStringLiteral("...");
    return detail;
}

void ProviderHttp::WriteJson(nlohmann::ordered_json &place, const QString &json)
{
    if (json.trimmed().isEmpty()) {
        place = nlohmann::ordered_json::object();
        return;
    }
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
    place = parsed.is_discarded() ? nlohmann::ordered_json::object() : std::move(parsed);
}

std::vector<std::vector<AssistantMessage>> ProviderHttp::Turns(const std::vector<AssistantMessage> &messages)
{
    std::vector<std::vector<AssistantMessage>> turns;
    std::vector<AssistantMessage> current;
    for (const AssistantMessage &message : messages) {
        const bool standsAlone = message.Role() == AssistantRole::User || message.Role() == AssistantRole::Assistant;
        if (!current.empty() && (standsAlone || message.Role() != current.front().Role()))
            turns.push_back(std::exchange(current, {}));
        current.push_back(message);
    }
    if (!current.empty())
        turns.push_back(std::move(current));
    return turns;
}

JsonContent ProviderHttp::Json(const BodyWriter &write)
{
    nlohmann::ordered_json value;
    write(value);
    JsonContent content;
    // Compact: no indentation, no spaces between tokens; invalid UTF-8 in a text is replaced
    // rather than failing the whole request.
    content.text = QByteArray::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return content;
}

} // namespace vintrell::assistant
