/*
 * Cuts a SQL type text down to its bare lower-case name and tells whether such a name is a Unicode
 * text type.
 */
#include "engine/script/datatypes.h"

#include "core/textutil.h"

namespace vintrell::engine {

QString DataTypes::Name(QStringView type)
{
    const qsizetype open = type.indexOf(u'(');
    const QStringView name = open < 0 ? type : type.left(open);
    return core::ToLowerInvariant(name.trimmed());
}

// Compares exactly, so pass a result of Name: "NVarChar" gives false.
bool DataTypes::IsUnicodeName(QStringView name)
{
    return name == u"nchar" || name == u"nvarchar" || name == u"ntext";
}

} // namespace vintrell::engine
