/*
 * Builds random schemas and fill settings from numbered seeds and holds the planner to rules that
 * must be true of any plan, instead of to fixed expected output. generate makes the input,
 * checkPlan tests one plan against it, and plans made in other ways (plain key steps, settings in
 * another order, several threads) must give the same dump. Later tests feed one FillReplanner a
 * run of small changes, compare each result with a full plan, and check which tables it worked out
 * afresh.
 */
#include "engine/plan/fillplanner.h"

#include "core/textutil.h"
#include "engine/plan/checkrules.h"
#include "engine/plan/generators.h"
#include "engine/plan/keyplanner.h"
#include "engine/plan/patternsyntax.h"
#include "engine/values/languagesample.h"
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
    // Goes over the tables again until a whole pass leaves none out, because a table left out late
    // in a pass may be the parent an earlier one relied on. If T0 needs T1 and T1 needs T2, and T2
    // falls in the first pass, T1 falls in the second and T0 in the third.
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

// Gives the indexes of the tables in filling order, wave by wave: a wave holds the waiting tables
// whose keys wait for nothing. It starts from the tables still alive and reads the keys in their
// drafts, so the keys have to be planned first.
std::vector<int> plainOrder(detail::PlanningRun &run)
{
    std::vector<bool> waiting(run.Drafts.size(), false);
    for (std::size_t i = 0; i < run.Drafts.size(); ++i)
        waiting[i] = run.Alive[i];
    std::vector<int> result;
    while (std::find(waiting.begin(), waiting.end(), true) != waiting.end()) {
        // The wave is collected before any waiting flag is cleared, so its tables are judged
        // against the same state and come out in index order. A child that waits for a table in
        // this wave is ready in the next one at the earliest.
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
        // Nothing is ready, so the tables left hold each other up. Only the first one in index
        // order where BreakLoopAt succeeds is changed; then the waves are tried again before
        // another loop is broken.
        bool broke = false;
        for (int i = 0; i < int(waiting.size()) && !broke; ++i)
            broke = waiting[i] && detail::BreakLoopAt(run, i, waiting);
        if (!broke) {
            // No table left can give way. All those still waiting are handed over, tables that
            // merely depend on the loop included. The break is needed because their waiting flags
            // stay set and would keep the outer loop going.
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

// generate picks a row with Number(0, 7), so that bound has to follow when a row is added or
// removed. The column's number is appended to the name, which keeps two picks of the same row
// apart: Qty0 and Qty1.
const ValueColumn ValueColumns[] = {{"Email", "nvarchar(100)"}, {"Qty", "int"},    {"Price", "decimal(10,2)"},
                                    {"Made", "date"},           {"Flag", "bit"},   {"Code", "char(3)"},
                                    {"Notes", "nvarchar(max)"}, {"Shape", "geography"}};

Generated generate(int seed)
{
    // Everything random comes from this one generator, so a failing seed can be run again. Adding,
    // removing or moving a draw shifts the later ones and gives other schemas for the same seeds.
    fakedata::Randomizer random(seed);
    const auto chance = [&](int percent) { return random.Number(0, 99) < percent; };
    const int count = random.Number(1, 40);
    // Every third table goes into Sales and the others into dbo: 3 gives Sales.T3 and 4 gives
    // dbo.T4. Keys and settings use the same function, so their names match the table with that
    // number.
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
            // Draws below 10 make the table point at itself, and 10 to 14 name dbo.Gone, which is
            // not in the schema. The rest pick a table at random, which may be the same one again
            // or one with a higher number, so loops between tables come about too.
            const int pick = random.Number(0, 99);
            auto [schema, name] = pick < 10 ? nameOf(i) : pick < 15 ? std::pair{QStringLiteral("dbo"), QStringLiteral("Gone")}
                                                                   : nameOf(random.Number(0, count - 1));
            keys.push_back({QStringLiteral("FK_%1_%2").arg(i).arg(k), {column}, schema, name, {QStringLiteral("Id")}});
        }
        // Unique indexes, some filtered, some over identity or computed columns.
        std::vector<Index> indexes;
        // Looks at columns at the moment of the call. The indexes just below can fall on Id, value
        // and key columns, while the check constraints drawn later can name Calc as well, if it
        // was added.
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
            // The terms get no brackets of their own. As AND binds tighter than OR in SQL, the
            // term with 'A' OR 'B' followed by a second one means 'A', or 'B' together with the
            // second.
            checks.push_back({QStringLiteral("CK_%1_%2").arg(i).arg(k), u'(' + parts.join(QStringLiteral(" AND ")) + u')', chance(20)});
        }
        // Four in ten tables are known to be empty, four in ten hold 50 rows, and two in ten have
        // no row count. checkPlan takes a missing count on an unfilled parent to mean that it may
        // hold rows.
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
            // 13 is the last index of the 14 entries, so it has to follow the list. The null entry
            // leaves the generator unset.
            const char *generator = generators[random.Number(0, 13)];
            // -1 and 101 lie outside 0 to 100. checkPlan accepts such a choice only when a problem
            // names the column or the rule comes out within the range.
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
            // a{5,2} is a pattern PatternSyntax refuses. Pattern, values, query and file are drawn
            // without regard to the generator, so a list may come without values and a date with a
            // pattern.
            if (chance(50))
                f.Pattern = chance(50) ? QStringLiteral("[A-Z]{3}") : QStringLiteral("a{5,2}");
            if (chance(50))
                f.Values = TextList({QStringLiteral("a"), QStringLiteral("b")});
            if (chance(50))
                f.Query = chance(50) ? QStringLiteral("select 1") : QStringLiteral(" ");
            if (chance(50))
                f.File = QStringLiteral("values.csv");
            // One name in five is written in upper case, so settings have to be matched to the
            // schema's columns without regard to case.
            columns.emplace_back(chance(20) ? core::ToUpperInvariant(name) : name, ColumnSettings(f));
        }
        auto [schema, name] = nameOf(i);
        entries.emplace_back(schema + u'.' + name, TableSettings({.Rows = rowChoices[random.Number(0, 4)],
                                                                  .Columns = NameMap<ColumnSettings>(columns)}));
    }
    if (chance(10))
        entries.emplace_back(QStringLiteral("dbo.Nope"), TableSettings());

    // Both the tables and the columns inside each are put in backwards. No name occurs twice in
    // either list, so the two maps are given the same settings and differ only in the order of
    // entry.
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
    // A table's place in the plan is its place in the filling order; the keys are checked against
    // it below.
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
        // The sum is 0 for a forgotten table and 2 for one that is both planned and left out, or
        // left out twice. Looking before indexing keeps leftOut from gaining an entry.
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
                    // Strictly earlier, as the parent's rows have to be there before a child row
                    // can point at one. A key to the table itself is kept out above, since parent
                    // and child share one position.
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
                        // A unique index in SQL Server counts NULLs as equal, so a second NULL in
                        // a single column would be refused. A filter may keep NULLs out of the
                        // index, so filtered ones are not held to this.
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
            // Has to match the planner's note word for word, as whole notes are counted. With
            // other wording the unreadable constraints would fail with a count of 0.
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
        // A failed ASSERT returns from checkPlan alone and not from the test that called it, which
        // is why the caller looks at HasFailure afterwards.
        ASSERT_NE(settings, nullptr);
        for (const auto &[columnName, chosen] : settings->Columns()) {
            // Problems are matched by their start: the table and column name, then a space or a
            // colon. Without that closing character a problem about dbo.T1.Qty10 would also count
            // for dbo.T1.Qty1.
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
            // A missing pattern becomes an empty string, which Read refuses, so a pattern
            // generator without a pattern fails here as well.
            if (fill->Generator() == u"pattern") {
                EXPECT_NO_THROW(PatternSyntax::Read(rule.Pattern().value_or(QString()))) << q.toStdString();
            }
            if (fill->Generator() == u"list") {
                EXPECT_FALSE(rule.Values().empty()) << q.toStdString();
            }
        }
    }

    // A table is left out for a loop only when no nullable key could have broken it: leaving every
    // nullable key empty, each table of the group still needs another through a NOT NULL key.
    for (const LeftOutTable &left : plan.LeftOut()) {
        // The loop's members are read back out of the sentence, so this depends on its exact
        // wording; a table whose reason opens otherwise is passed over. mid(7) drops "It and ",
        // chop drops the ending, and the rest is split at the commas. For dbo.T1 with "It and
        // dbo.T2, dbo.T4 point to ..." the set becomes dbo.T1, dbo.T2 and dbo.T4.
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
                // A key that leads out of the loop proves nothing about it, and neither does a key
                // to the table itself.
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
        ASSERT_NO_THROW(plan = FillPlanner::Plan(g.schema, g.options, Ref, &engine::HoldsLanguage));
        checkPlan(g, plan);
        const QString dump = dumpPlan(plan);
        // The pass-by-pass steps serve as the reference for the planner's own, and the next line
        // shows that the order in which settings were entered does not change the plan.
        EXPECT_EQ(dumpPlan(FillPlanner::PlanWith(g.schema, g.options, Ref, &engine::HoldsLanguage, PlainSteps)), dump);
        EXPECT_EQ(dumpPlan(FillPlanner::Plan(g.schema, g.reordered, Ref, &engine::HoldsLanguage)), dump);
        if (HasFailure())
            return;
    }
}

