/*
 * Turns short literals into plan records so a test can write a whole fill plan in a few lines: the
 * results of column go into table, and those of table into planOf. Names and types are read as
 * Latin-1. The builders do not call the planner, so a test has to pass roles, rules and keys that
 * agree with each other.
 */
#pragma once

// Small builders of plan records for the fill-state and fill tests.

#include "engine/plan/fillplan.h"

#include <QtCore/QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace vintrell::engine::testing {

inline ColumnFill column(const char *name, const char *type, ColumnRole role = ColumnRole::Value,
                         QStringView generator = {}, ValueRule rule = {}, std::optional<QString> seed = {},
                         std::optional<QString> increment = {})
{
    // The type text is used twice, as the schema column's type name and parsed into the FillType,
    // so the two can not drift apart.
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QString::fromLatin1(type),
                                                  .IdentitySeed = std::move(seed), .IdentityIncrement = std::move(increment)}),
                       .Type = FillType::Parse(QString::fromLatin1(type)),
                       .Role = role,
                       .Generator = generator.toString(),
                       .Rule = std::move(rule)});
}

// uniques come before keys here, though the record lists Keys first.
inline TableFill table(const char *schema, const char *name, std::vector<ColumnFill> columns,
                       std::vector<UniqueFill> uniques = {}, std::vector<KeyFill> keys = {})
{
    return TableFill({.Table = sql::TableInfo({.Schema = QString::fromLatin1(schema), .Name = QString::fromLatin1(name)}),
                      .Columns = core::RecordList<ColumnFill>(std::move(columns)),
                      .Keys = core::RecordList<KeyFill>(std::move(keys)),
                      .Uniques = core::RecordList<UniqueFill>(std::move(uniques))});
}

inline TextList texts(std::initializer_list<const char *> items)
{
    std::vector<QString> out;
    for (const char *item : items)
        out.push_back(QString::fromLatin1(item));
    return TextList(std::move(out));
}

inline FillPlan planOf(std::vector<TableFill> tables)
{
    return FillPlan({.Tables = core::RecordList<TableFill>(std::move(tables))});
}

} // namespace vintrell::engine::testing
