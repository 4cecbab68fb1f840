#pragma once

#include "fakedata/trie.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace vintrell::fakedata {

/// Turns any text into a Latin-letter approximation, language by language: user names and
/// e-mail addresses must be plain ASCII even when the locale's names are Cyrillic, Greek or
/// accented Latin. Its maps are built once, on first use, and only read afterwards, so any
/// number of threads may call it.
class Transliterater
{
public:
    /// A two-level map: language code (ordinal, case-sensitive) -> UTF-16 unit -> text.
    using MultiDictionary = QHash<QString, QHash<char16_t, QString>>;

    /// The transliterated text. lang selects the language's own letter rules and its words for
    /// symbols such as "&" (English words when lang has none); it is matched exactly, so "de_AT"
    /// finds no entry.
    static QString Translate(QStringView input, const QString &lang = QStringLiteral("en"));

    /// Whether `Translate` gives text back unchanged for every language: true when each unit is
    /// ASCII and no table has an entry for it (no language rule, no key starting with it, no
    /// symbol word). Read from the tables once; most names then skip the per-character walk.
    static bool TranslatesToItself(QStringView text);

    /// The deepest value on the trie path that starts at input[i]; its length in units is added
    /// to used. None when no node on the path holds a value.
    static std::optional<QString> WalkTrie(qsizetype i, QStringView input, const Trie &trie, qsizetype &used);

    /// Keys of every script, longest match first (about 770 keys).
    static const Trie &CharMap();
    /// Myanmar vowel signs and syllable finals and two Thaana clusters, tried after `CharMap`.
    static const Trie &DiatricMap();
    /// Per-language letter rules, used instead of all other maps for a single unit.
    static const MultiDictionary &LangCharMap();
    /// Per-language words for the symbols ∆ ∞ ♥ & | < > ∑ ¤.
    static const MultiDictionary &SymbolMap();
};

} // namespace vintrell::fakedata