TEST(PlanPropertiesTest, ThreadsPlanAlike)
{
    std::vector<Generated> schemas;
    std::vector<QString> expected;
    // These seeds lie outside the 1 to 300 of the test above. The expected dumps are made one
    // after another, before any thread starts.
    for (int seed = 1000; seed < 1040; ++seed) {
        schemas.push_back(generate(seed));
        expected.push_back(dumpPlan(FillPlanner::Plan(schemas.back().schema, schemas.back().options, Ref, &engine::HoldsLanguage)));
    }
    // Sized for all four threads before they start, so the outer vector does not move, and each
    // thread appends only to its own slot. That is why no lock is needed; schemas is only read.
    std::vector<std::vector<QString>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (const Generated &g : schemas)
                seen[t].push_back(dumpPlan(FillPlanner::Plan(g.schema, g.reordered, Ref, &engine::HoldsLanguage)));
        });
    }
    // The threads are joined before seen is read, and a std::thread destroyed while still joinable
    // would end the program.
    for (auto &thread : threads)
        thread.join();
    for (const auto &dumps : seen)
        EXPECT_EQ(dumps, expected);
}

// ---- Plans made again after small changes -----------------------------------------------------

// The generated schema with two more shapes the key steps treat apart: a chain of NOT NULL keys
// ending at an empty table that is not filled (each table left out takes its child with it), and
// pairs of tables pointing at each other through nullable keys (loops to break).
sql::DatabaseSchema withChainAndLoops(const sql::DatabaseSchema &generated)
{
    std::vector<sql::TableInfo> tables(generated.Tables().begin(), generated.Tables().end());
    // Makes a table with one key to the parent's Id, a known row count of 0 and an index over the
    // nullable Name0. The nullable flag applies to ParentId and decides whether the key can be
    // left empty.
    const auto link = [](const QString &name, const QString &parent, bool nullable) {
        return makeTable(QStringLiteral("dbo"), name,
                         {{QStringLiteral("Id")}, {QStringLiteral("Name0"), QStringLiteral("nvarchar(40)"), true},
                          {QStringLiteral("ParentId"), QStringLiteral("int"), nullable}},
                         {{QStringLiteral("FK_") + name, {QStringLiteral("ParentId")}, QStringLiteral("dbo"), parent, {QStringLiteral("Id")}}},
                         0, {{QStringLiteral("UX_") + name, {QStringLiteral("Name0")}}});
    };
    // Chain0 points at Chain1 and so on up to Chain4, which points at Hollow. Hollow has no rows,
    // so when it is not filled Chain4 has no parent row to use, and the lack passes down to
    // Chain0.
    for (int i = 0; i < 5; ++i)
        tables.push_back(link(QStringLiteral("Chain%1").arg(i), i < 4 ? QStringLiteral("Chain%1").arg(i + 1) : QStringLiteral("Hollow"), false));
    tables.push_back(makeTable(QStringLiteral("dbo"), QStringLiteral("Hollow"), {{QStringLiteral("Id")}}, {}, 0));
    for (int i = 0; i < 3; ++i) {
        tables.push_back(link(QStringLiteral("LoopA%1").arg(i), QStringLiteral("LoopB%1").arg(i), true));
        // In pair 1 the key of LoopB1 is NOT NULL, so that loop can be broken only at LoopA1; in
        // pairs 0 and 2 either side will do.
        tables.push_back(link(QStringLiteral("LoopB%1").arg(i), QStringLiteral("LoopA%1").arg(i), i != 1));
    }
    return makeSchema(std::move(tables));
}

