/*
 * Turns number-box input into whole numbers and rebuilds the nested settings records around one
 * change. As the records can't be altered in place, a column edit travels outward: new column map,
 * new table record, new table map, new options. Nothing is kept between calls, so a caller making
 * several edits must pass each result on to the next, or the earlier change is lost.
 */
#include "engine/plan/filloptionedits.h"

#include <algorithm>
#include <limits>

namespace vintrell::engine {

namespace {

// A whole number within 0 and `most`: the rows, seeds and shares of empty rows the settings hold.
qint32 wholeWithin(const core::Decimal &value, core::MidpointRounding mode,
                   qint32 most = std::numeric_limits<qint32>::max())
{
    const core::Decimal whole = core::Decimal::Round(value, 0, mode);
    // The clamp has to come before `ToInt32`, so that the conversion only meets numbers a qint32
    // can hold: 3000000000 becomes 2147483647, and -4 becomes 0.
    return std::clamp(whole, core::Decimal(0), core::Decimal(most)).ToInt32();
}

} // namespace

qint32 FillOptionEdits::Seed(const std::optional<core::Decimal> &typed)
{
    return typed ? wholeWithin(*typed, core::MidpointRounding::ToEven) : 1;
}

qint32 FillOptionEdits::Rows(const core::Decimal &typed)
{
    // Cutting towards zero means a part of a row never adds one: 9.9 gives 9, where `ToEven` would
    // give 10.
    return wholeWithin(typed, core::MidpointRounding::ToZero);
}

qint32 FillOptionEdits::NullPercent(const core::Decimal &typed)
{
    return wholeWithin(typed, core::MidpointRounding::ToEven, 100);
}

FillOptions FillOptionEdits::WithTable(const FillOptions &options, const QString &table, std::optional<qint32> rows,
                                       bool reset)
{
    NameMap<TableSettings> tables;
    // No rows drops the entry with its column choices; 0 rows keeps both, and the planner merely
    // skips the table.
    if (!rows) {
        tables = options.Tables().without(table);
    } else {
        const TableSettings *existing = options.Tables().find(table);
        // A fresh record has no column choices, and its default of 1000 rows is overwritten below.
        TableSettings settings = reset || !existing ? TableSettings() : *existing;
        const qint32 count = std::max<qint32>(*rows, 0);
        settings = settings.with([&](TableSettings::Fields &f) { f.Rows = count; });
        tables = options.Tables().with(table, settings);
    }
    return options.with([&](FillOptions::Fields &f) { f.Tables = tables; });
}

FillOptions FillOptionEdits::WithColumn(const FillOptions &options, const QString &table, const QString &column,
                                        const std::optional<ColumnSettings> &settings)
{
    const TableSettings *existing = options.Tables().find(table);
    // An entry made here would start with the default 1000 rows, so a column edit alone would have
    // the table filled.
    if (!existing)
        return options;
    const NameMap<ColumnSettings> columns
        = settings ? existing->Columns().with(column, *settings) : existing->Columns().without(column);
    const TableSettings changed = existing->with([&](TableSettings::Fields &f) { f.Columns = columns; });
    const NameMap<TableSettings> tables = options.Tables().with(table, changed);
    return options.with([&](FillOptions::Fields &f) { f.Tables = tables; });
}

FillOptions FillOptionEdits::WithSeed(const FillOptions &options, qint32 seed)
{
    return options.with([&](FillOptions::Fields &f) { f.Seed = seed; });
}

FillOptions FillOptionEdits::WithLocale(const FillOptions &options, const QString &locale)
{
    return options.with([&](FillOptions::Fields &f) { f.Locale = locale; });
}

FillOptions FillOptionEdits::WithEmptyFirst(const FillOptions &options, bool emptyFirst)
{
    return options.with([&](FillOptions::Fields &f) { f.EmptyFirst = emptyFirst; });
}

FillOptions FillOptionEdits::WithFireTriggers(const FillOptions &options, bool fireTriggers)
{
    return options.with([&](FillOptions::Fields &f) { f.FireTriggers = fireTriggers; });
}

FillOptions FillOptionEdits::WithCheckConstraints(const FillOptions &options, bool checkConstraints)
{
    return options.with([&](FillOptions::Fields &f) { f.CheckConstraints = checkConstraints; });
}

} // namespace vintrell::engine
