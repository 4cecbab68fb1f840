/*
 * Works out where a table's numbering goes on before rows are made. `AddTable` finds the next
 * identity and "sequence" values with checked arithmetic, marks those with none left, and files
 * each entry under the table's name or the table's name with a column or set name. `Whole`
 * supplies seed and increment from schema text when no facts were read. `ParentPool::Add` and
 * `PoolName` store and name the key rows of parents.
 */
#include "engine/values/fillstate.h"

#include "engine/plan/generatorkeys.h"

#include <limits>

namespace vintrell::engine {

namespace {

QString entryName(const QString &table, const QString &name)
{
    return table + QLatin1Char('|') + name;
}

} // namespace

void ParentPool::Add(std::span<const FillValue> row)
{
    // The loop follows the width, not the row, so the array stays a multiple of `m_width`, on
    // which `Count` and `Row` rely. At width 3 the row (7, 8) is stored as 7, 8, NULL.
    for (int i = 0; i < m_width; ++i)
        m_values.push_back(size_t(i) < row.size() ? row[size_t(i)] : FillValue());
}

QString FillState::PoolName(const QString &parent, const TextList &columns)
{
    QString name = parent + QLatin1Char('|');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column order is part of the name: "Id,LineNo" and "LineNo,Id" are two pools.
        if (i > 0)
            name += QLatin1Char(',');
        name += columns[i];
    }
    return name;
}

void FillState::AddTable(const TableFill &table, const KeyMap<std::optional<qint64>> &maxima,
                         const std::optional<IdentityFacts> &facts)
{
    if (const ColumnFill *identity = IdentityColumn(table)) {
        const qint64 seed = facts ? facts->Seed : Whole(identity->Column().IdentitySeed(), 1);
        const qint64 increment = facts ? facts->Increment : Whole(identity->Column().IdentityIncrement(), 1);
        // A candidate beyond the 64-bit range means the identity has no value left; checked
        // arithmetic, since a signed overflow is undefined.
        std::optional<qint64> next;
        bool beyond = false;
        // The candidate farther along the increment's direction wins: last 10 and max 15 with
        // increment 5 give 15 and 20, so the next value is 20.
        for (const std::optional<qint64> &base : {facts ? facts->Last : std::nullopt, facts ? facts->Max : std::nullopt}) {
            if (!base)
                continue;
            qint64 candidate = 0;
            if (__builtin_add_overflow(*base, increment, &candidate)) {
                beyond = true;
                continue;
            }
            if (!next || (increment > 0 ? candidate > *next : candidate < *next))
                next = candidate;
        }
        // An overflowing candidate lies beyond every other one in the increment's direction (an
        // increment of 0 cannot overflow), so it would have been chosen.
        NextIdentity[table.FullName()] = next.value_or(seed);
        if (beyond) {
            NextIdentity[table.FullName()] = increment > 0 ? std::numeric_limits<qint64>::max()
                                                           : std::numeric_limits<qint64>::min();
            Exhausted.insert(table.FullName());
        }
        IdentityStep[table.FullName()] = increment == 0 ? 1 : increment;
    }
    for (const ColumnFill &column : table.Columns()) {
        if (column.Generator() != GeneratorKeys::Sequence)
            continue;
        const auto found = maxima.find(column.Name());
        // A missing or NULL maximum counts as 0, so numbering then starts at 1.
        const qint64 max = found != maxima.end() && found->second ? *found->second : 0;
        const QString entry = entryName(table.FullName(), column.Name());
        qint64 next = 0;
        if (__builtin_add_overflow(max, qint64(1), &next)) {
            next = std::numeric_limits<qint64>::max();
            Exhausted.insert(entry);
        }
        NextSequence[entry] = next;
    }
    // The assignment replaces a set already held under the name, so keys gathered for this table
    // before the call are lost.
    for (const UniqueFill &unique : table.Uniques())
        UniqueKeys[entryName(table.FullName(), unique.Name())] = QSet<QString>();
}

qint64 FillState::Whole(const std::optional<QString> &text, qint64 fallback)
{
    if (!text)
        return fallback;
    const QStringView trimmed = QStringView(*text).trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // Digits with one optional sign and nothing else (no base prefix, grouping or point).
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (!(c >= u'0' && c <= u'9') && !(i == 0 && (c == u'+' || c == u'-')))
            return fallback;
    }
    bool ok = false;
    // A lone sign passes the loop above but fails here, as does a number beyond 64 bits; both give
    // the fallback.
    const qlonglong value = trimmed.toLongLong(&ok);
    return ok ? value : fallback;
}

const ColumnFill *FillState::IdentityColumn(const TableFill &table)
{
    for (const ColumnFill &column : table.Columns())
        if (column.Role() == ColumnRole::Identity)
            return &column;
    return nullptr;
}

} // namespace vintrell::engine
