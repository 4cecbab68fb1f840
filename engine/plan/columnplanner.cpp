/*
 * Decides how each column of a table gets its values, in two passes. PlanColumn first gives a
 * column a role, a generator and a rule from its schema alone, asking ColumnRules for the parsed
 * type and the choice made from names, both cached between columns. Choose then lays the user's
 * settings over that planned fill and has CheckRule test the merged rule. User mistakes are
 * collected as sentences in a shared list instead of being thrown, so one run can report several.
 */
#include "engine/plan/columnplanner.h"

#include "engine/plan/generatorkeys.h"
#include "engine/plan/generators.h"
#include "engine/plan/namerules.h"
#include "engine/plan/patternsyntax.h"
#include "engine/plentorexception.h"

namespace vintrell::engine::detail {

namespace {

namespace K = GeneratorKeys;

// A generator key of the catalogue's own (a literal that lives as long as the program) as a
// text that refers to it rather than copying it.
QString keyText(QStringView key)
{
    // The characters are shared, not copied, so a view of a temporary string passed here would
    // leave the result and its copies pointing at freed memory.
    return QString::fromRawData(reinterpret_cast<const QChar *>(key.utf16()), key.size());
}

// `chosen` stays false for what the planner decides by itself; Choose passes true once the user's
// settings shape the fill.
ColumnFill fill(const sql::ColumnInfo &column, const FillType &type, ColumnRole role, QString generator,
                ValueRule rule, QString why, bool chosen = false)
{
    return ColumnFill({.Column = column,
                       .Type = type,
                       .Role = role,
                       .Generator = std::move(generator),
                       .Rule = std::move(rule),
                       .Why = std::move(why),
                       .Chosen = chosen});
}

// Works on a changed copy, which matters because PlanColumn passes in a rule that lives in the
// ColumnRules cache and is shared between columns.
ValueRule withNullPercent(const ValueRule &rule, qint32 share)
{
    return rule.with([share](ValueRule::Fields &f) { f.NullPercent = share; });
}

// The column's values can not be made: it is left empty or to its default, or, when it has
// neither, its table is left out.
PlannedColumn canNotMake(const sql::ColumnInfo &column, const FillType &type, const QString &reason)
{
    // Nullable is tested before the default, so a column that has both is left empty and its
    // default is not used.
    if (column.Nullable()) {
        return {fill(column, type, ColumnRole::Empty, keyText(K::Empty), ValueRule({.NullPercent = 100}),
                     QStringLiteral("It ") + reason + QStringLiteral(", so it is left empty")),
                std::nullopt};
    }
    if (column.Default()) {
        return {fill(column, type, ColumnRole::Default, keyText(K::Default), ValueRule(),
                     QStringLiteral("It ") + reason + QStringLiteral(", so its default fills it")),
                std::nullopt};
    }
    // The result still holds a complete fill; what marks the column as blocking its table is the
    // text in the second member, which the two cases above leave unset.
    return {fill(column, type, ColumnRole::Default, keyText(K::Default), ValueRule(), QStringLiteral("It ") + reason),
            QStringLiteral("Column ") + column.Name() + u' ' + reason
                + QStringLiteral(", and has no default and can not be empty.")};
}

// Text made only of blanks counts as missing, so a query of three spaces is refused like no query
// at all.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// A type text is parsed on its first lookup and then served from the map. The reference points
// into that map, so it must not outlive this object.
const FillType &ColumnRules::Type(const QString &text)
{
    auto found = m_types.find(text);
    if (found == m_types.end())
        found = m_types.emplace(text, FillType::Parse(text)).first;
    return found->second;
}

std::size_t ColumnRules::KeyHash::operator()(const Key &key) const noexcept
{
    // The factor 31 keeps the two texts from cancelling out: a column named "date" of type "date"
    // would otherwise XOR two equal hashes to 0.
    return qHash(key.column) ^ (qHash(key.type) * 31u) ^ std::size_t(key.tableWords);
}

// The key has to cover whatever a choice may depend on, or the choice made for one table would be
// handed to another. The reference date is left out of it because it belongs to this object.
const GeneratorChoice &ColumnRules::Choose(const sql::TableInfo &table, const sql::ColumnInfo &column,
                                           const QString &typeText, const FillType &type)
{
    int tableWords = -1; // only text columns read the table's name
    // For the other families the words stay -1, so a CreatedAt column of the same date type in two
    // tables gives one key, and the second table reuses the first one's choice.
    if (type.Family() == FillFamily::Text || type.Family() == FillFamily::Xml || type.Family() == FillFamily::Variant) {
        // The words of the last table are kept in a single slot and recognised by the table's
        // address, so a table must stay in place and unchanged while its columns are being
        // planned.
        if (m_table != &table) {
            m_table = &table;
            m_tableWords = NameRules::TableWords(table);
        }
        tableWords = m_tableWords;
    }
    Key key{column.Name(), typeText, tableWords};
    auto found = m_choices.find(key);
    if (found == m_choices.end())
        found = m_choices.emplace(std::move(key), NameRules::Choose(table, column, type, m_reference)).first;
    return found->second;
}

PlannedColumn PlanColumn(const sql::TableInfo &table, const sql::ColumnInfo &column, bool inForeignKey,
                         core::DateTime referenceDate)
{
    // This cache lasts for one column only; to plan many, pass one ColumnRules to the other
    // overload so that types and choices are reused.
    ColumnRules rules(referenceDate);
    return PlanColumn(table, column, inForeignKey, rules);
}

// The first test that matches decides, so the order is itself a rule: an identity column that is
// also part of a foreign key is numbered and does not take its parent's values.
PlannedColumn PlanColumn(const sql::TableInfo &table, const sql::ColumnInfo &column, bool inForeignKey,
                         ColumnRules &rules)
{
    // The base type, when there is one, settles the family and the cache key, while the message
    // about an unsupported type shows the declared type.
    const QString typeText = column.BaseType().value_or(column.Type());
    const FillType &type = rules.Type(typeText);
    // Nullable columns start with 10 percent empty rows and the others with 0; Choose may replace
    // this with the user's share.
    const qint32 share = column.Nullable() ? 10 : 0;
    if (column.Computed())
        return {fill(column, type, ColumnRole::Server, keyText(K::Server), ValueRule(), QStringLiteral("Computed by SQL Server")), {}};
    if (column.GeneratedAlways()) {
        return {fill(column, type, ColumnRole::Server, keyText(K::Server), ValueRule(),
                     QStringLiteral("Set by SQL Server on every write")),
                {}};
    }
    if (type.Family() == FillFamily::RowVersion) {
        return {fill(column, type, ColumnRole::Server, keyText(K::Server), ValueRule(),
                     QStringLiteral("A rowversion, set by SQL Server")),
                {}};
    }
    if (column.IsIdentity()) {
        return {fill(column, type, ColumnRole::Identity, keyText(K::Identity), ValueRule({.Unique = true}),
                     QStringLiteral("Identity, numbered on from the table's last value")),
                {}};
    }
    // A key column of an unsupported type falls through to the refusal below.
    if (inForeignKey && type.Family() != FillFamily::Unsupported) {
        return {fill(column, type, ColumnRole::ForeignKey, keyText(K::ForeignKey), ValueRule({.NullPercent = share}),
                     QStringLiteral("From the table its foreign key points to")),
                {}};
    }
    if (column.Encryption())
        return canNotMake(column, type, QStringLiteral("is Always Encrypted"));
    if (type.Family() == FillFamily::Unsupported)
        return canNotMake(column, type, QStringLiteral("is ") + column.Type() + QStringLiteral(", which Plentor can not make"));
    const GeneratorChoice &choice = rules.Choose(table, column, typeText, type);
    // The share is applied after the lookup because the cache key does not hold nullability: a
    // NULL and a NOT NULL column with the same name and type can share one choice.
    return {fill(column, type, ColumnRole::Value, choice.Generator(), share == 0 ? choice.Rule() : withNullPercent(choice.Rule(), share),
                 choice.Why()),
            {}};
}

// `q` opens each message as the column's name. A problem does not always bring back the planned
// fill, since steps 5 and 6 return the chosen one regardless, so callers must judge success by
// `problems`.
ColumnFill Choose(const QString &q, const ColumnFill &planned, const ColumnSettings &settings,
                  std::vector<QString> &problems)
{
    // The list may already hold other columns' problems. If it had 2 and a bad share adds a third,
    // step 7 sees 3 > 2 and keeps the planned fill.
    const std::size_t before = problems.size();
    const sql::ColumnInfo &column = planned.Column();

    // 1. Columns numbered by the fill or set by SQL Server take no choice.
    if (planned.Role() == ColumnRole::Identity || planned.Role() == ColumnRole::Server) {
        if (settings.Generator()) {
            problems.push_back(q + QStringLiteral(" is ")
                               + (planned.Role() == ColumnRole::Identity
                                      ? QStringLiteral("an identity column, numbered by Plentor")
                                      : QStringLiteral("set by SQL Server"))
                               + QStringLiteral(", so its values can not be chosen."));
        }
        return planned;
    }

    // 2. The share of empty rows.
    ValueRule rule = planned.Rule();
    // A refused share leaves the planned one in place and the later steps still run. A share of 0
    // is accepted on a NOT NULL column, while 25 is not.
    if (const auto &share = settings.NullPercent()) {
        if (*share < 0 || *share > 100)
            problems.push_back(q + QStringLiteral(": the share of empty rows must be from 0 to 100."));
        else if (*share > 0 && !column.Nullable())
            problems.push_back(q + QStringLiteral(" can not be empty."));
        else
            rule = withNullPercent(rule, *share);
    }

    // 3. Key columns take their parent's values.
    if (planned.Role() == ColumnRole::ForeignKey) {
        if (settings.Generator())
            problems.push_back(q + QStringLiteral(" takes its values from the table its foreign key points to."));
        // Only the share can differ here; limits such as Min or Values are not merged for a key
        // column.
        return planned.with([&](ColumnFill::Fields &f) { f.Rule = rule; });
    }

    // 4. A generator the catalogue does not know.
    const GeneratorInfo *named = nullptr;
    if (const auto &generator = settings.Generator()) {
        named = Generators::ByKey(*generator);
        if (!named) {
            problems.push_back(q + QStringLiteral(": there is no generator called ") + *generator + u'.');
            return planned;
        }
    }

    // 5. Left to the column's default.
    if (named && named->Key() == K::Default) {
        // A nullable column without a default passes, because SQL Server stores NULL in such a
        // column when an insert leaves it out.
        if (!column.Default() && !column.Nullable()) {
            problems.push_back(q + QStringLiteral(" has no default and can not be empty, so it can not be left to a default."));
        }
        return fill(column, planned.Type(), ColumnRole::Default, keyText(K::Default), rule,
                    QStringLiteral("Left to its default, as you chose"), true);
    }

    // 6. Always empty.
    if (named && named->Key() == K::Empty) {
        if (!column.Nullable())
            problems.push_back(q + QStringLiteral(" can not be empty."));
        // The 100 overrides any share taken in step 2.
        return fill(column, planned.Type(), ColumnRole::Empty, keyText(K::Empty), withNullPercent(rule, 100),
                    QStringLiteral("Left empty, as you chose"), true);
    }

    // 7. A value generator, named or planned, with the user's limits.
    if (named || planned.Role() == ColumnRole::Value) {
        const QString generator = named ? named->Key() : planned.Generator();
        // Fit is tested before the limits are merged, because CheckRule never sees the column's
        // type.
        if (!Generators::Fits(generator, planned.Type())) {
            const GeneratorInfo *entry = Generators::ByKey(generator);
            problems.push_back(q + QStringLiteral(": ") + (entry ? entry->Label() : generator)
                               + QStringLiteral(" can not go in a ") + planned.Type().Name() + QStringLiteral(" column."));
            return planned;
        }
        // Settings the user left out keep the planned value, and an empty Values list counts as
        // left out. Checking comes after the merge, so a user's Min of 500 against a planned Max
        // of 100 is reported.
        const ValueRule merged = rule.with([&](ValueRule::Fields &f) {
            if (settings.Min())
                f.Min = settings.Min();
            if (settings.Max())
                f.Max = settings.Max();
            if (settings.From())
                f.From = settings.From();
            if (settings.To())
                f.To = settings.To();
            if (!settings.Values().empty())
                f.Values = settings.Values();
            if (settings.Pattern())
                f.Pattern = settings.Pattern();
            if (settings.Query())
                f.Query = settings.Query();
            if (settings.File())
                f.File = settings.File();
            if (settings.FileColumn())
                f.FileColumn = settings.FileColumn();
        });
        CheckRule(q, generator, merged, problems);
        if (problems.size() > before)
            return planned;
        const QString why = named ? named->Label() + QStringLiteral(", as you chose")
                                  : planned.Why() + QStringLiteral(", with your limits");
        return fill(column, planned.Type(), ColumnRole::Value, generator, merged, why, true);
    }

    // 8. Left to a default or empty by the planner, and no generator named.
    return planned.with([&](ColumnFill::Fields &f) { f.Rule = rule; });
}

// The tests are independent, so one rule can add several problems. A range is compared only when
// both ends are set, and equal ends pass: Min 5 with Max 5 allows one value.
void CheckRule(const QString &q, const QString &generator, const ValueRule &rule, std::vector<QString> &problems)
{
    if (rule.Min() && rule.Max() && *rule.Min() > *rule.Max())
        problems.push_back(q + QStringLiteral(": the smallest value is more than the largest."));
    if (rule.From() && rule.To() && *rule.To() < *rule.From())
        problems.push_back(q + QStringLiteral(": the earliest date is after the latest."));
    if (generator == K::List && rule.Values().empty())
        problems.push_back(q + QStringLiteral(": a list needs at least one value."));
    if (generator == K::Sql && isBlank(rule.Query()))
        problems.push_back(q + QStringLiteral(": a SQL query is needed."));
    if (generator == K::Csv && isBlank(rule.File()))
        problems.push_back(q + QStringLiteral(": a CSV file is needed."));
    if (generator == K::Pattern) {
        try {
            // Called only for the exception it throws on a bad pattern; the parsed result is
            // dropped. A missing pattern is read as an empty one.
            PatternSyntax::Read(rule.Pattern().value_or(QString()));
        } catch (const PlentorException &error) {
            problems.push_back(q + QStringLiteral(": ") + error.message());
        }
    }
}

} // namespace vintrell::engine::detail
