/*
 * Supplies what is particular to OpenAI: its paths, its bearer header, its request body and the
 * reading of its model list. The constructor hands these functions to the base class, which runs
 * the exchanges and calls them when needed. The body turns the conversation into role-tagged
 * entries, with calls and their results tied together by call id. The listing is filtered to chat
 * models, capped, and then sorted.
 */
#include "assistant/openaiprovider.h"

#include "assistant/openaievents.h"
#include "assistant/detail/providerjson.h"
#include "assistant/providerhttp.h"
#include "core/textutil.h"

namespace vintrell::assistant {

using detail::Json;

namespace {

void sign(core::HttpRequest &request, const QString &key)
{
    request.request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + key.toUtf8());
}

// Writes a whole turn of calls as one assistant entry, with any text beside the calls joined by
// line feeds. The format wants calls made together in a single entry, ahead of the tool entries
// that answer them.
void writeCallTurn(Json &messages, const std::vector<AssistantMessage> &turn)
{
    QStringList texts;
    Json calls = Json::array();
    for (const AssistantMessage &message : turn) {
        if (!message.Text().trimmed().isEmpty())
            texts.append(message.Text());
        const QString arguments = message.Arguments().value_or(QString());
        Json function = Json::object();
        function["name"] = message.Action().value_or(QString()).toStdString();
        // Arguments travel as a string holding JSON, not as a nested object, so a call with blank
        // arguments is sent as the text "{}", which still parses as an object.
        function["arguments"] = arguments.trimmed().isEmpty() ? std::string("{}") : arguments.toStdString();
        Json call = Json::object();
        call["id"] = message.CallId().value_or(QString()).toStdString();
        call["type"] = "function";
        call["function"] = std::move(function);
        calls.push_back(std::move(call));
    }
    Json entry = Json::object();
    entry["role"] = "assistant";
    // With no text beside the calls the content is null rather than an empty string.
    entry["content"] = texts.isEmpty() ? Json(nullptr) : Json(texts.join(u'\n').toStdString());
    entry["tool_calls"] = std::move(calls);
    messages.push_back(std::move(entry));
}

void writeMessages(Json &messages, const QString &system, const std::vector<AssistantMessage> &history)
{
    messages = Json::array();
    messages.push_back(Json{{"role", "system"}, {"content", system.toStdString()}});
    // Each turn must hold at least one message, as its front decides the role for all of it.
    for (const std::vector<AssistantMessage> &turn : ProviderHttp::Turns(history)) {
        switch (turn.front().Role()) {
        case AssistantRole::Action:
            writeCallTurn(messages, turn);
            break;
        case AssistantRole::Result:
            for (const AssistantMessage &message : turn) {
                // Every result gets its own entry, and its tool_call_id has to equal the id
                // written for the call in writeCallTurn, or the provider cannot match the two.
                messages.push_back(Json{{"role", "tool"},
                                        {"tool_call_id", message.CallId().value_or(QString()).toStdString()},
                                        {"content", message.Text().toStdString()}});
            }
            break;
        // Here and in the default case only the front message is written, so this relies on plain
        // messages being turns of their own.
        case AssistantRole::Assistant:
            messages.push_back(Json{{"role", "assistant"}, {"content", turn.front().Text().toStdString()}});
            break;
        default:
            messages.push_back(Json{{"role", "user"}, {"content", turn.front().Text().toStdString()}});
            break;
        }
    }
}

} // namespace

// The wire's members are filled by position, so their order matters. The null is the hook for
// extra ask headers, which the base class tests before calling.
OpenAIProvider::OpenAIProvider(std::chrono::milliseconds timeLimit)
    : ProviderBase(Wire{QString::fromLatin1(DisplayName), QStringLiteral("/v1/chat/completions"),
                        QStringLiteral("/v1/models"), &sign, nullptr, &Body, &OpenAIEvents::Step,
                        QStringLiteral("content_filter"), &Models},
                   timeLimit)
{
}

const QStringList &OpenAIProvider::ExcludedWords()
{
    // The words must be lower case, because IsChatModel compares them case-sensitively with a
    // lower-cased id.
    static const QStringList words{
        QStringLiteral("audio"),     QStringLiteral("realtime"), QStringLiteral("transcribe"),
        QStringLiteral("tts"),       QStringLiteral("embedding"), QStringLiteral("image"),
        QStringLiteral("moderation"), QStringLiteral("search"),  QStringLiteral("instruct"),
        QStringLiteral("whisper"),   QStringLiteral("dall-e"),   QStringLiteral("sora"),
        QStringLiteral("codex"),     QStringLiteral("computer-use")};
    return words;
}

