#include "engine/plan/fillplanner.h"

#include "core/textutil.h"
#include "engine/plan/checkrules.h"
#include "engine/plan/generators.h"
#include "engine/plan/keyplanner.h"
#include "engine/values/patterntext.h"
#include "fakedata/randomizer.h"
#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::plantest;

namespace {

// ---- The key steps written pass by pass, as the planner's rules read -------------------------

void plainPlanKeys(detail::PlanningRun &run)
{
    bool removed = true;
    while (removed) {
        removed = false;
        for (int i = 0; i < int(run.Drafts.size()); ++i) {
            if (!run.Alive[i])
                continue;
            if (std::optional<QString> reason = detail::PlanTableKeys(run, i)) {
                run.LeaveOut(i, *reason);
                removed = true;
            }
        }
    }
}

std::vector<int> plainOrder(detail::PlanningRun &run)
{
    std::vector<bool> waiting(run.Drafts.size(), false);
    for (std::size_t i = 0; i < run.Drafts.size(); ++i)
        waiting[i] = run.Alive[i];
    std::vector<int> result;
    while (std::find(waiting.begin(), waiting.end(), true) != waiting.end()) {
        std::vector<int> ready;
        for (int i = 0; i < int(waiting.size()); ++i) {
            if (!waiting[i])
                continue;
            bool all = true;
            for (const KeyFill &key : run.Drafts[i].Keys)
                all = all && !detail::WaitsFor(run, key, waiting);
            if (all)
                ready.push_back(i);
        }
        if (!ready.empty()) {
            for (int i : ready) {
                result.push_back(i);
                waiting[i] = false;
            }
            continue;
        }
        bool broke = false;
        for (int i = 0; i < int(waiting.size()) && !broke; ++i)
            broke = waiting[i] && detail::BreakLoopAt(run, i, waiting);
        if (!broke) {
            std::vector<int> stuck;
            for (int i = 0; i < int(waiting.size()); ++i) {
                if (waiting[i])
                    stuck.push_back(i);
            }
            detail::LeaveOutLoop(run, stuck);
            break;
        }
    }
    return result;
}

const FillPlanner::KeySteps PlainSteps{&plainPlanKeys, &plainOrder};

// ---- Generated schemas and options ------------------------------------------------------------

struct Generated
{
    sql::DatabaseSchema schema;
    FillOptions options;
    FillOptions reordered; // the same entries put into the maps in another order
};

struct ValueColumn
{
    const char *name;
    const char *type;
};

const ValueColumn ValueColumns[] = {{"Email", "nvarchar(100)"}, {"Qty", "int"},    {"Price", "decimal(10,2)"},
                                    {"Made", "date"},           {"Flag", "bit"},   {"Code", "char(3)"},
                                    {"Notes", "nvarchar(max)"}, {"Shape", "geography"}};

Generated generate(int seed)
{
    fakedata::Randomizer random(seed);
    const auto chance = [&](int percent) { return random.Number(0, 99) < percent; };
    const int count = random.Number(1, 40);
    const auto nameOf = [](int i) { return std::pair{i % 3 == 0 ? QStringLiteral("Sales") : QStringLiteral("dbo"), QStringLiteral("T%1").arg(i)}; };

    std::vector<sql::TableInfo> tables;
    std::vector<std::vector<QString>> choosable(count);
    for (int i = 0; i < count; ++i) {
        std::vector<Col> columns{{QStringLiteral("Id"), QStringLiteral("int"), false, chance(30)}};
        const int values = random.Number(1, 3);
        for (int v = 0; v < values; ++v) {
            const ValueColumn &c = ValueColumns[random.Number(0, 7)];
            const QString name = QString::fromLatin1(c.name) + QString::number(v);
            columns.push_back({name, QString::fromLatin1(c.type), chance(50)});
            if (QByteArray(c.type) != "geography")
                choosable[i].push_back(name);
        }
        std::vector<Key> keys;
        const int keyCount = random.Number(0, 3);
        for (int k = 0; k < keyCount; ++k) {
            const QString column = QStringLiteral("Ref%1").arg(k);
            columns.push_back({column, QStringLiteral("int"), chance(50)});
            const int pick = random.Number(0, 99);
            auto [schema, name] = pick < 10 ? nameOf(i) : pick < 15 ? std::pair{QStringLiteral("dbo"), QStringLiteral("Gone")}
                                                                   : nameOf(random.Number(0, count - 1));
            keys.push_back({QStringLiteral("FK_%1_%2").arg(i).arg(k), {column}, schema, name, {QStringLiteral("Id")}});
        }
        // Unique indexes, some filtered, some over identity or computed columns.
        std::vector<Index> indexes;
        const auto anyColumn = [&] { return columns[random.Number(0, int(columns.size()) - 1)].name; };
        if (chance(30))
            indexes.push_back({QStringLiteral("PK_%1").arg(i), {QStringLiteral("Id")}, true, true});
        if (chance(40)) {
            indexes.push_back({QStringLiteral("UX_%1").arg(i), {anyColumn()}, true, false,
                               chance(30) ? std::optional<QString>(QStringLiteral("([X] IS NOT NULL)")) : std::nullopt});
        }
        if (chance(20))
            indexes.push_back({QStringLiteral("UX2_%1").arg(i), {anyColumn(), anyColumn()}});
        if (chance(10)) {
            columns.push_back({QStringLiteral("Calc"), QStringLiteral("int"), true, false, QStringLiteral("([Id]*(2))")});
            indexes.push_back({QStringLiteral("UXC_%1").arg(i), {QStringLiteral("Calc")}});
        }
        // Check constraints of readable and unreadable terms.
        const char *terms[] = {"[%1]>(0)", "[%1]<=(100)", "[%1]='A' OR [%1]='B'", "[%1] like 'x%'", "[%1]>'2020-01-01'",
                               "[%1]>'abc'", "[%1]<[%2]", "len([%1])>(0)", "[%1]<>''", "[%1]>=(-79228162514264337593543950335)"};
        std::vector<Check> checks;
        const int checkCount = random.Number(0, 2);
        for (int k = 0; k < checkCount; ++k) {
            QStringList parts;
            const int termCount = random.Number(1, 2);
            for (int t = 0; t < termCount; ++t)
                parts << QString::fromLatin1(terms[random.Number(0, 9)]).arg(anyColumn(), anyColumn());
            checks.push_back({QStringLiteral("CK_%1_%2").arg(i).arg(k), u'(' + parts.join(QStringLiteral(" AND ")) + u')', chance(20)});
        }
        const int space = random.Number(0, 9);
        const std::optional<qint64> rows = space < 4 ? std::optional<qint64>(0) : space < 8 ? std::optional<qint64>(50) : std::nullopt;
        auto [schema, name] = nameOf(i);
        tables.push_back(makeTable(schema, name, columns, keys, rows, indexes, checks));
    }

    std::vector<NameMap<TableSettings>::Entry> entries;
    for (int i = 0; i < count; ++i) {
        if (!chance(70))
            continue;
        const int rowChoices[] = {0, 1, 10, 1000, 1000};
        std::vector<NameMap<ColumnSettings>::Entry> columns;
        for (const QString &name : choosable[i]) {
            if (!chance(30))
                continue;
            const char *generators[] = {"email", "integer", "decimal", "date", "boolean", "list", "pattern",
                                        "sql", "csv", "default", "empty", "nope", "Email", nullptr};
            const char *generator = generators[random.Number(0, 13)];
            const int share[] = {-1, 0, 10, 100, 101};
            ColumnSettings::Fields f;
            if (generator)
                f.Generator = QString::fromLatin1(generator);
            if (chance(40))
                f.NullPercent = share[random.Number(0, 4)];
            if (chance(30)) {
                const bool backwards = chance(30);
                f.Min = core::Decimal(backwards ? 5 : 1);
                f.Max = core::Decimal(backwards ? 1 : 5);
            }
            if (chance(50))
                f.Pattern = chance(50) ? QStringLiteral("[A-Z]{3}") : QStringLiteral("a{5,2}");
            if (chance(50))
                f.Values = TextList({QStringLiteral("a"), QStringLiteral("b")});
            if (chance(50))
                f.Query = chance(50) ? QStringLiteral("select 1") : QStringLiteral(" ");
            if (chance(50))
                f.File = QStringLiteral("values.csv");
            columns.emplace_back(chance(20) ? core::ToUpperInvariant(name) : name, ColumnSettings(f));
        }
        auto [schema, name] = nameOf(i);
        entries.emplace_back(schema + u'.' + name, TableSettings({.Rows = rowChoices[random.Number(0, 4)],
                                                                  .Columns = NameMap<ColumnSettings>(columns)}));
    }
    if (chance(10))
        entries.emplace_back(QStringLiteral("dbo.Nope"), TableSettings());

    std::vector<NameMap<TableSettings>::Entry> reversed;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::vector<NameMap<ColumnSettings>::Entry> columns(it->second.Columns().begin(), it->second.Columns().end());
        std::reverse(columns.begin(), columns.end());
        reversed.emplace_back(it->first, TableSettings({.Rows = it->second.Rows(), .Columns = NameMap<ColumnSettings>(columns)}));
    }
    return {makeSchema(std::move(tables)), FillOptions({.Tables = NameMap<TableSettings>(entries), .Seed = seed}),
            FillOptions({.Tables = NameMap<TableSettings>(reversed), .Seed = seed})};
}