// The plan's text and, beyond it, that every table and column is the schema's own.
QString fullDump(const FillPlan &plan, const sql::DatabaseSchema &schema)
{
    QString text = dumpPlan(plan);
    for (const TableFill &table : plan.Tables()) {
        const auto own = std::find_if(schema.Tables().begin(), schema.Tables().end(),
                                      [&](const sql::TableInfo &t) { return t.FullName() == table.FullName(); });
        // Adds one mark for the table and then one for each column, = when it equals the schema's
        // own and ! when it does not. A table kept from an older schema would thus change the text
        // even if its dump read the same.
        text += own != schema.Tables().end() && *own == table.Table() ? u'=' : u'!';
        for (std::size_t c = 0; c < table.Columns().size(); ++c) {
            const bool same = own != schema.Tables().end() && c < own->Columns().size()
                              && own->Columns()[c] == table.Columns()[c].Column();
            text += same ? u'=' : u'!';
        }
    }
    return text;
}

// One change as the fill editor makes it: the settings map rebuilt around one table, the other
// tables' settings shared with the map before.
FillOptions change(fakedata::Randomizer &random, const sql::DatabaseSchema &schema, const FillOptions &options)
{
    const sql::TableInfo &table = schema.Tables()[random.Number(0, int(schema.Tables().size()) - 1)];
    // One time in ten the table is named in upper case, so the replanner also meets settings whose
    // name differs from the schema's in case alone.
    const QString name = random.Number(0, 9) == 0 ? core::ToUpperInvariant(table.FullName()) : table.FullName();
    const TableSettings *now = options.Tables().find(name);
    // One draw chooses the kind of change: 0 to 34 a tick or untick, 35 to 54 the row count, 55 to
    // 84 a column, 85 to 89 EmptyFirst, 90 to 92 the locale, 93 to 95 the same settings rebuilt,
    // and 96 to 99 a table that is not in the schema. The tests run in rising order, so each needs
    // only its upper bound.
    const int what = random.Number(0, 99);
    if (what < 35) {
        // A tick or an untick.
        if (now && now->Rows() > 0)
            return options.with([&](FillOptions::Fields &f) { f.Tables = random.Number(0, 2) == 0 ? f.Tables.with(name, now->with([](TableSettings::Fields &t) { t.Rows = 0; })) : f.Tables.without(name); });
        // Reached when the table has no settings or asks for 0 rows. Column settings it already
        // had are kept, so a tick after an untick that left the entry in place brings them back.
        return options.with([&](FillOptions::Fields &f) { f.Tables = f.Tables.with(name, TableSettings({.Rows = 1000, .Columns = now ? now->Columns() : NameMap<ColumnSettings>()})); });
    }
    if (what < 55) {
        const int rows[] = {0, 1, 10, 1000};
        const TableSettings changed = now ? now->with([&](TableSettings::Fields &t) { t.Rows = rows[random.Number(0, 3)]; }) : TableSettings();
        return options.with([&](FillOptions::Fields &f) { f.Tables = f.Tables.with(name, changed); });
    }
    if (what < 85 && !table.Columns().empty()) {
        // A column's settings, some of them faulty; or the column's settings dropped.
        const sql::ColumnInfo &column = table.Columns()[random.Number(0, int(table.Columns().size()) - 1)];
        const TableSettings base = now ? *now : TableSettings();
        NameMap<ColumnSettings> columns;
        if (random.Number(0, 3) == 0) {
            columns = base.Columns().without(column.Name());
        } else {
            const char *generators[] = {"email", "integer", "decimal", "date", "list", "default", "empty", "nope", nullptr};
            ColumnSettings::Fields f;
            if (const char *generator = generators[random.Number(0, 8)])
                f.Generator = QString::fromLatin1(generator);
            if (random.Number(0, 2) == 0)
                f.NullPercent = random.Number(0, 1) * 100;
            if (random.Number(0, 2) == 0) {
                // Drawn apart, so the least value comes out above the greatest in 45 of the 100
                // possible pairs.
                f.Min = core::Decimal(random.Number(0, 9));
                f.Max = core::Decimal(random.Number(0, 9));
            }
            if (random.Number(0, 2) == 0)
                f.Values = TextList({QStringLiteral("a"), QStringLiteral("b")});
            columns = base.Columns().with(column.Name(), ColumnSettings(f));
        }
        const TableSettings changed = base.with([&](TableSettings::Fields &t) { t.Columns = columns; });
        return options.with([&](FillOptions::Fields &f) { f.Tables = f.Tables.with(name, changed); });
    }
    if (what < 90)
        return options.with([](FillOptions::Fields &f) { f.EmptyFirst = !f.EmptyFirst; });
    if (what < 93)
        return options.with([](FillOptions::Fields &f) { f.Locale = f.Locale == u"en" ? QStringLiteral("de") : QStringLiteral("en"); });
    if (what < 96) {
        // The same settings in new objects throughout, as after reading the fill again.
        std::vector<NameMap<TableSettings>::Entry> entries;
        // The entries are copied into new maps, so a replanner that knew settings only by shared
        // objects would take them all for changed.
        for (const auto &[key, settings] : options.Tables()) {
            entries.emplace_back(key, TableSettings({.Rows = settings.Rows(),
                                                     .Columns = NameMap<ColumnSettings>(std::vector<NameMap<ColumnSettings>::Entry>(
                                                         settings.Columns().begin(), settings.Columns().end()))}));
        }
        return options.with([&](FillOptions::Fields &f) { f.Tables = NameMap<TableSettings>(std::move(entries)); });
    }
    return options.with([&](FillOptions::Fields &f) { f.Tables = f.Tables.with(QStringLiteral("dbo.Nope%1").arg(random.Number(0, 3)), TableSettings()); });
}

