/*
 * Turns short struct literals into schema objects and a finished FillPlan into text, so a planner
 * test can state its input and expected output in a few lines. A test describes columns, keys,
 * indexes and checks with the small structs, passes them through makeTable and makeSchema, and
 * takes simple options from fillTables. On the way back dumpPlan walks the plan and uses ruleText
 * for the rule of a column. The functions are inline and keep no state between calls, so several
 * test sources can include the header.
 */
#pragma once

// Small schemas built in code for planner tests, and a full text dump of a plan (the records'
// own text forms show lists only as counts).

#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "sql/databaseschema.h"

#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace vintrell::engine::plantest {

/// The reference date of the planner tests.
inline const core::DateTime Ref(2026, 5, 1);

/// A text from UTF-8, for short test tables.
inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}

/// A column: "int" NOT NULL unless told otherwise.
struct Col
{
    QString name;
    QString type = QStringLiteral("int");
    bool nullable = false;
    bool identity = false;
    // Unset marks an ordinary column. A set but empty text is still a value and is passed on as
    // one.
    std::optional<QString> computed = std::nullopt;
    std::optional<QString> defaultValue = std::nullopt;
};

// A foreign key of the table being built, which is why it names the parent but not the child. Both
// column lists are copied in the given order and their lengths are not compared, so a composite
// key must list matching columns at the same positions.
struct Key
{
    QString name;
    QStringList columns;
    QString parentSchema;
    QString parentTable;
    QStringList parentColumns;
};

// An index that is unique unless told otherwise. Setting primaryKey does not touch unique; a
// primary key is unique here because of that default.
struct Index
{
    QString name;
    QStringList columns;
    bool unique = true;
    bool primaryKey = false;
    std::optional<QString> filter = std::nullopt;
};

struct Check
{
    QString name;
    QString definition;
    bool disabled = false;
};

// Converts each struct list into its schema record and keeps the given order. Leaving out rows is
// not the same as passing std::nullopt: the default 0 records a table known to be empty, while
// std::nullopt leaves Space unset.
inline sql::TableInfo makeTable(const QString &schema, const QString &name, const std::vector<Col> &columns,
                                const std::vector<Key> &keys = {}, std::optional<qint64> rows = 0,
                                const std::vector<Index> &indexes = {}, const std::vector<Check> &checks = {})
{
    std::vector<sql::ColumnInfo> cols;
    for (const Col &c : columns) {
        cols.emplace_back(sql::ColumnInfo::Fields{.Name = c.name,
                                                  .Type = c.type,
                                                  .Nullable = c.nullable,
                                                  .IsIdentity = c.identity,
                                                  .Computed = c.computed,
                                                  .Default = c.defaultValue});
    }
    std::vector<sql::ForeignKeyInfo> fks;
    for (const Key &k : keys) {
        fks.emplace_back(sql::ForeignKeyInfo::Fields{.Name = k.name,
                                                     .Columns = sql::SchemaList<QString>(std::vector<QString>(k.columns.begin(), k.columns.end())),
                                                     .ReferencedSchema = k.parentSchema,
                                                     .ReferencedTable = k.parentTable,
                                                     .ReferencedColumns = sql::SchemaList<QString>(
                                                         std::vector<QString>(k.parentColumns.begin(), k.parentColumns.end()))});
    }
    std::vector<sql::IndexInfo> idx;
    for (const Index &i : indexes) {
        // Just the name of an index column is given; its other fields keep the defaults of
        // IndexColumn::Fields.
        std::vector<sql::IndexColumn> ic;
        for (const QString &c : i.columns)
            ic.emplace_back(sql::IndexColumn::Fields{.Name = c});
        idx.emplace_back(sql::IndexInfo::Fields{.Name = i.name,
                                                .IsUnique = i.unique,
                                                .IsPrimaryKey = i.primaryKey,
                                                .Filter = i.filter,
                                                .Columns = sql::SchemaList<sql::IndexColumn>(std::move(ic))});
    }
    std::vector<sql::CheckConstraintInfo> cks;
    for (const Check &c : checks)
        cks.emplace_back(sql::CheckConstraintInfo::Fields{.Name = c.name, .Definition = c.definition, .IsDisabled = c.disabled});
    sql::TableInfo::Fields fields{.Schema = schema,
                                  .Name = name,
                                  .Columns = sql::SchemaList<sql::ColumnInfo>(std::move(cols)),
                                  .Indexes = sql::SchemaList<sql::IndexInfo>(std::move(idx)),
                                  .ForeignKeys = sql::SchemaList<sql::ForeignKeyInfo>(std::move(fks)),
                                  .CheckConstraints = sql::SchemaList<sql::CheckConstraintInfo>(std::move(cks))};
    // Tests whether a count was given, not whether it is above zero, so a count of 0 still sets
    // Space.
    if (rows)
        fields.Space = sql::TableSpace({.Rows = *rows});
    return sql::TableInfo(std::move(fields));
}

inline sql::DatabaseSchema makeSchema(std::vector<sql::TableInfo> tables)
{
    return sql::DatabaseSchema({.Tables = sql::SchemaList<sql::TableInfo>(std::move(tables))});
}