// ---- The properties ---------------------------------------------------------------------------

void checkPlan(const Generated &g, const FillPlan &plan)
{
    std::map<QString, const sql::TableInfo *> schemaTables;
    for (const sql::TableInfo &t : g.schema.Tables())
        schemaTables[t.FullName()] = &t;
    std::map<QString, int> position;
    for (int i = 0; i < int(plan.Tables().size()); ++i)
        position[plan.Tables()[i].FullName()] = i;
    std::map<QString, int> leftOut;
    for (const LeftOutTable &t : plan.LeftOut())
        ++leftOut[t.Table()];

    // Every table asked for with rows is planned or left out, exactly once.
    for (const auto &[name, settings] : g.options.Tables()) {
        if (settings.Rows() < 1 || !schemaTables.count(name))
            continue;
        EXPECT_EQ(position.count(name) + (leftOut.count(name) ? leftOut[name] : 0), 1u) << name.toStdString();
    }

    for (const TableFill &table : plan.Tables()) {
        for (const KeyFill &key : table.Keys()) {
            if (key.LeftEmpty()) {
                // Only nullable columns are left empty, and they are written as NULL.
                for (const QString &c : key.Columns()) {
                    const ColumnFill *fill = nullptr;
                    for (const ColumnFill &f : table.Columns()) {
                        if (core::EqualsOrdinalIgnoreCase(f.Name(), c))
                            fill = &f;
                    }
                    ASSERT_NE(fill, nullptr);
                    EXPECT_TRUE(fill->Column().Nullable()) << key.Name().toStdString();
                    EXPECT_EQ(fill->Role(), ColumnRole::Empty) << key.Name().toStdString();
                }
            } else if (!key.IsSelf()) {
                // A parent filled earlier, or one not filled that may hold rows.
                if (position.count(key.Parent())) {
                    EXPECT_LT(position[key.Parent()], position[table.FullName()]) << key.Name().toStdString();
                } else {
                    ASSERT_TRUE(schemaTables.count(key.Parent())) << key.Parent().toStdString();
                    const auto &space = schemaTables[key.Parent()]->Space();
                    EXPECT_TRUE(!space || space->Rows() > 0) << key.Name().toStdString();
                }
            }
        }
        // Unique sets hold only generated or key columns; a one-column set marks its rule.
        const sql::TableInfo &schemaTable = *schemaTables[table.FullName()];
        for (const UniqueFill &unique : table.Uniques()) {
            const sql::IndexInfo *index = nullptr;
            for (const sql::IndexInfo &candidate : schemaTable.Indexes()) {
                if (candidate.Name() == unique.Name())
                    index = &candidate;
            }
            ASSERT_NE(index, nullptr);
            for (const QString &c : unique.Columns()) {
                for (const ColumnFill &f : table.Columns()) {
                    if (!core::EqualsOrdinalIgnoreCase(f.Name(), c))
                        continue;
                    EXPECT_TRUE(f.Role() == ColumnRole::Value || f.Role() == ColumnRole::ForeignKey) << unique.Name().toStdString();
                    if (unique.Columns().size() == 1) {
                        EXPECT_TRUE(f.Rule().Unique()) << unique.Name().toStdString();
                        if (!index->Filter()) {
                            EXPECT_EQ(f.Rule().NullPercent(), 0) << unique.Name().toStdString();
                        }
                    }
                    break;
                }
            }
        }
        // Narrowed rules stay in order.
        for (const ColumnFill &f : table.Columns()) {
            if (f.Role() != ColumnRole::Value)
                continue;
            EXPECT_FALSE(f.Rule().Min() && f.Rule().Max() && *f.Rule().Min() > *f.Rule().Max()) << f.Name().toStdString();
            EXPECT_FALSE(f.Rule().From() && f.Rule().To() && *f.Rule().From() > *f.Rule().To()) << f.Name().toStdString();
        }
        // Each unreadable enabled constraint has its note, once.
        for (const sql::CheckConstraintInfo &check : schemaTable.CheckConstraints()) {
            const QString note = QStringLiteral("Plentor can not read the check constraint ") + check.Name()
                                 + QStringLiteral(", so some rows may be refused. Set its columns' values to suit it, or turn off checking.");
            const auto count = std::count(table.Notes().begin(), table.Notes().end(), note);
            if (check.IsDisabled()) {
                EXPECT_EQ(count, 0) << check.Name().toStdString();
            } else if (!CheckRules::Read(check.Name(), check.Definition()).Readable()) {
                EXPECT_EQ(count, 1) << check.Name().toStdString();
            } else {
                EXPECT_LE(count, 1) << check.Name().toStdString();
            }
        }

        // Every user choice is honoured, or named in a problem.
        const TableSettings *settings = g.options.Tables().find(table.FullName());
        ASSERT_NE(settings, nullptr);
        for (const auto &[columnName, chosen] : settings->Columns()) {
            const QString q = table.FullName() + u'.' + columnName.toLower();
            bool named = false;
            for (const QString &problem : plan.Problems())
                named = named || problem.toLower().startsWith(q.toLower() + u' ') || problem.toLower().startsWith(q.toLower() + u':');
            if (named)
                continue;
            const ColumnFill *fill = nullptr;
            for (const ColumnFill &f : table.Columns()) {
                if (core::EqualsOrdinalIgnoreCase(f.Name(), columnName))
                    fill = &f;
            }
            ASSERT_NE(fill, nullptr);
            EXPECT_TRUE(fill->Chosen()) << q.toStdString();
            const ValueRule &rule = fill->Rule();
            EXPECT_TRUE(rule.NullPercent() >= 0 && rule.NullPercent() <= 100) << q.toStdString();
            if (!fill->Column().Nullable()) {
                EXPECT_EQ(rule.NullPercent(), 0) << q.toStdString();
            }
            if (fill->Role() != ColumnRole::Value)
                continue;
            EXPECT_TRUE(Generators::Fits(fill->Generator(), fill->Type())) << q.toStdString();
            EXPECT_FALSE(rule.Min() && rule.Max() && *rule.Min() > *rule.Max()) << q.toStdString();
            if (fill->Generator() == u"pattern") {
                EXPECT_NO_THROW(PatternText::Parse(rule.Pattern().value_or(QString()))) << q.toStdString();
            }
            if (fill->Generator() == u"list") {
                EXPECT_FALSE(rule.Values().empty()) << q.toStdString();
            }
        }
    }

    // A table is left out for a loop only when no nullable key could have broken it: leaving every
    // nullable key empty, each table of the group still needs another through a NOT NULL key.
    for (const LeftOutTable &left : plan.LeftOut()) {
        if (!left.Why().startsWith(u"It and "))
            continue;
        QString names = left.Why().mid(7);
        names.chop(int(QStringLiteral(" point to each other through keys that can not be empty.").size()));
        std::set<QString> loop;
        for (const QString &n : names.split(QStringLiteral(", ")))
            loop.insert(n);
        loop.insert(left.Table());
        for (const QString &member : loop) {
            const sql::TableInfo *t = schemaTables[member];
            bool needsAnother = false;
            for (const sql::ForeignKeyInfo &key : t->ForeignKeys()) {
                if (!loop.count(key.ReferencedFullName()) || key.ReferencedFullName() == member)
                    continue;
                for (const QString &c : key.Columns()) {
                    for (const sql::ColumnInfo &col : t->Columns())
                        needsAnother = needsAnother || (col.Name() == c && !col.Nullable());
                }
            }
            EXPECT_TRUE(needsAnother) << member.toStdString();
        }
    }
}

