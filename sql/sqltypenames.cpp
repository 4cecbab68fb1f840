/*
 * Turns a catalog description of a type into text such as nvarchar(50), returning at the first
 * case that fits.
 */
#include "sql/sqltypenames.h"

namespace vintrell::sql {

std::optional<QString> SqlTypeNames::Format(const QString &typeName, const QString &schemaName,
                                            bool isUserDefined, qint16 maxLength,
                                            quint8 precision, quint8 scale)
{
    // Comes before the null test and the name tests, so a user-defined type named char gets no
    // length.
    if (isUserDefined)
        return schemaName + u'.' + typeName;
    if (typeName.isNull())
        return std::nullopt;
    const auto withArgument = [&](const QString &argument) {
        return typeName + u'(' + argument + u')';
    };
    // The catalog counts nvarchar and nchar in bytes, two a character.
    if (typeName == u"nvarchar" || typeName == u"nchar")
        return withArgument(maxLength == -1 ? QStringLiteral("max") : QString::number(maxLength / 2));
    // Byte lengths go in as they are: 100 gives varchar(100), where the halving above gives
    // nvarchar(50).
    if (typeName == u"varchar" || typeName == u"char" || typeName == u"varbinary"
        || typeName == u"binary")
        return withArgument(maxLength == -1 ? QStringLiteral("max") : QString::number(maxLength));
    // Precision 18 and scale 2 give decimal(18,2).
    if (typeName == u"decimal" || typeName == u"numeric")
        return withArgument(QString::number(precision) + u',' + QString::number(scale));
    if (typeName == u"datetime2" || typeName == u"time" || typeName == u"datetimeoffset")
        return withArgument(QString::number(scale));
    return typeName;
}

} // namespace vintrell::sql
