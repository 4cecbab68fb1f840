#pragma once

#include <span>

namespace vintrell::fakedata::detail {

/// One rule of the transliteration tables: key -> value, both UTF-16.
struct TransliterationEntry
{
    const char16_t *key;
    const char16_t *value;
};

/// The rules of one language in a per-language table.
struct LanguageEntries
{
    const char16_t *language;
    std::span<const TransliterationEntry> entries;
};

/// The keys of every script for the general trie.
std::span<const TransliterationEntry> charMapEntries();
/// Myanmar vowel signs and syllable finals and the Thaana clusters.
std::span<const TransliterationEntry> diatricMapEntries();
/// Per-language letter rules.
std::span<const LanguageEntries> langCharMapEntries();
/// Per-language words for the nine symbols.
std::span<const LanguageEntries> symbolMapEntries();

} // namespace vintrell::fakedata::detail
