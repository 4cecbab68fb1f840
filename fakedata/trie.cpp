/*
 * Stores and looks up keys one UTF-16 unit per level, creating nodes only on insert.
 */
#include "fakedata/trie.h"

namespace vintrell::fakedata {

void Trie::Insert(Trie &node, QStringView key, const QString &value)
{
    Trie *current = &node;
    for (const QChar c : key) {
        auto &child = current->Map[c.unicode()];
        if (!child)
            child = std::make_shared<Trie>();
        current = child.get();
    }
    // An empty key ends on node itself, so its value lands on the root of the trie.
    current->Value = value;
}

std::optional<QString> Trie::Find(const Trie &node, QStringView key)
{
    const Trie *current = &node;
    for (const QChar c : key) {
        const auto it = current->Map.constFind(c.unicode());
        if (it == current->Map.constEnd())
            return std::nullopt;
        current = it->get();
    }
    return current->Value;
}

} // namespace vintrell::fakedata
