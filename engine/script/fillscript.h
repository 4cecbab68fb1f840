#pragma once

// The T-SQL fill script: the same rows a fill makes, written as INSERT ... VALUES batches that
// run as one transaction in a query tool. If any batch fails, the closing lines roll back.

#include "engine/plan/fillplan.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QString>

namespace vintrell::engine {

/// Writes fill scripts. Static: it keeps no state between calls.
class FillScript
{
public:
    /// The literal of one value of one planned column; the column's base type (of an alias type)
    /// or its type picks datetime forms and the N prefix. Every value kind has a literal.
    static QString Literal(const FillValue &value, const ColumnFill &column);
};

} // namespace vintrell::engine
