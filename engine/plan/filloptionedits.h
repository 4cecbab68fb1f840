#pragma once

// The edits the fill editor makes to the user's fill settings, one function per edit. Each
// takes the settings as they are and gives new ones: the settings are immutable records, and
// every edit of the editor saves and plans the settings these functions give. The whole numbers
// the editor's number boxes hold are made here too, so that a box shows what the settings get.

#include "core/decimal.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::engine {

class FillOptionEdits
{
public:
    /// The seed a seed box holds: nothing gives 1; a number is rounded half to even and held
    /// within 0 and 2147483647.
    static qint32 Seed(const std::optional<core::Decimal> &typed);
    /// The rows a rows box holds: the whole part, held within 0 and 2147483647.
    static qint32 Rows(const core::Decimal &typed);
    /// The share of empty rows a column's box holds: rounded half to even and held within 0
    /// and 100.
    static qint32 NullPercent(const core::Decimal &typed);

    /// `options` with `table` filled with `rows` (its kept settings unless `reset`), or without
    /// the table when there are no rows; negative rows become 0.
    static FillOptions WithTable(const FillOptions &options, const QString &table, std::optional<qint32> rows,
                                 bool reset);
    /// `options` with one column's settings stored (or removed when none); unchanged when the
    /// table has no settings.
    static FillOptions WithColumn(const FillOptions &options, const QString &table, const QString &column,
                                  const std::optional<ColumnSettings> &settings);
    static FillOptions WithSeed(const FillOptions &options, qint32 seed);
    static FillOptions WithLocale(const FillOptions &options, const QString &locale);
    static FillOptions WithEmptyFirst(const FillOptions &options, bool emptyFirst);
    static FillOptions WithFireTriggers(const FillOptions &options, bool fireTriggers);
    static FillOptions WithCheckConstraints(const FillOptions &options, bool checkConstraints);
};

} // namespace vintrell::engine
