#pragma once

// Small databases made from a seed for the end-to-end fill checks, with the fill settings that
// go with them. Every seed mixes the same kinds of trouble in different names, sizes and
// shares: key chains four tables deep, a composite key pointing at a composite unique key, a
// required and a nullable self reference, a loop of keys that only a nullable key can break,
// one-per-parent keys, unique indexes of one and of several columns (one filtered on its own
// column, one on a soft-delete flag), identity columns (one counting down), "sequence" primary
// keys, readable check constraints, chosen and planned NULL shares, a parent that is not filled
// but holds rows, names with ".", "]", spaces and non-ASCII letters, varchar columns of code
// pages 1252 and 1251, and tables that start with rows.

#include "engine/plan/fillsettings.h"
#include "tests/engine/support/schemafixture.h"

#include <QtCore/QString>

#include <vector>

namespace vintrell::engine::testing {

/// A generated database and the settings of a fill of it.
struct GeneratedSchema
{
    quint64 seed = 0;
    SchemaDescription description;
    /// The tables to fill with their rows and chosen NULL shares; `Seed` follows the schema seed.
    FillOptions options;

    /// The table of the description with this full name ("schema.table"), or null.
    const TableDescription *table(const QString &fullName) const;
};

/// The database of `seed`. `rowScale` multiplies every table's requested rows (1 for CI).
GeneratedSchema GenerateSchema(quint64 seed, int rowScale = 1);

/// The seeds and row scale of a run: the fixed CI seeds, or those that VINTRELL_FILL_SEEDS
/// names ("1-40" or "3,7,11"), with VINTRELL_FILL_ROWS as the row scale.
struct SeedChoice
{
    std::vector<quint64> seeds;
    int rowScale = 1;
    /// The seeds came from VINTRELL_FILL_SEEDS rather than the CI list.
    bool byHand = false;
};
SeedChoice ChosenSeeds();

/// Writes the fixture of a generated schema beside the test's output
/// ("fill-seed-<seed>.json" in the current folder) so a failure can be replayed; the path.
QString WriteReplayFixture(const GeneratedSchema &schema);

} // namespace vintrell::engine::testing
