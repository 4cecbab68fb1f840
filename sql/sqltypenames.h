#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

namespace vintrell::sql {

/// The type text of the schema model, from a type as the catalog describes it.
class SqlTypeNames
{
public:
    /// "schema.name" for a user-defined type; otherwise the name with its length
    /// (nvarchar, nchar counted in characters; "max" for -1), precision and scale, or datetime
    /// scale where the type takes one; any other name unchanged. Names match case-sensitively.
    /// Nothing for a null name of a type that is not user-defined.
    static std::optional<QString> Format(const QString &typeName, const QString &schemaName,
                                         bool isUserDefined, qint16 maxLength, quint8 precision,
                                         quint8 scale);
};

} // namespace vintrell::sql