TEST(PlanPropertiesTest, ReplansEqualFullPlansOverChangeSequences)
{
    for (int seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Generated g = generate(seed);
        const sql::DatabaseSchema schema = withChainAndLoops(g.schema);
        fakedata::Randomizer random(seed * 7919);
        FillOptions options = g.options;
        // Half the sequences start from every table ticked, the chain and the loops among them.
        if (seed % 2 == 0) {
            for (const sql::TableInfo &table : schema.Tables()) {
                if (!options.Tables().contains(table.FullName()))
                    options = options.with([&](FillOptions::Fields &f) { f.Tables = f.Tables.with(table.FullName(), TableSettings()); });
            }
        }
        // One replanner lives through all forty steps, so a mistake in what it keeps can still
        // show up many changes later.
        FillReplanner replanner(&engine::HoldsLanguage);
        core::DateTime reference = Ref;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            if (step > 0)
                options = change(random, schema, options);
            // About one step in thirty moves the date on by a day. It stays moved for the steps
            // that follow, and the replanner has to drop what it kept.
            if (random.Number(0, 29) == 0)
                reference = reference.AddDays(1);
            const QString full = fullDump(FillPlanner::Plan(schema, options, reference, &engine::HoldsLanguage), schema);
            ASSERT_EQ(fullDump(replanner.Plan(schema, options, reference), schema), full);
            // The pass-by-pass key steps give the same plan on the same kept work.
            if (step % 10 == 9) {
                ASSERT_EQ(fullDump(replanner.PlanWith(schema, options, reference, PlainSteps), schema), full);
            }
        }
    }
}

