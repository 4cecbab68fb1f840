#pragma once

// Reading a column's SQL type text the way the script's literals need it.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace vintrell::engine {

/// The name part of a SQL type text and the set of Unicode type names. Pure functions.
class DataTypes
{
public:
    /// The text before the first "(" (the whole text without one), trimmed and lower-cased with
    /// invariant rules: "NVarChar(50)" gives "nvarchar", "decimal (18, 2)" gives "decimal".
    static QString Name(QStringView type);
    /// True for nchar, nvarchar and ntext: columns whose text literals always carry the N prefix.
    static bool IsUnicodeName(QStringView name);
};

} // namespace vintrell::engine
