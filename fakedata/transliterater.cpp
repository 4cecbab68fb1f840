/*
 * Rewrites text unit by unit from static tables built out of the entries in detail. Translate
 * tries the language's own letters first, then the two tries through WalkTrie, then the symbol
 * words, and copies what none of them knows. TranslatesToItself answers in advance from the same
 * tables, so a new source of rules in Translate has to be added there too.
 */
#include "fakedata/transliterater.h"

#include "fakedata/detail/transliterationdata.h"

#include <array>

namespace vintrell::fakedata {

namespace {

Trie buildTrie(std::span<const detail::TransliterationEntry> entries)
{
    Trie root;
    for (const auto &e : entries)
        Trie::Insert(root, QStringView(e.key), QString::fromUtf16(e.value));
    return root;
}

Transliterater::MultiDictionary buildMulti(std::span<const detail::LanguageEntries> languages)
{
    Transliterater::MultiDictionary map;
    for (const auto &language : languages) {
        // operator[] makes the inner map on first sight, so a language listed twice has its rules
        // merged, the later one winning for the same unit.
        auto &inner = map[QString::fromUtf16(language.language)];
        // Only the first unit of a key counts, so these maps cannot hold multi-letter keys.
        for (const auto &e : language.entries)
            inner.insert(e.key[0], QString::fromUtf16(e.value));
    }
    return map;
}

const QHash<char16_t, QString> &emptyDictionary()
{
    static const QHash<char16_t, QString> empty;
    return empty;
}

} // namespace

bool Transliterater::TranslatesToItself(QStringView text)
{
    static const std::array<bool, 128> identity = [] {
        std::array<bool, 128> table{};
        for (char16_t u = 0; u < 128; ++u) {
            // Looks at the first level of each trie only, so a unit that merely starts a longer
            // key also counts as changed. That costs a needless walk, not a wrong answer.
            bool same = !CharMap().Map.contains(u) && !DiatricMap().Map.contains(u);
            for (const auto &rules : LangCharMap())
                same = same && !rules.contains(u);
            for (const auto &symbols : SymbolMap())
                same = same && !symbols.contains(u);
            table[u] = same;
        }
        return table;
    }();
    for (const QChar c : text) {
        if (c.unicode() >= 128 || !identity[c.unicode()])
            return false;
    }
    return true;
}

const Trie &Transliterater::CharMap()
{
    static const Trie map = buildTrie(detail::charMapEntries());
    return map;
}

const Trie &Transliterater::DiatricMap()
{
    static const Trie map = buildTrie(detail::diatricMapEntries());
    return map;
}

const Transliterater::MultiDictionary &Transliterater::LangCharMap()
{
    static const MultiDictionary map = buildMulti(detail::langCharMapEntries());
    return map;
}

const Transliterater::MultiDictionary &Transliterater::SymbolMap()
{
    static const MultiDictionary map = buildMulti(detail::symbolMapEntries());
    return map;
}

std::optional<QString> Transliterater::WalkTrie(qsizetype i, QStringView input, const Trie &trie, qsizetype &used)
{
    const Trie *node = &trie;
    std::optional<QString> match;
    qsizetype matchLength = 0;
    for (qsizetype k = i; k < input.size(); ++k) {
        const auto it = node->Map.constFind(input[k].unicode());
        if (it == node->Map.constEnd())
            break;
        node = it->get();
        // The walk goes on after a match in search of a longer one. With keys "a" and "abc", the
        // text "abd" matches "a" at length 1, passes "ab" without a value, stops at "d" and adds 1
        // to used.
        if (node->Value) {
            match = node->Value;
            matchLength = k - i + 1;
        }
    }
    if (match)
        used += matchLength;
    return match;
}

QString Transliterater::Translate(QStringView input, const QString &lang)
{
    const auto &langs = LangCharMap();
    const auto langIt = langs.constFind(lang);
    const QHash<char16_t, QString> &langMap = langIt != langs.constEnd() ? *langIt : emptyDictionary();
    // A language without symbol words takes the English ones, so the symbol table must hold an
    // "en" entry.
    const auto &symbolMaps = SymbolMap();
    const auto symbolIt = symbolMaps.constFind(lang);
    const QHash<char16_t, QString> &symbols =
        symbolIt != symbolMaps.constEnd() ? *symbolIt : *symbolMaps.constFind(QStringLiteral("en"));

    QString out;
    out.reserve(input.size());
    qsizetype i = 0;
    while (i < input.size()) {
        const char16_t c = input[i].unicode();
        if (const auto own = langMap.constFind(c); own != langMap.constEnd()) {
            out += *own;
            ++i;
            continue;
        }
        // Stays 0 when the first walk fails, so the second can use it too. A match covers at least
        // one unit, so i moves on.
        qsizetype used = 0;
        if (auto general = WalkTrie(i, input, CharMap(), used)) {
            out += *general;
            i += used;
            continue;
        }
        if (auto diacritic = WalkTrie(i, input, DiatricMap(), used)) {
            out += *diacritic;
            i += used;
            continue;
        }
        if (const auto symbol = symbols.constFind(c); symbol != symbols.constEnd())
            out += *symbol;
        else
            out += QChar(c);
        ++i;
    }
    return out;
}

} // namespace vintrell::fakedata