// A change works out afresh only the tables it reaches through keys, and a plan of the same
// settings none; a new schema, reference date or language starts afresh.
TEST(PlanPropertiesTest, ReplansRedoOnlyWhatAChangeReaches)
{
    std::vector<sql::TableInfo> tables;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("Alone%1").arg(i, 2, 10, QLatin1Char('0'));
        tables.push_back(makeTable(QStringLiteral("dbo"), name, {{QStringLiteral("Id")}, {QStringLiteral("Email"), QStringLiteral("nvarchar(80)")}}));
        names << QStringLiteral("dbo.") + name;
    }
    // Parent <- Child (NOT NULL) <- Grandchild (NOT NULL); Parent is empty in the database.
    tables.push_back(makeTable(QStringLiteral("dbo"), QStringLiteral("Parent"), {{QStringLiteral("Id")}}, {}, 0));
    tables.push_back(makeTable(QStringLiteral("dbo"), QStringLiteral("Child"), {{QStringLiteral("Id")}, {QStringLiteral("ParentId")}},
                               {{QStringLiteral("FK_Child"), {QStringLiteral("ParentId")}, QStringLiteral("dbo"), QStringLiteral("Parent"), {QStringLiteral("Id")}}}));
    tables.push_back(makeTable(QStringLiteral("dbo"), QStringLiteral("Grandchild"), {{QStringLiteral("Id")}, {QStringLiteral("ChildId")}},
                               {{QStringLiteral("FK_Grandchild"), {QStringLiteral("ChildId")}, QStringLiteral("dbo"), QStringLiteral("Child"), {QStringLiteral("Id")}}}));
    // Optional points at Parent through a nullable key: left empty while Parent is not filled.
    tables.push_back(makeTable(QStringLiteral("dbo"), QStringLiteral("Optional"), {{QStringLiteral("Id")}, {QStringLiteral("ParentId"), QStringLiteral("int"), true}},
                               {{QStringLiteral("FK_Optional"), {QStringLiteral("ParentId")}, QStringLiteral("dbo"), QStringLiteral("Parent"), {QStringLiteral("Id")}}}));
    names << QStringLiteral("dbo.Parent") << QStringLiteral("dbo.Child") << QStringLiteral("dbo.Grandchild") << QStringLiteral("dbo.Optional");
    const sql::DatabaseSchema schema = makeSchema(std::move(tables));
    const FillOptions all = fillTables(names);

    FillReplanner replanner(&engine::HoldsLanguage);
    // Redone speaks of the latest Plan call, and each call is measured against the work kept from
    // those before it, so the order of calls in this test matters. The first has nothing kept and
    // works out all 24 tables: 20 alone, Parent, Child, Grandchild and Optional.
    replanner.Plan(schema, all, Ref);
    EXPECT_EQ(replanner.Redone().size(), std::size_t(24));
    replanner.Plan(schema, all, Ref);
    EXPECT_TRUE(replanner.Redone().empty());

    const auto redone = [&] { return QStringList(replanner.Redone().begin(), replanner.Redone().end()); };
    // A table without keys: itself only.
    const FillOptions fewer = all.with([](FillOptions::Fields &f) { f.Tables = f.Tables.with(QStringLiteral("dbo.Alone07"), TableSettings({.Rows = 5})); });
    replanner.Plan(schema, fewer, Ref);
    EXPECT_EQ(redone(), QStringList{QStringLiteral("dbo.Alone07")});
    // Unticking the empty parent leaves its child out, and so the grandchild, and leaves the
    // nullable key empty: only that table is finished afresh.
    const FillOptions noParent = fewer.with([](FillOptions::Fields &f) { f.Tables = f.Tables.without(QStringLiteral("dbo.Parent")); });
    // Child and Grandchild are the two left out, as Child's key may not be empty and Parent has no
    // rows. Neither counts as redone.
    const FillPlan without = replanner.Plan(schema, noParent, Ref);
    EXPECT_EQ(redone(), QStringList{QStringLiteral("dbo.Optional")});
    EXPECT_EQ(without.LeftOut().size(), std::size_t(2));
    // Ticked again with the settings it had, the parent and the tables left out come back as
    // they were; the key left empty is planned again.
    const FillPlan with = replanner.Plan(schema, fewer, Ref);
    EXPECT_EQ(redone(), QStringList{QStringLiteral("dbo.Optional")});
    EXPECT_EQ(with.Tables().size(), std::size_t(24));
    // New settings for the parent: the parent alone, its children's keys being as they were.
    replanner.Plan(schema, fewer.with([](FillOptions::Fields &f) { f.Tables = f.Tables.with(QStringLiteral("dbo.Parent"), TableSettings({.Rows = 7})); }), Ref);
    EXPECT_EQ(redone(), QStringList{QStringLiteral("dbo.Parent")});

    // Anything that changes every table starts afresh.
    replanner.Plan(schema, fewer, Ref.AddDays(1));
    EXPECT_EQ(replanner.Redone().size(), std::size_t(24));
    replanner.Plan(schema, fewer.with([](FillOptions::Fields &f) { f.Locale = QStringLiteral("de"); }), Ref.AddDays(1));
    EXPECT_EQ(replanner.Redone().size(), std::size_t(24));
    // The same tables in a new schema object: equal content is not enough for the kept work to be
    // used again.
    const sql::DatabaseSchema copy = makeSchema(std::vector<sql::TableInfo>(schema.Tables().begin(), schema.Tables().end()));
    replanner.Plan(copy, fewer.with([](FillOptions::Fields &f) { f.Locale = QStringLiteral("de"); }), Ref.AddDays(1));
    EXPECT_EQ(replanner.Redone().size(), std::size_t(24));
    // The next call repeats the one before it exactly. Without Forget it would redo nothing, as
    // the second call of this test shows.
    replanner.Forget();
    replanner.Plan(copy, fewer.with([](FillOptions::Fields &f) { f.Locale = QStringLiteral("de"); }), Ref.AddDays(1));
    EXPECT_EQ(replanner.Redone().size(), std::size_t(24));
}

} // namespace
