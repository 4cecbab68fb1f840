// Plans three shapes of 5,000 tables at 1,000 rows each and prints the median time per plan
// beside a reference from the same run: reading and assembling the generated catalog through
// the fixture reader.
//   - the generated catalog (each table points at the one before it);
//   - a chain of NOT NULL keys, each table pointing at the next, all empty, the last pointing
//     at an empty table that is not filled, so key planning leaves out one table per pass;
//   - 2,500 pairs of tables pointing at each other through nullable keys (2,500 loops to break).
//
// Usage: engine_plan_bench [repetitions]

#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"
#include "sql/schemareader.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/generatedcatalog.h"
#include "tests/sql/support/syncwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vintrell;
using namespace vintrell::engine;

namespace {

// Builds schemas in memory, or reads one through a fixture connection, and hands each to the
// planner with a row count for its leading tables. One helper makes a table with at most one
// foreign key, two others link such tables into a chain or into pairs, and another turns the first
// tables of a schema into fill options. Timings go through a single function that repeats a piece
// of work and returns the median in milliseconds. The catalog read has to come first, because its
// result is also the first schema planned.
constexpr int Tables = 5000;

// An empty `parent` gives a table without a foreign key, and `keyName` is then unused. `nullable`
// affects only ParentId, which is there either way.
sql::TableInfo table(const QString &name, const QString &keyName, const QString &parent, bool nullable)
{
    std::vector<sql::ColumnInfo> columns{
        sql::ColumnInfo({.Name = QStringLiteral("Id"), .Type = QStringLiteral("int")}),
        sql::ColumnInfo({.Name = QStringLiteral("Name"), .Type = QStringLiteral("nvarchar(100)"), .Nullable = true}),
        sql::ColumnInfo({.Name = QStringLiteral("ParentId"), .Type = QStringLiteral("int"), .Nullable = nullable})};
    std::vector<sql::ForeignKeyInfo> keys;
    if (!parent.isEmpty()) {
        keys.emplace_back(sql::ForeignKeyInfo::Fields{.Name = keyName,
                                                      .Columns = sql::SchemaList<QString>({QStringLiteral("ParentId")}),
                                                      .ReferencedSchema = QStringLiteral("dbo"),
                                                      .ReferencedTable = parent,
                                                      .ReferencedColumns = sql::SchemaList<QString>({QStringLiteral("Id")})});
    }
    // Zero rows marks the table as empty in the schema, so a key pointing at it finds no existing
    // rows.
    return sql::TableInfo({.Schema = QStringLiteral("dbo"),
                           .Name = name,
                           .Columns = sql::SchemaList<sql::ColumnInfo>(std::move(columns)),
                           .ForeignKeys = sql::SchemaList<sql::ForeignKeyInfo>(std::move(keys)),
                           .Space = sql::TableSpace({.Rows = 0})});
}

QString tableName(int i)
{
    // Padding to five digits keeps names equally long, so name order matches number order: 42
    // gives T00042.
    return QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0'));
}

// T00000 points at T00001 and so on up to T04999, which points at Empty; the schema holds 5,001
// tables.
sql::DatabaseSchema chain()
{
    std::vector<sql::TableInfo> tables;
    for (int i = 0; i < Tables; ++i) {
        const QString parent = i + 1 < Tables ? tableName(i + 1) : QStringLiteral("Empty");
        tables.push_back(table(tableName(i), QStringLiteral("FK_%1").arg(i), parent, false));
    }
    // Empty has to stay last: fillAll() takes tables from the front, so a count of 5,000 stops
    // just before it.
    tables.push_back(table(QStringLiteral("Empty"), QString(), QString(), false));
    return sql::DatabaseSchema({.Tables = sql::SchemaList<sql::TableInfo>(std::move(tables))});
}

sql::DatabaseSchema pairs()
{
    std::vector<sql::TableInfo> tables;
    // Each step adds two tables, T00000 with T00001, then T00002 with T00003, so `Tables` must be
    // even for the schema to hold exactly that many.
    for (int i = 0; i < Tables; i += 2) {
        tables.push_back(table(tableName(i), QStringLiteral("FK_%1").arg(i), tableName(i + 1), true));
        tables.push_back(table(tableName(i + 1), QStringLiteral("FK_%1").arg(i + 1), tableName(i), true));
    }
    return sql::DatabaseSchema({.Tables = sql::SchemaList<sql::TableInfo>(std::move(tables))});
}

// Asks for 1,000 rows in each of the first `count` tables in schema order; `count` must not exceed
// the number of tables.
FillOptions fillAll(const sql::DatabaseSchema &schema, int count)
{
    std::vector<NameMap<TableSettings>::Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(schema.Tables()[i].FullName(), TableSettings({.Rows = 1000}));
    return FillOptions({.Tables = NameMap<TableSettings>(std::move(entries))});
}

// Takes a copy because it sorts. The list must not be empty; with an even count the upper middle
// value is returned, so four times give the third smallest.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double timeOf(int repetitions, const std::function<void()> &work)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < repetitions; ++i) {
        timer.restart();
        work();
        // Nanoseconds divided by 1e6 are milliseconds.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0 in atoi and is raised to 1, so median() has at least one
    // time to pick from.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    // A fixed date gives every run the same planning input, whatever day it is run.
    const core::DateTime reference(2026, 5, 1);

    const sql::testing::Fixture fixture = sql::testing::GeneratedCatalog::generate(
        sql::testing::Fixture::load(QStringLiteral(BENCH_DATA_DIR "/catalog-onprem.json")));
    sql::DatabaseSchema catalog;
    // Each repetition opens its own connection on the shared fixture, and that setup counts in the
    // time. `catalog` keeps the last result for the planning below.
    const double read = timeOf(repetitions, [&] {
        sql::testing::FixtureConnection connection(fixture);
        catalog = sql::testing::syncWait(sql::SchemaReader::ReadAsync(&connection, {}));
    });
    std::printf("reference: read and assemble the generated catalog (%zu tables): median %.1f ms\n",
                catalog.Tables().size(), read);

    struct Shape
    {
        const char *name;
        sql::DatabaseSchema schema;
        // How many tables from the front of the schema are to be filled; for the chain this is one
        // fewer than it holds.
        int filled;
    };
    const sql::DatabaseSchema chained = chain();
    const sql::DatabaseSchema paired = pairs();
    for (const Shape &shape : {Shape{"generated catalog", catalog, int(catalog.Tables().size())},
                               Shape{"chain of NOT NULL keys to an empty table", chained, Tables},
                               Shape{"2,500 loops through nullable keys", paired, Tables}}) {
        // Built outside the timed work, so the figure covers planning and storing the plan, not
        // preparing the options.
        const FillOptions options = fillAll(shape.schema, shape.filled);
        FillPlan plan;
        const double planned = timeOf(repetitions, [&] { plan = FillPlanner::Plan(shape.schema, options, reference, &engine::HoldsLanguage); });
        std::printf("plan %s: %zu filled, %zu left out, median %.1f ms\n", shape.name, plan.Tables().size(),
                    plan.LeftOut().size(), planned);
    }
    return 0;
}
