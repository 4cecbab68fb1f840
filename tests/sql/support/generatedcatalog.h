#pragma once

// A generated catalog for benchmarks: 5,000 tables of 12 columns in 10 schemas, each table
// pointing at the one before it, with primary keys, a second index, a check on every fifth
// table, descriptions, size figures and 500 views. The rows follow the column layout of a
// recorded fixture (tests/sql/data/catalog-onprem.json).

#include "tests/sql/support/catalogfixture.h"

#include <nlohmann/json.hpp>

namespace vintrell::sql::testing {

struct GeneratedCatalog
{
    static constexpr int Tables = 5000;
    static constexpr int ColumnsPerTable = 12;
    static constexpr int Schemas = 10;
    static constexpr int Views = 500;

    /// The catalog's replies, laid out like `layout`'s.
    static Fixture generate(const Fixture &layout);
    /// A fixture in the TDS test server's form, so that the server answers the same batches
    /// with the same rows.
    static nlohmann::ordered_json serverFixture(const Fixture &fixture);
};

} // namespace vintrell::sql::testing
