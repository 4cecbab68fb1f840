#pragma once

#include <QtCore/QString>

#include <optional>

namespace vintrell::assistant {

/// Which provider answers. Any value other than `OpenAI` is treated as `Anthropic`.
enum class AssistantProvider : qint32 { Anthropic = 0, OpenAI = 1 };

/// The member name ("Anthropic", "OpenAI"), or the number of another value.
QString enumName(AssistantProvider provider);

/// The assistant's three settings: provider, optional endpoint and model. An immutable value;
/// equality compares the fields in declaration order, texts ordinally.
class AssistantSettings
{
public:
    AssistantSettings(AssistantProvider provider, std::optional<QString> endpoint, QString model);

    AssistantProvider Provider() const { return m_provider; }
    /// The provider's base address when the user overrides it; absent or blank means the public one.
    const std::optional<QString> &Endpoint() const { return m_endpoint; }
    /// The model id sent with every request.
    const QString &Model() const { return m_model; }

    /// The public address when `Endpoint` is blank, else `Endpoint` trimmed of white space and
    /// then of every trailing "/".
    QString EndpointOrDefault() const;
    /// "OpenAI" or "Anthropic".
    QString ProviderName() const { return NameOf(m_provider); }

    /// A validated, normalised copy: the model trimmed, the endpoint absent when blank and
    /// otherwise trimmed of white space and trailing "/". Throws `AssistantException` for a
    /// blank model, an endpoint that is no absolute address, holds a user name or password, or
    /// does not use https.
    AssistantSettings Checked() const;

    /// The provider a text names ("anthropic" or "claude", "openai", after trimming and lower
    /// case per UTF-16 unit), or none.
    static std::optional<AssistantProvider> Parse(const QString &text);
    /// "OpenAI" for `OpenAI`, "Anthropic" otherwise.
    static QString NameOf(AssistantProvider provider);
    /// The provider's public API address: scheme and host, no path, no trailing "/".
    static QString PublicEndpoint(AssistantProvider provider);
    /// The model the settings file implies for a provider when it names none.
    static QString DefaultModel(AssistantProvider provider);

    bool operator==(const AssistantSettings &other) const = default;
    /// The fields, then `EndpointOrDefault` and `ProviderName`.
    QString toString() const;

private:
    AssistantProvider m_provider;
    std::optional<QString> m_endpoint;
    QString m_model;
};

size_t qHash(const AssistantSettings &settings, size_t seed = 0);

} // namespace vintrell::assistant
