#pragma once

#include "core/jsonvalue.h"
#include "engine/project/plentorprojectfile.h"

namespace vintrell::engine {

/// The JSON shape of the project file's transfer records, both ways. Reading matches the
/// format's property names ordinally ignoring case, lets the last of two equal names win and
/// ignores names the format does not define; table and column names are map keys and stay as
/// written. A value of the wrong JSON type fails with core::JsonReadError at the value's own line,
/// column and path. Writing leaves absent fields out and keeps the format's key order.
class PlentorProjectJsonContext
{
public:
    /// The root record; nothing for a JSON null.
    static std::optional<PlentorProjectFile> ReadFile(const core::JsonValue &root);
    /// One column object found at `path` ("$.tables['dbo.A'].columns.Name"); the saved fills keep
    /// columns in the same shape.
    static std::optional<PlentorProjectColumn> ReadColumn(const core::JsonValue &value, const QString &path);
    /// A "columns" object found at `path`.
    static PlentorProjectMap<PlentorProjectColumn> ReadColumns(const core::JsonValue &value, const QString &path);

    static core::JsonValue ToJson(const PlentorProjectFile &file);
    static core::JsonValue ToJson(const PlentorProjectColumn &column);
};

} // namespace vintrell::engine
