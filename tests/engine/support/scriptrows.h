#pragma once

// Reads the rows back out of a fill script's INSERT batches and puts the three forms a row takes
// (a value the server stored, a script literal, a preview's display text) into one comparable
// text per column type, so a test can hold a fill, its script and its preview side by side.

#include "sql/tds/sqlvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <vector>

namespace vintrell::engine::testing {

/// The INSERT rows of one table of a script, in script order: the column names and, per row, one
/// literal text per column.
struct ScriptTable
{
    QStringList columns;
    std::vector<QStringList> rows;
};

/// Every table a script inserts into, by its quoted name as the script writes it ("[s].[t]").
/// Fails with a message naming the line when a row does not read as the writer's forms.
std::map<QString, ScriptTable> ReadScriptRows(const QString &script);

/// The value of a literal as a text: none for NULL; quoted and concatenated texts joined as
/// SQL Server would (CHAR and NCHAR codes included); the inside of a CAST of a date or time;
/// numbers as written.
std::optional<QString> LiteralText(const QString &literal);

/// One comparable text for a value of a column of SQL type `type`, from any of the three forms
/// (a stored value's invariant text, a literal's text, a display text); none for NULL. Numbers
/// by value, bits as 1 or 0, GUIDs in capitals, dates as yyyy-MM-dd, datetime in the 1/300 s it
/// keeps, other date-times to the tick.
std::optional<QString> Comparable(const std::optional<QString> &text, const QString &type);
std::optional<QString> Comparable(const tds::SqlValue &value, const QString &type);

/// A script literal as a column of SQL type `type` in `collation` stores it, converted as SQL
/// Server converts it: char and varchar text in the code page of the collation (each letter the
/// page lacks stored as "?", no look-alike), numbers as decimals, bits as booleans, GUIDs as
/// GUIDs, dates as dates, datetime at the 1/300 s and smalldatetime at the minute they keep,
/// other date-times to the tick; NULL for NULL. Fails for a literal it can not read as the type.
tds::SqlValue StoredValue(const QString &literal, const QString &type, const QString &collation);

} // namespace vintrell::engine::testing
