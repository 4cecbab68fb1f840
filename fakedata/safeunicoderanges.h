#pragma once

#include <array>

namespace vintrell::fakedata {

/// The character ranges of `Randomizer::Utf16String`: letters and digits of many scripts,
/// each range written as its first character, "-" and its last character.
class SafeUnicodeRanges
{
public:
    /// Ranges inside the Basic Multilingual Plane, outside the surrogate block, ascending; each
    /// text is three UTF-16 units.
    static const std::array<const char16_t *, 262> Basic;
    /// Ranges above U+FFFF, ascending; each text is five units (pair, "-", pair) and both ends
    /// share one high surrogate.
    static const std::array<const char16_t *, 93> SurrogatePairs;
};

} // namespace vintrell::fakedata
