/*
 * Describes Anthropic's Messages API to the shared provider base. The constructor fills a Wire
 * with the paths and the functions that sign a request, add headers, write the body, read the
 * stream's events and read the model list. Body turns the settings, system prompt, history and
 * actions into the JSON request, with the history grouped into turns first. IsCurrent steers both
 * the beta header and the extra body fields, so the two always go together for a given model.
 */
#include "assistant/anthropicprovider.h"

#include "assistant/anthropicevents.h"
#include "assistant/detail/providerjson.h"
#include "assistant/providerhttp.h"
#include "core/textutil.h"

namespace vintrell::assistant {

using detail::Json;

namespace {

// Writes one entry per turn, not per message, so several tool calls or several results in a turn
// become blocks of a single entry.
void writeMessages(Json &messages, const std::vector<AssistantMessage> &history)
{
    messages = Json::array();
    for (const std::vector<AssistantMessage> &turn : ProviderHttp::Turns(history)) {
        // The first message's role stands for the whole turn, so a turn must not be empty or mix
        // roles.
        const AssistantRole role = turn.front().Role();
        Json entry = Json::object();
        // The API knows only the user and assistant roles here, so tool results are sent as the
        // user's.
        entry["role"] = role == AssistantRole::User || role == AssistantRole::Result ? "user" : "assistant";
        if (role == AssistantRole::User || role == AssistantRole::Assistant) {
            // Only the first message's text is written, which relies on Turns giving each plain
            // message a turn of its own.
            entry["content"] = turn.front().Text().toStdString();
        } else {
            Json blocks = Json::array();
            for (const AssistantMessage &message : turn) {
                if (role == AssistantRole::Action) {
                    // The API refuses empty text blocks, so an action without accompanying words
                    // sends only its tool_use block.
                    if (!message.Text().trimmed().isEmpty())
                        blocks.push_back(Json{{"type", "text"}, {"text", message.Text().toStdString()}});
                    Json use = Json::object();
                    use["type"] = "tool_use";
                    // The same call id returns as tool_use_id in the result block; the service
                    // pairs a result with its call by it.
                    use["id"] = message.CallId().value_or(QString()).toStdString();
                    use["name"] = message.Action().value_or(QString()).toStdString();
                    // The API wants the input as a JSON object, so the stored argument text goes
                    // through WriteJson and is not assigned as a string.
                    ProviderHttp::WriteJson(use["input"], message.Arguments().value_or(QString()));
                    blocks.push_back(std::move(use));
                } else {
                    Json result = Json::object();
                    result["type"] = "tool_result";
                    result["tool_use_id"] = message.CallId().value_or(QString()).toStdString();
                    result["content"] = message.Text().toStdString();
                    blocks.push_back(std::move(result));
                }
            }
            entry["content"] = std::move(blocks);
        }
        messages.push_back(std::move(entry));
    }
}

void sign(core::HttpRequest &request, const QString &key)
{
    request.request.setRawHeader("x-api-key", key.toUtf8());
    request.request.setRawHeader("anthropic-version", AnthropicProvider::ApiVersion);
}

// Uses the same test as Body, which adds fields for these models; a change to one condition must
// be made to the other.
void askHeaders(core::HttpRequest &request, const AssistantSettings &settings)
{
    if (AnthropicProvider::IsCurrent(settings.Model()))
        request.request.setRawHeader("anthropic-beta", AnthropicProvider::Beta);
}

} // namespace

// The Wire is filled by position, so the order here must follow its declaration. The model list is
// asked for as one page of up to 1000 entries. "refusal" is the stop reason the service gives when
// the model declines, and the event reader stores that reason in the answer.
AnthropicProvider::AnthropicProvider(std::chrono::milliseconds timeLimit)
    : ProviderBase(Wire{QString::fromLatin1(DisplayName), QStringLiteral("/v1/messages"),
                        QStringLiteral("/v1/models?limit=1000"), &sign, &askHeaders, &Body, &AnthropicEvents::Step,
                        QStringLiteral("refusal"), &Models},
                   timeLimit)
{
}

// The entries are prefixes, not full model names. The list is built on the first call and lives
// until the program ends, so the reference stays valid.
const QStringList &AnthropicProvider::CurrentFamilies()
{
    static const QStringList families{QStringLiteral("claude-opus-5"), QStringLiteral("claude-sonnet-5"),
                                      QStringLiteral("claude-haiku-5"), QStringLiteral("claude-fable-5"),
                                      QStringLiteral("claude-mythos-5")};
    return families;
}

// Compares only the start of the trimmed name, ignoring case. " Claude-Sonnet-5-fast " matches,
// since its first 15 characters equal "claude-sonnet-5"; "claude-sonnet-4-5" differs at the 15th
// and does not.
bool AnthropicProvider::IsCurrent(QStringView model)
{
    const QStringView trimmed = model.trimmed();
    for (const QString &prefix : CurrentFamilies()) {
        if (trimmed.size() >= prefix.size() && core::EqualsOrdinalIgnoreCase(trimmed.left(prefix.size()), prefix))
            return true;
    }
    return false;
}

QByteArray AnthropicProvider::Body(const AssistantSettings &settings, const QString &system,
                                   const std::vector<AssistantMessage> &messages,
                                   const std::vector<AssistantAction> &actions)
{
    return ProviderHttp::Json([&](Json &body) {
               body = Json::object();
               body["model"] = settings.Model().toStdString();
               // The API requires this limit in every message request.
               body["max_tokens"] = MaxTokens;
               body["stream"] = true;
               body["system"] = system.toStdString();
               if (IsCurrent(settings.Model())) {
                   body["fallbacks"] = "default";
                   body["output_config"] = Json{{"effort", "medium"}};
               }
               // Without actions the tools member is left out altogether instead of being sent as
               // an empty array.
               if (!actions.empty()) {
                   Json tools = Json::array();
                   for (const AssistantAction &action : actions) {
                       Json tool = Json::object();
                       tool["name"] = action.Name().toStdString();
                       tool["description"] = action.Description().toStdString();
                       ProviderHttp::WriteJson(tool["input_schema"], action.Parameters());
                       tools.push_back(std::move(tool));
                   }
                   body["tools"] = std::move(tools);
               }
               // Indexing creates the member, and writeMessages then fills it in place through the
               // reference.
               writeMessages(body["messages"], messages);
           })
        .text;
}

// Text that is not JSON throws from the parser, while valid JSON without a "data" array gives an
// empty list.
std::vector<AssistantModel> AnthropicProvider::Models(const QByteArray &body)
{
    const Json root = Json::parse(body.toStdString());
    std::vector<AssistantModel> models;
    const Json *data = detail::Member(root, "data");
    if (data == nullptr || !data->is_array())
        return models;
    // The first models only: a list is for picking one, and the settings window shows them all.
    for (const Json &element : *data) {
        // Counts the models kept, not the elements read, so entries skipped for want of an id take
        // no place. The cut comes before the sort and therefore follows the service's own order.
        if (qsizetype(models.size()) == ProviderHttp::ModelCountLimit)
            break;
        const Json *idMember = detail::Member(element, "id");
        const QString id = idMember != nullptr ? detail::TextOf(*idMember) : QString();
        if (id.isEmpty())
            continue;
        const Json *nameMember = detail::Member(element, "display_name");
        // A missing or non-text display name falls back to the id, so every listed model has
        // something to show.
        const QString name = nameMember != nullptr && nameMember->is_string() ? detail::TextOf(*nameMember) : id;
        std::optional<core::DateTimeOffset> released;
        const Json *created = detail::Member(element, "created_at");
        if (created != nullptr && created->is_string()) {
            const QString text = detail::TextOf(*created);
            // Text without an offset is a UTC time; text with one keeps its own offset.
            if (const std::optional<core::DateTime> clock = core::DateTime::TryParse(text)) {
                // The first parse only tells whether an offset was given. A clock time of 10:00
                // without one becomes 10:00 +00:00, while 10:00+02:00 is parsed again as a whole
                // to keep its +02:00. Unreadable text leaves the release time empty and the model
                // still listed.
                if (clock->Kind() == core::DateTimeKind::Unspecified)
                    released = core::DateTimeOffset(core::DateTime::SpecifyKind(*clock, core::DateTimeKind::Utc));
                else
                    released = core::DateTimeOffset::TryParse(text);
            }
        }
        models.emplace_back(id, name, released);
    }
    detail::SortModels(models);
    return models;
}

} // namespace vintrell::assistant
