#include "assistant/assistantsettingsstore.h"

#include "core/storefile.h"
#include "core/textutil.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <nlohmann/json.hpp>

namespace vintrell::assistant {

namespace {

using Json = nlohmann::ordered_json;

// A member that must be a string when present: absent and JSON null give none, another type
// makes the whole file unreadable (false).
bool readText(const Json &object, const char *name, std::optional<QString> &text)
{
    const auto member = object.find(name);
    if (member == object.end() || member->is_null()) {
        text.reset();
        return true;
    }
    if (!member->is_string())
        return false;
    text = QString::fromStdString(member->get_ref<const std::string &>());
    return true;
}

} // namespace

QString AssistantSettingsFileError::typeName() const
{
    return QStringLiteral("AssistantSettingsFileError");
}

AssistantSettingsStore::AssistantSettingsStore(QString path) : m_path(std::move(path)) { }

std::optional<AssistantSettings> AssistantSettingsStore::Load() const
{
    const QFileInfo info(m_path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw AssistantSettingsFileError(QStringLiteral("The assistant settings could not be read: ")
                                         + file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AssistantSettingsFileError(QStringLiteral("The assistant settings could not be read: ")
                                         + file.errorString());
    return Deserialize(content);
}

AssistantSettings AssistantSettingsStore::Save(const AssistantSettings &settings) const
{
    const AssistantSettings checked = settings.Checked();
    // Written whole through a synced temporary file, so a crash leaves the old file or the new
    // one, never half of one.
    try {
        core::StoreFile::Write(m_path, Serialize(checked));
    } catch (const core::StoreFileError &error) {
        throw AssistantSettingsFileError(QStringLiteral("The assistant settings could not be saved: ")
                                         + error.message());
    }
    return checked;
}

QByteArray AssistantSettingsStore::Serialize(const AssistantSettings &settings)
{
    Json document = Json::object();
    document["provider"] = core::ToLowerInvariant(settings.ProviderName()).toStdString();
    if (settings.Endpoint())
        document["endpoint"] = settings.Endpoint()->toStdString();
    document["model"] = settings.Model().toStdString();
    // Qt has already turned any unpaired surrogate into U+FFFD, so `replace` never fires; it
    // keeps a bad text from throwing here all the same.
    return QByteArray::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace) + '\n');
}

std::optional<AssistantSettings> AssistantSettingsStore::Deserialize(const QByteArray &content)
{
    QByteArrayView text(content);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // Strict: no comments, no trailing commas, valid UTF-8; any failure reads as no settings.
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    std::optional<QString> provider, endpoint, model;
    if (!readText(document, "provider", provider) || !readText(document, "endpoint", endpoint)
        || !readText(document, "model", model))
        return std::nullopt;
    const auto parsed = AssistantSettings::Parse(provider.value_or(QString()));
    if (!parsed)
        return std::nullopt;
    if (endpoint && endpoint->trimmed().isEmpty())
        endpoint.reset();
    const bool modelGiven = document.contains("model");
    return AssistantSettings(*parsed, std::move(endpoint),
                             modelGiven ? model.value_or(QString()) : AssistantSettings::DefaultModel(*parsed));
}

} // namespace vintrell::assistant