/// Options filling each named table with 1000 rows.
inline FillOptions fillTables(const QStringList &names)
{
    // The entries follow the order of the names, and a name given twice is passed on twice.
    std::vector<NameMap<TableSettings>::Entry> entries;
    for (const QString &name : names)
        entries.emplace_back(name, TableSettings());
    return FillOptions({.Tables = NameMap<TableSettings>(std::move(entries))});
}

// Shows an unset text as "-" and an empty one as nothing, so the two stay apart in a dump.
inline QString optionalText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("-");
}

/// Every field of a rule, lists written out.
inline QString ruleText(const ValueRule &rule)
{
    // Unset parts are left out and the rest are joined by one space in a fixed order. With a
    // minimum that prints as 1, a maximum that prints as 5, 10 percent nulls and uniqueness, the
    // text is "min=1 max=5 null=10 unique".
    QStringList parts;
    if (rule.Min())
        parts << QStringLiteral("min=") + rule.Min()->ToString();
    if (rule.Max())
        parts << QStringLiteral("max=") + rule.Max()->ToString();
    // Dates are written down to the second, so bounds that differ by less than that look the same.
    if (rule.From())
        parts << QStringLiteral("from=") + rule.From()->ToString(u"yyyy-MM-dd HH:mm:ss");
    if (rule.To())
        parts << QStringLiteral("to=") + rule.To()->ToString(u"yyyy-MM-dd HH:mm:ss");
    if (!rule.Values().empty())
        parts << QStringLiteral("values=") + QStringList(rule.Values().begin(), rule.Values().end()).join(u'|');
    if (rule.Pattern())
        parts << QStringLiteral("pattern=") + *rule.Pattern();
    // Written even for 0, so a rule without settings still gives a text and not an empty string.
    parts << QStringLiteral("null=%1").arg(rule.NullPercent());
    if (rule.Unique())
        parts << QStringLiteral("unique");
    if (rule.Query())
        parts << QStringLiteral("query=") + *rule.Query();
    // The column of the file follows "#", as in "file=/tmp/x.csv#-" when none is set. A file
    // column without a file does not appear.
    if (rule.File())
        parts << QStringLiteral("file=") + *rule.File() + u'#' + optionalText(rule.FileColumn());
    return parts.join(u' ');
}

/// The whole plan as lines of text: per table its columns, keys, uniques, orders and notes;
/// then the left-out tables and the problems.
inline QString dumpPlan(const FillPlan &plan)
{
    QStringList lines;
    for (const TableFill &table : plan.Tables()) {
        lines << QStringLiteral("table %1 rows=%2").arg(table.FullName()).arg(table.Rows());
        for (const ColumnFill &c : table.Columns()) {
            // Passing the texts in one arg call replaces the markers in a single pass, so a
            // pattern or reason that itself contains "%1" is printed as it is.
            lines << QStringLiteral("  column %1 %2 %3 %4 [%5] %6%7")
                         .arg(c.Name(), c.Type().Name(), enumName(c.Role()), c.Generator(), ruleText(c.Rule()), c.Why(),
                              c.Chosen() ? QStringLiteral(" (chosen)") : QString());
        }
        for (const KeyFill &k : table.Keys()) {
            // Each flag brings its own leading space and is empty when off, so a key without flags
            // ends at the closing bracket and one with two ends in, say, " self left-empty".
            lines << QStringLiteral("  key %1 (%2) -> %3 [%4.%5] (%6)%7%8%9")
                         .arg(k.Name(), QStringList(k.Columns().begin(), k.Columns().end()).join(u','), k.Parent(),
                              k.ParentSchema(), k.ParentName(),
                              QStringList(k.ParentColumns().begin(), k.ParentColumns().end()).join(u','),
                              k.IsSelf() ? QStringLiteral(" self") : QString(),
                              k.LeftEmpty() ? QStringLiteral(" left-empty") : QString(),
                              k.OnePerParent() ? QStringLiteral(" one-per-parent") : QString());
        }
        for (const UniqueFill &u : table.Uniques())
            lines << QStringLiteral("  unique %1 (%2)").arg(u.Name(), QStringList(u.Columns().begin(), u.Columns().end()).join(u','));
        for (const OrderFill &o : table.Orders())
            lines << QStringLiteral("  order %1 %2 %3 %4").arg(o.Name(), o.Lower(), o.Strict() ? QStringLiteral("<") : QStringLiteral("<="), o.Upper());
        for (const QString &note : table.Notes())
            lines << QStringLiteral("  note ") + note;
    }
    for (const LeftOutTable &left : plan.LeftOut())
        lines << QStringLiteral("left out %1: %2").arg(left.Table(), left.Why());
    for (const QString &problem : plan.Problems())
        lines << QStringLiteral("problem ") + problem;
    // The last line is ended too, so expected texts need a final newline; a plan with nothing in
    // it gives a single newline.
    return lines.join(u'\n') + u'\n';
}

} // namespace vintrell::engine::plantest
