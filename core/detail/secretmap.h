#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace vintrell::core::detail {

/// The stored secret map: names to secrets (a stored JSON null reads as a null secret), in
/// the order of the stored object; a new name goes to the end, a replaced one keeps its place.
class SecretMap
{
public:
    /// Reads the stored form: one UTF-8 JSON object of string (or null) members. No bytes and
    /// the literal null are the empty map. Throws `SecretStorageError` for anything else.
    static SecretMap Parse(const QByteArray &utf8);
    /// The stored form: compact UTF-8 JSON, members in the map's order.
    QByteArray ToJson() const;

    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    /// Whether the name is in the map (with a secret or a null one).
    bool contains(const QString &name) const;
    /// The secret under the name; nothing when absent or null.
    std::optional<QString> value(const QString &name) const;
    void set(const QString &name, const QString &secret);
    /// False when the name was not there.
    bool remove(const QString &name);

private:
    std::vector<std::pair<QString, std::optional<QString>>> m_entries;
};

/// Whether the text holds a surrogate without its partner (such text has no UTF-8 form).
bool hasUnpairedSurrogate(const QString &text);

} // namespace vintrell::core::detail
