#pragma once

#include "fakedata/bvalue.h"

#include <QtCore/QString>

#include <functional>

namespace vintrell::fakedata {
class Randomizer;
}

namespace vintrell::fakedata::detail {

/// The list a token names: (category, key) -> the value found, or null.
using TokenListLookup = std::function<BValuePtr(const QString &category, const QString &key)>;

/// How deeply chosen elements may hold further tokens. Locale lists that name each other in a
/// cycle fail here instead of exhausting the stack.
constexpr int MaxTokenDepth = 32;

/// value with every "#{key}" or "#{category.key}" replaced, left to right, by a random element
/// of the named list, itself expanded first. A one-part key names a list of ownCategory. Keys
/// are lower-cased; parts after the second are ignored. A missing list, a value that is not a
/// list, or nesting deeper than `MaxTokenDepth` fails with SemblaException.
QString ExpandTokens(const QString &value, const QString &ownCategory, const TokenListLookup &lookup,
                     Randomizer &random);

} // namespace vintrell::fakedata::detail
