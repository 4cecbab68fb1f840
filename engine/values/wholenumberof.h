#pragma once

#include <QtCore/QtGlobal>

#include <optional>
#include <variant>

namespace vintrell::engine {

/// The whole number a value holds as one of the integer types (tinyint to bigint); none for any
/// other alternative, decimals included. Serves a fill value and a value read from the server
/// alike.
template <typename Value>
std::optional<qint64> WholeNumberOf(const Value &value)
{
    if (auto n = std::get_if<qint64>(&value))
        return *n;
    if (auto n = std::get_if<qint32>(&value))
        return *n;
    if (auto n = std::get_if<qint16>(&value))
        return *n;
    if (auto n = std::get_if<quint8>(&value))
        return *n;
    return std::nullopt;
}

} // namespace vintrell::engine
