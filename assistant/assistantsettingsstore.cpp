/*
 * Keeps the assistant's settings as a small JSON object in one file. Save checks and normalises
 * them, then serialises them and replaces the file; Load reads the bytes and hands them to
 * Deserialize. A missing file or unusable content reads as no settings, while a file that exists
 * but cannot be read throws, so callers can tell a missing set-up from a disk failure.
 */
#include "assistant/assistantsettingsstore.h"

#include "core/jsonfields.h"
#include "core/jsonreader.h"
#include "core/jsonwriter.h"
#include "core/storefile.h"
#include "core/textutil.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace vintrell::assistant {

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
    // readAll returns whatever it got even after a failure, so the error state has to be asked; a
    // truncated text could otherwise pass for no settings.
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AssistantSettingsFileError(QStringLiteral("The assistant settings could not be read: ")
                                         + file.errorString());
    return Deserialize(content);
}

AssistantSettings AssistantSettingsStore::Save(const AssistantSettings &settings) const
{
    // Checked throws before the file is touched, and the copy it returns is both written and
    // handed back.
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
    core::JsonWriter out(core::JsonWriter::Escaping::Readable);
    out.BeginObject();
    out.Key(u"provider");
    // Parse accepts this lower-case form, so what is written reads back as the same provider.
    out.String(core::ToLowerInvariant(settings.ProviderName()));
    if (settings.Endpoint()) {
        out.Key(u"endpoint");
        out.String(*settings.Endpoint());
    }
    out.Key(u"model");
    out.String(settings.Model());
    out.EndObject();
    return out.Take() + '\n';
}

std::optional<AssistantSettings> AssistantSettingsStore::Deserialize(const QByteArray &content)
{
    using core::JsonFields;
    using core::JsonValue;
    // Strict: plain JSON (no comments, no trailing commas, well-formed UTF-8), exact member
    // names, and each known member a string or null; any failure reads as no settings.
    std::optional<QString> provider, endpoint, model;
    // Tells a missing model from a null one: missing takes the provider's default, while null
    // becomes an empty model, which Checked later refuses.
    bool modelGiven = false;
    try {
        const JsonValue document = core::JsonReader::ReadPlain(content);
        JsonFields::ReadMembers(
            document, QStringLiteral("$"), Qt::CaseSensitive,
            {{u"provider", [&](const JsonValue &v, const QString &p) { provider = JsonFields::ReadText(v, p); }},
             {u"endpoint", [&](const JsonValue &v, const QString &p) { endpoint = JsonFields::ReadText(v, p); }},
             {u"model", [&](const JsonValue &v, const QString &p) {
                  model = JsonFields::ReadText(v, p);
                  modelGiven = true;
              }}});
    } catch (const core::JsonReadError &) {
        return std::nullopt;
    }
    // A missing, null or unknown provider ends here as no settings.
    const auto parsed = AssistantSettings::Parse(provider.value_or(QString()));
    if (!parsed)
        return std::nullopt;
    if (endpoint && endpoint->trimmed().isEmpty())
        endpoint.reset();
    // The rules for model and endpoint are not applied here, so whoever needs valid settings must
    // still call Checked, as AssistantService::Ready does.
    return AssistantSettings(*parsed, std::move(endpoint),
                             modelGiven ? model.value_or(QString()) : AssistantSettings::DefaultModel(*parsed));
}

} // namespace vintrell::assistant