TEST(PlanPropertiesTest, GeneratedSchemasPlanSoundly)
{
    for (int seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Generated g = generate(seed);
        FillPlan plan;
        ASSERT_NO_THROW(plan = FillPlanner::Plan(g.schema, g.options, Ref));
        checkPlan(g, plan);
        const QString dump = dumpPlan(plan);
        EXPECT_EQ(dumpPlan(FillPlanner::PlanWith(g.schema, g.options, Ref, PlainSteps)), dump);
        EXPECT_EQ(dumpPlan(FillPlanner::Plan(g.schema, g.reordered, Ref)), dump);
        if (HasFailure())
            return;
    }
}

TEST(PlanPropertiesTest, ThreadsPlanAlike)
{
    std::vector<Generated> schemas;
    std::vector<QString> expected;
    for (int seed = 1000; seed < 1040; ++seed) {
        schemas.push_back(generate(seed));
        expected.push_back(dumpPlan(FillPlanner::Plan(schemas.back().schema, schemas.back().options, Ref)));
    }
    std::vector<std::vector<QString>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (const Generated &g : schemas)
                seen[t].push_back(dumpPlan(FillPlanner::Plan(g.schema, g.reordered, Ref)));
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (const auto &dumps : seen)
        EXPECT_EQ(dumps, expected);
}

} // namespace
