#pragma once

#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include <optional>

namespace vintrell::engine {

/// Reads a whole 32-bit number with invariant rules: surrounding white space and one sign
/// allowed, then decimal digits only. Nothing for any other text or a number beyond 32 bits.
std::optional<qint32> TryParseWhole(QStringView text);

} // namespace vintrell::engine
