#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <optional>

namespace vintrell::fakedata {

/// A node of a character trie over UTF-16 units. A node whose `Value` is set (even to the
/// empty text) ends a key; intermediate nodes have none.
class Trie
{
public:
    /// The children by their unit.
    QHash<char16_t, std::shared_ptr<Trie>> Map;
    /// The text stored at this node, or none.
    std::optional<QString> Value;

    /// Adds key under node with value, replacing an earlier value of the same key.
    static void Insert(Trie &node, QStringView key, const QString &value);
    /// The value of the node that the whole key reaches, or none when some unit has no child.
    static std::optional<QString> Find(const Trie &node, QStringView key);
};

} // namespace vintrell::fakedata