bool OpenAIProvider::IsChatModel(QStringView id)
{
    const QString lower = core::ToLowerInvariant(id);
    // "gpt-4o" and "o3-mini" are candidates, "omni" is not, as its second character is no digit.
    // The size test keeps the index 1 in range for an id of a single letter.
    const bool candidate = lower.startsWith(u"gpt-")
        || (lower.size() >= 2 && lower[0] == u'o' && lower[1] >= u'0' && lower[1] <= u'9');
    if (!candidate)
        return false;
    // An excluded word counts anywhere in the id, so "gpt-4o-audio-preview" is dropped although
    // its start matches.
    for (const QString &word : ExcludedWords()) {
        if (lower.contains(word, Qt::CaseSensitive))
            return false;
    }
    return true;
}

QByteArray OpenAIProvider::Body(const AssistantSettings &settings, const QString &system,
                                const std::vector<AssistantMessage> &messages,
                                const std::vector<AssistantAction> &actions)
{
    return ProviderHttp::Json([&](Json &body) {
               body = Json::object();
               body["model"] = settings.Model().toStdString();
               body["stream"] = true;
               // Asks for the token counts in the stream; without this option the events carry no
               // usage for OpenAIEvents::Step to read.
               body["stream_options"] = Json{{"include_usage", true}};
               body["max_completion_tokens"] = MaxTokens;
               // Indexing creates the member as null and writeMessages then replaces it with an
               // array. The reference stays good because nothing is added to the body meanwhile.
               writeMessages(body["messages"], system, messages);
               // The member is left out when no action is offered, as the API refuses an empty
               // tools array.
               if (!actions.empty()) {
                   Json tools = Json::array();
                   for (const AssistantAction &action : actions) {
                       Json function = Json::object();
                       function["name"] = action.Name().toStdString();
                       function["description"] = action.Description().toStdString();
                       ProviderHttp::WriteJson(function["parameters"], action.Parameters());
                       Json tool = Json::object();
                       tool["type"] = "function";
                       tool["function"] = std::move(function);
                       tools.push_back(std::move(tool));
                   }
                   body["tools"] = std::move(tools);
               }
           })
        .text;
}

std::vector<AssistantModel> OpenAIProvider::Models(const QByteArray &body)
{
    const Json root = Json::parse(body.toStdString());
    detail::RequireObject(root, "the model list");
    std::vector<AssistantModel> models;
    const Json *data = detail::Member(root, "data");
    // An object without a data array gives an empty list, while a root that is no object has
    // already thrown.
    if (data == nullptr || !data->is_array())
        return models;
    const core::DateTimeOffset epoch(core::DateTime::UnixEpoch(), 0);
    // The first models only: a list is for picking one, and the settings window shows them all.
    for (const Json &element : *data) {
        // The count is of models kept, so skipped ids do not use up the limit. It applies in
        // listing order, before the sort.
        if (qsizetype(models.size()) == ProviderHttp::ModelCountLimit)
            break;
        detail::RequireObject(element, "a model");
        const Json *idMember = detail::Member(element, "id");
        // A missing, null or empty id skips the element; an id of another kind throws from TextOf.
        const QString id = idMember != nullptr ? detail::TextOf(*idMember) : QString();
        if (id.isEmpty() || !IsChatModel(id))
            continue;
        // Stays empty when "created" is absent or not a number, which places the model after the
        // dated ones.
        std::optional<core::DateTimeOffset> released;
        if (const Json *created = detail::Member(element, "created"); created != nullptr && created->is_number()) {
            if (!created->is_number_integer())
                throw Json::type_error::create(302, "\"created\" must be a whole number of seconds", created);
            // Must come before the signed read below, where a larger unsigned value would wrap to
            // a negative one.
            if (created->is_number_unsigned() && created->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
                throw Json::out_of_range::create(406, "\"created\" does not fit 64 bits", created);
            const std::int64_t seconds = created->get<std::int64_t>();
            // The dates run from year 1 to 9999: anything further is refused before it could
            // overflow the tick count (an ArgumentError from the date types otherwise).
            constexpr std::int64_t limit = core::DateTime::MaxTicks / core::TimeSpan::TicksPerSecond;
            if (seconds > limit || seconds < -limit)
                throw Json::out_of_range::create(406, "\"created\" lies outside the dates", created);
            // The range test above also keeps this product within MaxTicks either way, so the
            // multiplication cannot overflow.
            released = epoch.AddTicks(seconds * core::TimeSpan::TicksPerSecond);
        }
        models.emplace_back(id, id, released);
    }
    detail::SortModels(models);
    return models;
}

} // namespace vintrell::assistant
