/*
 * Converts between the stored JSON object and an ordered list of name and secret pairs, and edits
 * that list. Parse fills the list, lookups and changes scan it from the front, and ToJson writes
 * it out in the same order. A null secret is kept apart from an absent name: contains tells them
 * apart and ToJson writes the null back, while value gives nothing for both.
 */
#include "core/detail/secretmap.h"

#include "core/detail/secretstorage.h"

#include <nlohmann/json.hpp>

namespace vintrell::core::detail {

namespace {

std::string utf8(const QString &text)
{
    // The size is passed along, so a NUL character inside the text does not cut it short.
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

SecretMap SecretMap::Parse(const QByteArray &bytes)
{
    SecretMap map;
    // Tested before parsing, because the JSON reader reports empty input as an error.
    if (bytes.isEmpty())
        return map;
    // The ordered type keeps members as they were stored; the plain json type would sort them by
    // name.
    nlohmann::ordered_json document;
    try {
        // The default reader: no comments, no trailing commas, valid UTF-8 only.
        document = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::parse_error &) {
        // The reader's message quotes the text near the fault, which may be a secret.
        throw SecretStorageError(QStringLiteral("The stored secrets are not valid JSON."));
    }
    if (document.is_null())
        return map;
    if (!document.is_object())
        throw SecretStorageError(QStringLiteral("The stored secrets are not a JSON object."));
    for (auto it = document.begin(); it != document.end(); ++it) {
        std::optional<QString> secret;
        if (it.value().is_string())
            secret = fromUtf8(it.value().get_ref<const std::string &>());
        else if (!it.value().is_null())
            throw SecretStorageError(QStringLiteral("A stored secret is not a JSON string."));
        map.m_entries.emplace_back(fromUtf8(it.key()), std::move(secret));
    }
    return map;
}

QByteArray SecretMap::ToJson() const
{
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto &[name, secret] : m_entries) {
        if (secret)
            document[utf8(name)] = utf8(*secret);
        else
            document[utf8(name)] = nullptr;
    }
    const std::string text = document.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool SecretMap::contains(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == name)
            return true;
    }
    return false;
}

std::optional<QString> SecretMap::value(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

void SecretMap::set(const QString &name, const QString &secret)
{
    for (auto &entry : m_entries) {
        // Overwriting in place keeps the name unique and its position unchanged, and gives a null
        // entry a real secret.
        if (entry.first == name) {
            entry.second = secret;
            return;
        }
    }
    m_entries.emplace_back(name, secret);
}

bool SecretMap::remove(const QString &name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == name) {
            // Erasing invalidates the iterator, so the loop must end here.
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

bool hasUnpairedSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper pair is stepped over as one: D83D DE00 passes, while D83D alone, or DE00 ahead
        // of D83D, gives true.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

QString SecretStorageError::typeName() const
{
    return QStringLiteral("SecretStorageError");
}

} // namespace vintrell::core::detail
