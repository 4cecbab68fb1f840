#pragma once

// Reads the definition of a check constraint, as SQL Server stores it ("([Price]>(0))",
// "([Status]='A' OR [Status]='B')"), into the parts the planner can honour: bounds of a column
// against a literal, lists of allowed values, and orderings between two columns. It evaluates no
// SQL; it knows a small grammar and says whether every part was understood. Definitions come
// from the database, so reading takes time linear in their length and never fails.

#include "core/record.h"
#include "engine/plan/fillplan.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace vintrell::engine {

/// A column against a literal: `Op` is one of ">=", "<=", "=", ">", "<"; `Literal` is a number's
/// text or the inside of a string literal.
class CheckBound
{
#define VINTRELL_FIELDS(F) \
    F(QString, Column)     \
    F(QString, Op)         \
    F(QString, Literal)
    VINTRELL_RECORD(CheckBound, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// The values a column may hold, in the order written.
class CheckList
{
#define VINTRELL_FIELDS(F) \
    F(QString, Column)     \
    F(TextList, Values)
    VINTRELL_RECORD(CheckList, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// What one definition gave; `Readable` when every term was understood.
class CheckRead
{
#define VINTRELL_FIELDS(F)                      \
    F(core::RecordList<CheckBound>, Bounds)     \
    F(core::RecordList<CheckList>, Lists)       \
    F(core::RecordList<OrderFill>, Orders)      \
    F(bool, Readable, false)
    VINTRELL_RECORD(CheckRead, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

class CheckRules
{
public:
    /// Reads the definition of the constraint `name`; what it can not read makes `Readable`
    /// false.
    static CheckRead Read(const QString &name, QStringView definition);

    /// The text without blanks around it and without parentheses that enclose all of it.
    static QStringView StripParentheses(QStringView text);
    /// A string literal's inside (with doubled quotes made single; a leading N dropped) or a
    /// number's text; nothing for anything else.
    static std::optional<QString> ReadLiteral(QStringView text);
};

} // namespace vintrell::engine
