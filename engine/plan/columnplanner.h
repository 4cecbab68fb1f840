#pragma once

// The planner's decisions for one column: its planned role, generator, rule and reason, and the
// user's choices applied and checked on top of them.

#include "core/datetime.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/plan/generators.h"

#include <QtCore/QString>

#include <optional>
#include <unordered_map>
#include <vector>

namespace vintrell::engine::detail {

/// A planned column, and the reason its table must be left out when its values can not be made
/// and nothing else can fill it.
struct PlannedColumn
{
    ColumnFill Fill;
    std::optional<QString> LeaveOut;
};

/// The column types and name-rule choices of one planning run, each worked out once: a type
/// depends only on its text, and a choice only on the column's name and type text, the
/// reference date and, for text, `NameRules::TableWords` of the table; tables share their column
/// names and types. One run's own, never shared between threads.
class ColumnRules
{
public:
    explicit ColumnRules(core::DateTime referenceDate) : m_reference(referenceDate) { }

    core::DateTime ReferenceDate() const { return m_reference; }
    /// `FillType::Parse(text)`.
    const FillType &Type(const QString &text);
    /// `NameRules::Choose(table, column, type, ReferenceDate())`, `type` being `Type(typeText)`.
    const GeneratorChoice &Choose(const sql::TableInfo &table, const sql::ColumnInfo &column, const QString &typeText,
                                  const FillType &type);

private:
    struct Key
    {
        QString column;
        QString type;
        int tableWords;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key &key) const noexcept;
    };

    core::DateTime m_reference;
    std::unordered_map<QString, FillType> m_types;
    std::unordered_map<Key, GeneratorChoice, KeyHash> m_choices;
    // The table word list of the table asked about last: a table's columns come one after another.
    const sql::TableInfo *m_table = nullptr;
    int m_tableWords = 0;
};

/// The column as the planner fills it when the user chose nothing.
PlannedColumn PlanColumn(const sql::TableInfo &table, const sql::ColumnInfo &column, bool inForeignKey,
                         core::DateTime referenceDate);
/// The same, with the types and choices of `rules`.
PlannedColumn PlanColumn(const sql::TableInfo &table, const sql::ColumnInfo &column, bool inForeignKey,
                         ColumnRules &rules);

/// The planned column with the user's `settings` applied; every objection goes to `problems`.
/// `q` names the column in messages ("schema.table.column").
ColumnFill Choose(const QString &q, const ColumnFill &planned, const ColumnSettings &settings,
                  std::vector<QString> &problems);

/// Adds a problem for each bound pair out of order and each source the generator lacks.
void CheckRule(const QString &q, const QString &generator, const ValueRule &rule, std::vector<QString> &problems);

} // namespace vintrell::engine::detail
