#pragma once

// The planner's answer for one schema, one set of fill settings and one reference date: the
// tables to fill in fill order, how each column gets its values, the keys, unique sets and
// column orderings the rows keep, the notes beside each table, the tables left out and the
// problems that forbid a fill. Every record is immutable; a plan never changes once made.

#include "core/record.h"
#include "engine/plan/fillsettings.h"
#include "engine/plan/filltype.h"
#include "sql/schematables.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

namespace vintrell::engine {

/// How a column is filled in every added row.
enum class ColumnRole : qint32 {
    Value = 0,      ///< made by its generator under its rule, or NULL in its rule's share
    Identity = 1,   ///< numbered by the fill, on from the table's last identity value
    ForeignKey = 2, ///< takes the key values of a parent row
    Default = 3,    ///< left out of the insert, so its default fills it
    Server = 4,     ///< set by SQL Server (computed, generated always, rowversion); never written
    Empty = 5,      ///< written as NULL
};

QString enumName(ColumnRole role);

/// One planned column.
class ColumnFill
{
#define VINTRELL_FIELDS(F)                      \
    F(sql::ColumnInfo, Column)                  \
    F(FillType, Type)                           \
    F(ColumnRole, Role, ColumnRole::Value)      \
    F(QString, Generator)                       \
    F(ValueRule, Rule)                          \
    F(QString, Why)                             \
    F(bool, Chosen, false)
#define VINTRELL_COMPUTED(F) \
    F(Name)                  \
    F(IsWritten)
    VINTRELL_RECORD(ColumnFill, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// The schema column's name.
    const QString &Name() const { return Column().Name(); }
    /// True for `Value`, `Identity`, `ForeignKey` and `Empty`: the column is in every insert.
    bool IsWritten() const;
};

/// One planned foreign key. `ParentSchema` and `ParentName` are the parent's two name parts as
/// the catalog gives them, so that nothing splits `Parent` at a "." (a schema may hold one).
class KeyFill
{
#define VINTRELL_FIELDS(F)             \
    F(QString, Name)                   \
    F(TextList, Columns)               \
    F(QString, Parent)                 \
    F(QString, ParentSchema)           \
    F(QString, ParentName)             \
    F(TextList, ParentColumns)         \
    F(bool, IsSelf, false)             \
    F(bool, LeftEmpty, false)          \
    F(bool, OnePerParent, false)
    VINTRELL_RECORD(KeyFill, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// A unique set the rows keep: one column (also marked on its rule) or a combination.
class UniqueFill
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(TextList, Columns)
    VINTRELL_RECORD(UniqueFill, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// An ordering between two columns taken from a check constraint: `Lower` holds the smaller
/// value; `Strict` when the two must differ ("<" rather than "<=").
class OrderFill
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, Lower)      \
    F(QString, Upper)      \
    F(bool, Strict, false)
    VINTRELL_RECORD(OrderFill, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One table to fill.
class TableFill
{
#define VINTRELL_FIELDS(F)                        \
    F(sql::TableInfo, Table)                      \
    F(qint32, Rows, 1)                            \
    F(core::RecordList<ColumnFill>, Columns)      \
    F(core::RecordList<KeyFill>, Keys)            \
    F(core::RecordList<UniqueFill>, Uniques)      \
    F(core::RecordList<OrderFill>, Orders)        \
    F(TextList, Notes)
#define VINTRELL_COMPUTED(F) \
    F(FullName)              \
    F(Written)               \
    F(HasIdentity)
    VINTRELL_RECORD(TableFill, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// The schema table's "schema.table".
    QString FullName() const { return Table().FullName(); }
    /// The columns of every insert and bulk copy: those that are written, in column order.
    std::vector<ColumnFill> Written() const;
    /// Some column has the role `Identity`.
    bool HasIdentity() const;
};

/// A table the plan leaves out: its full name (or the name the user gave, when the database has
/// no such table) and the sentence that says why.
class LeftOutTable
{
#define VINTRELL_FIELDS(F) \
    F(QString, Table)      \
    F(QString, Why)
    VINTRELL_RECORD(LeftOutTable, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// The plan: tables in fill order (each after the tables its keys need), the tables left out in
/// the order the planner left them out, and the problems (any one forbids a fill).
class FillPlan
{
#define VINTRELL_FIELDS(F)                        \
    F(core::RecordList<TableFill>, Tables)        \
    F(core::RecordList<LeftOutTable>, LeftOut)    \
    F(TextList, Problems)
#define VINTRELL_COMPUTED(F) F(CanFill)
    VINTRELL_RECORD(FillPlan, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// At least one table and no problem.
    bool CanFill() const { return !Tables().empty() && Problems().empty(); }
    /// The first planned table whose full name equals `fullName` ignoring case, or null; points
    /// into `Tables`, which every copy of the plan shares.
    const TableFill *Find(QStringView fullName) const;
};

} // namespace vintrell::engine
