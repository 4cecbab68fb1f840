#pragma once

#include <QtCore/QString>

namespace vintrell::sql {

/// Bracket quoting of identifiers for every statement the system writes.
class TableScript
{
public:
    /// "[", the identifier with every "]" doubled, "]". Any length, no other change.
    static QString Quote(const QString &identifier);
    /// `Quote` of the schema, ".", `Quote` of the name: a "." inside a part stays inside its
    /// brackets.
    static QString QuoteName(const QString &schema, const QString &name);
};

} // namespace vintrell::sql
