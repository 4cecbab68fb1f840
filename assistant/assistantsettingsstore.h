#pragma once

#include "assistant/assistantsettings.h"
#include "core/error.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::assistant {

/// "assistant.json" could not be read or written (access denied, disk full, a folder in the
/// way). Not an `AssistantException`: the user sees it through the shared one-line error text.
class AssistantSettingsFileError : public core::Error
{
public:
    using core::Error::Error;
    QString typeName() const override;
};

/// The assistant settings file, "assistant.json": a JSON object with "provider", "endpoint"
/// (left out when there is none) and "model", two-space indented, UTF-8 without byte-order
/// mark, one final line feed. Nothing is cached: every `Load` reads the file again, so a saved
/// change takes effect at the next question. The API key is never in this file.
class AssistantSettingsStore
{
public:
    /// The full path of the file; nothing is touched until the first operation.
    explicit AssistantSettingsStore(QString path);

    const QString &Path() const { return m_path; }

    /// The stored settings, not yet validated; none when the file is missing, is not a JSON
    /// object of the right shape (read strictly: exact member names, no comments, no trailing
    /// commas), or names no known provider. Throws `AssistantSettingsFileError` when the file
    /// exists but cannot be read.
    std::optional<AssistantSettings> Load() const;

    /// Validates the settings (`Checked`, whose `AssistantException` reaches the caller with
    /// nothing written), writes them whole through a temporary file beside the target that is
    /// moved over it, and returns the validated settings. Throws `AssistantSettingsFileError`
    /// when the folder or file cannot be written; the old file is then unchanged.
    AssistantSettings Save(const AssistantSettings &settings) const;

    /// The file's bytes for validated settings.
    static QByteArray Serialize(const AssistantSettings &settings);
    /// The settings a file's bytes hold, or none (see `Load`).
    static std::optional<AssistantSettings> Deserialize(const QByteArray &content);

private:
    QString m_path;
};

} // namespace vintrell::assistant
