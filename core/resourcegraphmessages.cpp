/*
 * Turns Resource Graph requests into JSON text and answer bodies back into pages. Reading is
 * tolerant of absent or null members but throws through wrongShape when a present one has the
 * wrong kind. The two directions share no state; the page token read from one answer is what the
 * next request writes.
 */
#include "core/resourcegraphmessages.h"

#include "core/invalidoperationerror.h"

namespace vintrell::core {

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

[[noreturn]] void wrongShape(const char *what)
{
    throw InvalidOperationError(QStringLiteral("Resource Graph returned an answer whose %1 is not of the expected kind.")
                                    .arg(QString::fromLatin1(what)));
}

} // namespace

QByteArray ResourceGraphJsonContext::Serialize(const ResourceGraphRequest &request)
{
    // An ordered object keeps insertion order, so the order of the assignments below is the order
    // on the wire.
    nlohmann::ordered_json options = nlohmann::ordered_json::object();
    if (request.Options.SkipToken)
        options["$skipToken"] = utf8(*request.Options.SkipToken);
    options["$top"] = request.Options.Top;
    if (request.Options.ResultFormat)
        options["resultFormat"] = utf8(*request.Options.ResultFormat);
    else
        options["resultFormat"] = nullptr;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["query"] = utf8(request.Query);
    body["options"] = std::move(options);
    return QByteArray::fromStdString(body.dump());
}

std::optional<ResourceGraphResponse> ResourceGraphJsonContext::DeserializeResponse(const QByteArray &body)
{
    // Strict JSON: no comments, no trailing commas; a parse failure passes out as it is.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(body.cbegin(), body.cend());
    if (document.is_null())
        return std::nullopt;
    if (!document.is_object())
        wrongShape("top level");
    ResourceGraphResponse response;
    // An absent or null "data" leaves the page with no rows, which is a valid result and not an
    // error.
    if (const auto data = document.find("data"); data != document.end() && !data->is_null()) {
        if (!data->is_array())
            wrongShape("\"data\" member");
        response.Data.assign(data->begin(), data->end());
    }
    // An empty string still counts as set here; it is QueryAsync that treats it as the end of the
    // paging.
    if (const auto skip = document.find("$skipToken"); skip != document.end() && !skip->is_null()) {
        if (!skip->is_string())
            wrongShape("\"$skipToken\" member");
        response.SkipToken = QString::fromStdString(skip->get<std::string>());
    }
    return response;
}

} // namespace vintrell::core
