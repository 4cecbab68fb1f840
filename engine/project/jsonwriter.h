#pragma once

#include "engine/project/jsonvalue.h"

#include <QtCore/QByteArray>

namespace vintrell::engine {

/// Writes JSON for people to read and edit: two spaces of indent per level, one member or
/// element a line, ": " after a name, "{}" and "[]" for empty containers, "\n" line ends and one
/// "\n" at the end. Members keep their order and numbers their own text. Only the quotation
/// mark, the reverse solidus and control characters are escaped, so letters of any script and
/// "<", ">", "&", "'" stay as they are.
class JsonWriter
{
public:
    /// The UTF-8 text of a value.
    static QByteArray Write(const JsonValue &value);
};

} // namespace vintrell::engine
