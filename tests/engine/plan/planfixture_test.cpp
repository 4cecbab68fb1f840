#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"

#include "sql/schemareader.h"
#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/syncwait.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

using namespace vintrell;
using namespace vintrell::engine;

namespace {

// Plans every table of the on-premises catalog fixture at 1000 rows and compares the whole plan
// with the golden dump in data/. Set VINTRELL_WRITE_GOLDEN=1 to rewrite it after an intended
// change, and read the difference before committing it.
TEST(PlanFixtureTest, OnPremisesCatalogPlansAsRecorded)
{
    sql::testing::FixtureConnection connection(sql::testing::Fixture::load(QStringLiteral(SQL_DATA_DIR "/catalog-onprem.json")));
    const sql::DatabaseSchema schema = sql::testing::syncWait(sql::SchemaReader::ReadAsync(&connection, {}));
    QStringList names;
    for (const sql::TableInfo &table : schema.Tables())
        names << table.FullName();
    const FillPlan plan = FillPlanner::Plan(schema, plantest::fillTables(names), core::DateTime(2026, 5, 1), &engine::HoldsLanguage);
    const QString dump = plantest::dumpPlan(plan);

    QFile golden(QStringLiteral(DATA_DIR "/plan-onprem.txt"));
    if (qEnvironmentVariableIsSet("VINTRELL_WRITE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(dump.toUtf8());
        golden.close();
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump, QString::fromUtf8(golden.readAll()));
}

} // namespace
