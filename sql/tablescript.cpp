/*
 * Writes identifiers in brackets for SQL text, doubling each closing bracket so that a]b becomes
 * [a]]b] and cannot end the quoted name early.
 */
#include "sql/tablescript.h"

namespace vintrell::sql {

QString TableScript::Quote(const QString &identifier)
{
    QString quoted;
    quoted.reserve(identifier.size() + 2);
    quoted += u'[';
    for (const QChar c : identifier) {
        quoted += c;
        if (c == u']')
            quoted += u']';
    }
    quoted += u']';
    return quoted;
}

QString TableScript::QuoteName(const QString &schema, const QString &name)
{
    return Quote(schema) + u'.' + Quote(name);
}

} // namespace vintrell::sql
