// Row maker over small hand-made plans and a fill state filled in the test: short tables and
// their notes, parent keys, orders, unique remakes, the row's person, repeatability, rows that
// feed later tables, and the identity and unwritten-key mends.

#include "engine/values/languagesample.h"
#include "engine/values/rowmaker.h"

#include "engine/plan/fillplanner.h"
#include "engine/plentorexception.h"
#include "engine/values/fillseeds.h"
#include "engine/values/fillstate.h"
#include "engine/values/fillvalues.h"
#include "fakedata/person.h"
#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnForm;
using engine::ColumnRole;
using engine::FillRow;
using engine::FillState;
using engine::FillValue;
using engine::FillValues;
using engine::KeyFill;
using engine::OrderFill;
using engine::ParentPool;
using engine::RowMaker;
using engine::TableFill;
using engine::UniqueFill;
using engine::ValueRule;

namespace {

// The fixed day stands in for today in the maker, the planner and the rebuilt persons, so expected
// rows do not depend on when the tests run.
const core::DateTime Reference(2024, 5, 1);

// The type text goes in twice, raw in the column's information and parsed as its fill type, so the
// two can not disagree. Columns are nullable unless a caller says otherwise, which matters for
// keys: a nullable key can fall back on NULL where a required one ends the table.
ColumnFill column(const char *name, const char *type, ColumnRole role, const char *generator = "", ValueRule rule = {},
                  bool nullable = true)
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QString::fromLatin1(type),
                                                  .Nullable = nullable}),
                       .Type = engine::FillType::Parse(QString::fromLatin1(type)),
                       .Role = role,
                       .Generator = QString::fromLatin1(generator),
                       .Rule = std::move(rule)});
}

ColumnFill value(const char *name, const char *type, const char *generator, ValueRule rule = {})
{
    return column(name, type, ColumnRole::Value, generator, std::move(rule));
}

ColumnFill identity(const char *name = "Id", const char *type = "int")
{
    return column(name, type, ColumnRole::Identity, "identity", {}, false);
}

// The key column itself makes no value of its own choosing: it gets one from the parent pool of
// the KeyFill that names it. nullShare is a percentage, and 0 leaves NULL only for the case where
// no parent fits.
ColumnFill foreignKey(const char *name, bool nullable, qint32 nullShare = 0)
{
    return column(name, "int", ColumnRole::ForeignKey, "foreign-key", ValueRule({.NullPercent = nullShare}), nullable);
}

// Parent and parent columns together name the pool that the tests put into the state, as in
// "dbo.P|Id" or "dbo.P|X,Y", so they have to be spelled the same way in both places. Columns and
// parent columns pair up by position.
KeyFill key(const char *name, std::vector<QString> columns, const char *parent, std::vector<QString> parentColumns, bool onePerParent = false,
            bool self = false)
{
    return KeyFill({.Name = QString::fromLatin1(name), .Columns = engine::TextList(columns), .Parent = QString::fromLatin1(parent),
                    .ParentColumns = engine::TextList(parentColumns), .IsSelf = self, .OnePerParent = onePerParent});
}

// The defaults let a test name only what it is about. Designated initializers have to follow the
// declaration order, so moving a member here breaks the callers that set it together with its
// neighbours.
struct Spec
{
    const char *name = "T";
    qint32 rows = 10;
    std::vector<ColumnFill> columns;
    std::vector<KeyFill> keys = {};
    std::vector<UniqueFill> uniques = {};
    std::vector<OrderFill> orders = {};
    std::vector<const char *> checks = {}; ///< check constraint definitions, named CK1, CK2, ...
};

// The schema is fixed to dbo, so a table named T is "dbo.T" in the state's maps and in the notes.
// Keys of the state such as "dbo.T|UX" depend on that.
TableFill table(const Spec &spec)
{
    std::vector<sql::CheckConstraintInfo> checks;
    // The name is built before the check is added, so the count plus one numbers the first
    // definition CK1, the second CK2.
    for (const char *definition : spec.checks)
        checks.emplace_back(sql::CheckConstraintInfo::Fields{.Name = QStringLiteral("CK%1").arg(checks.size() + 1),
                                                             .Definition = QString::fromLatin1(definition)});
    return TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_qs, .Name = QString::fromLatin1(spec.name),
                                               .CheckConstraints = sql::SchemaList<sql::CheckConstraintInfo>(std::move(checks))}),
                      .Rows = spec.rows,
                      .Columns = core::RecordList<ColumnFill>(spec.columns),
                      .Keys = core::RecordList<KeyFill>(spec.keys),
                      .Uniques = core::RecordList<UniqueFill>(spec.uniques),
                      .Orders = core::RecordList<OrderFill>(spec.orders)});
}

// The default seed is the one that make passes and that the person test feeds to FillSeeds::Table;
// changing it in one place alone breaks the rebuilt persons there.
engine::FillOptions options(qint32 seed = 7)
{
    return engine::FillOptions({.Seed = seed});
}

struct Made
{
    std::vector<FillRow> rows;
    QStringList notes;
    qint32 made = 0;
};

// Runs a maker to its end and keeps what it leaves behind. The state is taken by reference and
// stays changed: its unique keys, parent rows and next numbers carry over to a later call, which
// several tests rely on. Pass a fresh state for an independent run.
Made make(const TableFill &t, FillState &state, std::optional<qint32> limit = std::nullopt, qint32 seed = 7)
{
    RowMaker maker(t, options(seed), state, Reference);
    Made out;
    auto rows = maker.Rows(limit);
    // Next gives a null pointer at the end. Rows are copied out so that they outlive the maker.
    while (const FillRow *row = rows.Next())
        out.rows.push_back(*row);
    // Notes and count are read after the last row, because whether a table ends short is known
    // only then.
    out.notes = maker.Notes();
    out.made = maker.Made();
    return out;
}

// Builds a pool for a key of one column; each value is wrapped in a span of length one, as Add
// takes a whole tuple. A key over two columns needs a pool of width 2, as the unwritten-column
// test builds by hand.
ParentPool pool(std::vector<FillValue> values)
{
    engine::ParentPool p(1);
    for (const FillValue &v : values)
        p.Add(std::span<const FillValue>(&v, 1));
    return p;
}

QString text(const FillValue &v)
{
    return FillValues::Display(v).value_or(u"NULL"_qs);
}

// Brings the integer types and decimals to one type, so a test need not know which one the maker
// chose for a column. NULL, text, dates and floating values become the smallest 64-bit number,
// which lies outside the ranges tested here, so a value of the wrong kind fails the comparison
// instead of passing as 0.
qint64 whole(const FillValue &v)
{
    return std::visit([](const auto &x) -> qint64 {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, core::Decimal>)
            return x.ToInt64();
        else if constexpr (std::is_integral_v<T>)
            return qint64(x);
        else
            return std::numeric_limits<qint64>::min();
    }, v);
}

// Notes write counts with group separators, as in "255 of 1,000 rows", so the expected texts need
// US English. The default locale belongs to the whole process, hence the return to the C locale
// after each test.
class RowMakerTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// One table with the state it starts from and the result it must give. The table is a function, so
// it is built only when its case runs, and prepare fills the state before the maker is
// constructed.
struct EdgeCase
{
    const char *name;
    std::function<TableFill()> table;
    std::function<void(FillState &)> prepare;
    qint32 made;
    const char *note; // empty for none
    std::function<void(const std::vector<FillRow> &)> check = {};
};

std::vector<EdgeCase> edgeCases()
{
    // The range 1 to 255 leaves 255 distinct values, so a unique column asked for 1,000 rows has
    // to run out after exactly 255.
    const ValueRule tiny({.Min = core::Decimal(1), .Max = core::Decimal(255)});
    const core::DateTime day(2024, 2, 1);
    return {
        {"tinyint unique set ends at 255",
         [tiny] { return table({.rows = 1000, .columns = {value("N", "tinyint", "integer", tiny)},
                                .uniques = {UniqueFill({.Name = u"UX"_qs, .Columns = engine::TextList({u"N"_qs})})}}); },
         [](FillState &) {}, 255, "dbo.T got 255 of 1,000 rows, as its unique values ran out.",
         [](const std::vector<FillRow> &rows) {
             std::set<qint64> seen;
             for (const FillRow &r : rows)
                 seen.insert(whole(r[0]));
             EXPECT_EQ(seen.size(), 255u);
         }},
        {"one-per-parent key ends at 3 of 5",
         [] { return table({.name = "C", .rows = 5, .columns = {foreignKey("PId", false)},
                            .keys = {key("FK_C_P", {u"PId"_qs}, "dbo.P", {u"Id"_qs}, true)}}); },
         [](FillState &s) { s.ParentRows[u"dbo.P|Id"_qs] = pool({qint32(1), qint32(2), qint32(3)}); }, 3,
         "dbo.C got 3 of 5 rows, as every row of dbo.P is used once by FK_C_P.",
         [](const std::vector<FillRow> &rows) {
             // Which parent comes first depends on the seed, so the rows are compared as a set:
             // three rows must use 1, 2 and 3 once each.
             std::set<qint64> seen;
             for (const FillRow &r : rows)
                 seen.insert(whole(r[0]));
             EXPECT_EQ(seen, (std::set<qint64>{1, 2, 3}));
         }},
        {"required key, empty pool",
         [] { return table({.rows = 5, .columns = {foreignKey("PId", false)}, .keys = {key("FK", {u"PId"_qs}, "dbo.P", {u"Id"_qs})}}); },
         [](FillState &s) { s.ParentRows[u"dbo.P|Id"_qs] = ParentPool(1); }, 0,
         "dbo.T got 0 of 5 rows, as dbo.P has no rows for FK to point to."},
        {"nullable key, empty pool",
         [] { return table({.rows = 20, .columns = {foreignKey("PId", true)}, .keys = {key("FK", {u"PId"_qs}, "dbo.P", {u"Id"_qs})}}); },
         [](FillState &s) { s.ParentRows[u"dbo.P|Id"_qs] = ParentPool(1); }, 20, "",
         [](const std::vector<FillRow> &rows) {
             // A nullable key has NULL to fall back on, so the empty parent costs no row and gives
             // no note, while the required key in the case before it makes no row at all.
             for (const FillRow &r : rows)
                 EXPECT_TRUE(engine::isNull(r[0]));
         }},
        {"nullable key with a 30 % share",
         [] { return table({.rows = 100, .columns = {foreignKey("PId", true, 30)}, .keys = {key("FK", {u"PId"_qs}, "dbo.P", {u"Id"_qs})}}); },
         [](FillState &s) { s.ParentRows[u"dbo.P|Id"_qs] = pool({qint32(10), qint32(20), qint32(30)}); }, 100, "",
         [](const std::vector<FillRow> &rows) {
             // 30 NULLs are expected in 100 rows with a standard deviation of about 4.6, so the
             // bounds 15 and 45 lie a little over three deviations out. The seed is fixed, so the
             // count does not vary from run to run.
             int nulls = 0;
             for (const FillRow &r : rows) {
                 if (engine::isNull(r[0]))
                     ++nulls;
                 else
                     EXPECT_TRUE(std::set<qint64>({10, 20, 30}).contains(whole(r[0])));
             }
             EXPECT_GE(nulls, 15);
             EXPECT_LE(nulls, 45);
         }},
        {"self key in an empty table points at itself first",
         [] { return table({.rows = 6, .columns = {identity(), foreignKey("ParentId", false)},
                            .keys = {key("FK_Self", {u"ParentId"_qs}, "dbo.T", {u"Id"_qs}, false, true)}}); },
         [](FillState &s) {
             // The table starts empty: the next identity is 1 and its pool has no rows. The key is
             // required, so the first row has no parent to take but itself.
             s.NextIdentity[u"dbo.T"_qs] = 1;
             s.IdentityStep[u"dbo.T"_qs] = 1;
             s.ParentRows[u"dbo.T|Id"_qs] = ParentPool(1);
         },
         6, "",
         [](const std::vector<FillRow> &rows) {
             EXPECT_EQ(whole(rows[0][1]), 1);
             // Later rows point at rows made before them, so their parent is strictly smaller than
             // their own Id: the row with Id 4 may take 1, 2 or 3. That order also lets the rows
             // be inserted one after another.
             for (size_t i = 1; i < rows.size(); ++i) {
                 EXPECT_GE(whole(rows[i][1]), 1);
                 EXPECT_LT(whole(rows[i][1]), whole(rows[i][0])) << i;
             }
         }},
        {"remakes from the 21st on carry the attempt",
         [] { return table({.rows = 2, .columns = {value("G", "nvarchar(20)", "gender")},
                            .uniques = {UniqueFill({.Name = u"UG"_qs, .Columns = engine::TextList({u"G"_qs})})}}); },
         [](FillState &s) {
             // Both plain words are reserved, so remaking alone can not find a free value. The
             // keys are built with the form of the column because the maker looks its values up as
             // keys of that form; another form could miss the clash.
             const ColumnForm form(engine::FillType::Parse(u"nvarchar(20)"), std::nullopt);
             s.UniqueKeys[u"dbo.T|UG"_qs] = {FillValues::Key(u"Female"_qs, form), FillValues::Key(u"Male"_qs, form)};
         },
         2, "",
         [](const std::vector<FillRow> &rows) {
             const QString first = text(rows[0][0]);
             const QString second = text(rows[1][0]);
             // Twenty remakes give plain words again and clash; from the 21st the attempt number
             // is appended, giving Female21 or Male21. Which word it is depends on the draw.
             EXPECT_TRUE(first == u"Female21" || first == u"Male21") << first.toStdString();
             // The second row may draw the other word and also end in 21, or draw the same one,
             // clash with the first row and go on to 22.
             EXPECT_TRUE(second.endsWith(u"21") || second.endsWith(u"22")) << second.toStdString();
             EXPECT_NE(first, second);
         }},
        {"sequence column is never remade",
         [] { return table({.rows = 3, .columns = {value("S", "int", "sequence")},
                            .uniques = {UniqueFill({.Name = u"US"_qs, .Columns = engine::TextList({u"S"_qs})})}}); },
         [](FillState &s) {
             // Number 1 is both the next number and already taken, so the first attempt at a row
             // must clash.
             s.NextSequence[u"dbo.T|S"_qs] = 1;
             s.UniqueKeys[u"dbo.T|US"_qs] = {FillValues::Key(qint32(1), ColumnForm(engine::FillType::Parse(u"int"), std::nullopt))};
         },
         3, "",
         [](const std::vector<FillRow> &rows) {
             // Number 1 clashed 41 times without being remade; the row was given up.
             EXPECT_EQ(whole(rows[0][0]), 2);
             // The abandoned row costs a number but does not count towards the three asked for, so
             // the rows hold 2, 3 and 4.
             EXPECT_EQ(whole(rows[2][0]), 4);
         }},
        {"strict date order pushes the end one day",
         [day] {
             // Both columns can draw only 1 February, which a strict order forbids, so the maker
             // has to move one of them: the end goes to 2 February. The order spells the columns
             // as "starts" and "ENDS", so names must be matched without regard to case.
             const ValueRule same({.From = day, .To = day});
             return table({.rows = 3, .columns = {value("Starts", "date", "date", same), value("Ends", "date", "date", same)},
                           .orders = {OrderFill({.Name = u"CK"_qs, .Lower = u"starts"_qs, .Upper = u"ENDS"_qs, .Strict = true})}});
         },
         [](FillState &) {}, 3, "",
         [day](const std::vector<FillRow> &rows) {
             for (const FillRow &r : rows) {
                 EXPECT_EQ(std::get<core::DateTime>(r[0]), day);
                 EXPECT_EQ(std::get<core::DateTime>(r[1]), day.AddDays(1));
             }
         }},
        {"reversed dates are swapped",
         [day] {
             // Starts falls between 1 and 11 February and Ends between 22 January and 1 February,
             // so a drawn pair is in the wrong order unless both hit 1 February. After the swap
             // the earlier date stands in Starts, which is what the check below asks for.
             return table({.rows = 5,
                           .columns = {value("Starts", "datetime2(0)", "date", ValueRule({.From = day, .To = day.AddDays(10)})),
                                       value("Ends", "datetime2(0)", "date", ValueRule({.From = day.AddDays(-10), .To = day}))},
                           .orders = {OrderFill({.Name = u"CK"_qs, .Lower = u"Starts"_qs, .Upper = u"Ends"_qs})}});
         },
         [](FillState &) {}, 5, "",
         [day](const std::vector<FillRow> &rows) {
             for (const FillRow &r : rows) {
                 EXPECT_LE(std::get<core::DateTime>(r[0]), day);
                 EXPECT_GE(std::get<core::DateTime>(r[1]), day);
             }
         }},
        {"0 rows make none and no note",
         [] { return table({.rows = 0, .columns = {value("N", "int", "integer")}}); }, [](FillState &) {}, 0, ""},
    };
}

} // namespace

TEST_F(RowMakerTest, EdgeCases)
{
    for (const EdgeCase &c : edgeCases()) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps the unique keys and pools of one from deciding the
        // outcome of the next.
        FillState state;
        c.prepare(state);
        const Made made = make(c.table(), state);
        EXPECT_EQ(made.made, c.made);
        EXPECT_EQ(qint32(made.rows.size()), c.made);
        // An empty note text stands for an empty list, so an unexpected note fails the case as
        // surely as a missing one.
        EXPECT_EQ(made.notes, *c.note ? QStringList{QString::fromUtf8(c.note)} : QStringList());
        // The checks index rows directly, so they are skipped when the table got none.
        if (c.check && !made.rows.empty())
            c.check(made.rows);
    }
}

// One person feeds the name and email columns of a row. When the email clashes, a remake of that
// column alone would leave an address that no longer goes with the name, so the first and last
// name have to change with it.
TEST_F(RowMakerTest, ClashOnEmailRemakesThePersonTogether)
{
    const TableFill t = table({.rows = 1,
                               .columns = {value("First", "nvarchar(50)", "first-name"), value("Last", "nvarchar(50)", "last-name"),
                                           value("Email", "nvarchar(100)", "email")},
                               .uniques = {UniqueFill({.Name = u"UE"_qs, .Columns = engine::TextList({u"Email"_qs})})}});
    // The maker's persons are rebuilt from outside: the table seed comes from the fill seed and
    // the full table name, and the person seed from that, the row (0) and the attempt (0, then 1).
    const qint32 tableSeed = engine::FillSeeds::Table(7, u"dbo.T");
    fakedata::Person first(u"en"_qs, engine::FillSeeds::Person(tableSeed, 0, 0), Reference);
    fakedata::Person second(u"en"_qs, engine::FillSeeds::Person(tableSeed, 0, 1), Reference);
    FillState state;
    const ColumnForm form(engine::FillType::Parse(u"nvarchar(100)"), std::nullopt);
    // Reserving the email of attempt 0 forces the clash, so the row must come out as the person of
    // attempt 1.
    state.UniqueKeys[u"dbo.T|UE"_qs] = {FillValues::Key(first.Email, form)};
    const Made made = make(t, state);
    ASSERT_EQ(made.rows.size(), 1u);
    EXPECT_EQ(text(made.rows[0][0]), second.FirstName);
    EXPECT_EQ(text(made.rows[0][1]), second.LastName);
    EXPECT_EQ(text(made.rows[0][2]), second.Email);
    // The reserved address and the one just made: an accepted value is recorded, the clashing
    // attempt adds nothing.
    EXPECT_EQ(state.UniqueKeys[u"dbo.T|UE"_qs].size(), 2);
}

TEST_F(RowMakerTest, DistinctPutsTheNumberBeforeTheAt)
{
    EXPECT_EQ(RowMaker::Distinct(u"ann@example.org"_qs, 21), u"ann21@example.org"_qs);
    // An @ at the very start is not taken as the place for the number. In "@ann@x" the later one
    // is used, and "@ann" gets its number at the end, like text without an @.
    EXPECT_EQ(RowMaker::Distinct(u"@ann@x"_qs, 3), u"@ann3@x"_qs);
    EXPECT_EQ(RowMaker::Distinct(u"@ann"_qs, 3), u"@ann3"_qs);
    EXPECT_EQ(RowMaker::Distinct(u"plain"_qs, 22), u"plain22"_qs);
}

TEST_F(RowMakerTest, StepAndCompare)
{
    using engine::FillType;
    // The size of a step follows the column's type and not the value alone: the same midnight
    // moves a day for date and a second for datetime, and 1.5 moves 0.01 for a scale of 2. An int
    // comes back as a Decimal, so a caller can not expect the alternative it passed in.
    EXPECT_EQ(std::get<core::DateTime>(RowMaker::Step(core::DateTime(2024, 1, 1), FillType::Parse(u"date"))), core::DateTime(2024, 1, 2));
    EXPECT_EQ(std::get<core::DateTime>(RowMaker::Step(core::DateTime(2024, 1, 1), FillType::Parse(u"datetime"))),
              core::DateTime(2024, 1, 1, 0, 0, 1));
    EXPECT_EQ(std::get<core::Decimal>(RowMaker::Step(core::Decimal::Parse(u"1.5"), FillType::Parse(u"decimal(5,2)"))),
              core::Decimal::Parse(u"1.51"));
    EXPECT_EQ(std::get<core::Decimal>(RowMaker::Step(qint32(4), FillType::Parse(u"int"))), core::Decimal(5));
    EXPECT_EQ(std::get<double>(RowMaker::Step(2.5, FillType::Parse(u"float"))), 3.5);
    EXPECT_EQ(std::get<core::TimeSpan>(RowMaker::Step(core::TimeSpan(10), FillType::Parse(u"time"))).Ticks(),
              10 + core::TimeSpan::TicksPerSecond);
    // The largest date has no next one: it stays.
    EXPECT_EQ(std::get<core::DateTime>(RowMaker::Step(core::DateTime::MaxValue(), FillType::Parse(u"date"))), core::DateTime::MaxValue());

    struct Pair
    {
        FillValue a, b;
        std::optional<std::strong_ordering> order;
    };
    // Numbers compare by value across types, dates without regard to their kind, and offsets by
    // instant: 12:00 at 120 minutes ahead is 10:00 UTC and so comes before 11:00 UTC. Text, GUIDs,
    // a date against a number and NaN have no order, and the empty optional tells that apart from
    // equal.
    const std::vector<Pair> pairs = {
        {qint32(3), qint64(2), std::strong_ordering::greater},
        {quint8(2), core::Decimal::Parse(u"2.00"), std::strong_ordering::equal},
        {core::Decimal::Parse(u"1.5"), 1.25, std::strong_ordering::greater},
        {1.0f, qint16(2), std::strong_ordering::less},
        {core::DateTime(2024, 1, 1), core::DateTime(2024, 1, 1, core::DateTimeKind::Utc), std::strong_ordering::equal},
        {core::DateTimeOffset(core::DateTime(2024, 1, 1, 12, 0, 0), 120), core::DateTimeOffset(core::DateTime(2024, 1, 1, 11, 0, 0), 0),
         std::strong_ordering::less},
        {core::TimeSpan(5), core::TimeSpan(4), std::strong_ordering::greater},
        {u"b"_qs, u"a"_qs, std::nullopt},
        {core::Guid(), core::Guid(), std::nullopt},
        {core::DateTime(2024, 1, 1), qint32(1), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, std::nullopt},
    };
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(RowMaker::Compare(pairs[i].a, pairs[i].b), pairs[i].order) << i;
}

// Three makers share one state here: a parent table, a child that picks from its rows, and the
// parent again with more rows.
TEST_F(RowMakerTest, MadeRowsFeedLaterTablesAndTheSameSets)
{
    FillState state;
    state.NextIdentity[u"dbo.P"_qs] = 100;
    state.IdentityStep[u"dbo.P"_qs] = 1;
    // The pool starts empty, so the parents the child finds later can only come from the rows made
    // in this test.
    state.ParentRows[u"dbo.P|Id"_qs] = ParentPool(1);
    const TableFill parent = table({.name = "P", .rows = 5, .columns = {identity(), value("N", "tinyint", "integer",
                                                                                          ValueRule({.Min = core::Decimal(1), .Max = core::Decimal(255)}))},
                                    .uniques = {UniqueFill({.Name = u"UN"_qs, .Columns = engine::TextList({u"N"_qs})})}});
    const Made parents = make(parent, state);
    ASSERT_EQ(parents.made, 5);
    EXPECT_EQ(state.ParentRows[u"dbo.P|Id"_qs].Count(), 5);
    // Five rows from 100 take 100 to 104, so the state must stand at 105; a stale number would
    // make the next maker repeat identities.
    EXPECT_EQ(state.NextIdentity[u"dbo.P"_qs], 105);

    const TableFill child = table({.name = "C", .rows = 30, .columns = {foreignKey("PId", false)},
                                   .keys = {key("FK", {u"PId"_qs}, "dbo.P", {u"Id"_qs})}});
    // The loop binds to a member of the temporary result, which keeps the whole result alive until
    // the loop ends.
    for (const FillRow &r : make(child, state).rows)
        EXPECT_TRUE(whole(r[0]) >= 100 && whole(r[0]) < 105) << whole(r[0]);

    // A second maker over the same state sees the unique values already made: 250 are left.
    const Made more = make(parent.with([](auto &t) { t.Rows = 1000; }), state);
    EXPECT_EQ(more.made, 250);
    EXPECT_EQ(state.UniqueKeys[u"dbo.P|UN"_qs].size(), 255);
    // The 5 first rows and the 250 later ones are in the pool together, so a further child could
    // point at either batch.
    EXPECT_EQ(state.ParentRows[u"dbo.P|Id"_qs].Count(), 255);
}

// Rows are a function of the seed, the table and the column, not of the run or of the column's
// position. The test compares two equal runs, then a run with one more column, then another seed.
TEST_F(RowMakerTest, SameInputsSameRowsAndColumnsKeepTheirValues)
{
    const std::vector<ColumnFill> columns = {value("Name", "nvarchar(50)", "full-name"), value("N", "int", "integer"),
                                             value("At", "datetime2(7)", "date-time", ValueRule({.NullPercent = 20}))};
    const auto texts = [](const Made &m, std::vector<int> positions) {
        QStringList out;
        for (const FillRow &r : m.rows)
            for (const int p : positions)
                out << text(r[size_t(p)]);
        return out;
    };
    // Separate states keep the runs apart: a shared one could carry something from the first run
    // into the second and hide or cause a difference.
    FillState a, b, c;
    const Made first = make(table({.rows = 50, .columns = columns}), a);
    const Made second = make(table({.rows = 50, .columns = columns}), b);
    EXPECT_EQ(texts(first, {0, 1, 2}), texts(second, {0, 1, 2}));

    std::vector<ColumnFill> wider = columns;
    // The new column goes in at position 1 and pushes N and At to 2 and 3, hence the different
    // positions compared below. Their values must not change, so a column can not draw from a
    // stream shared with the columns before it.
    wider.insert(wider.begin() + 1, value("Word", "nvarchar(20)", "word"));
    const Made third = make(table({.rows = 50, .columns = wider}), c);
    EXPECT_EQ(texts(first, {0, 1, 2}), texts(third, {0, 2, 3}));

    FillState d;
    EXPECT_NE(texts(first, {0, 1, 2}), texts(make(table({.rows = 50, .columns = columns}), d, std::nullopt, 8), {0, 1, 2}));
}

TEST_F(RowMakerTest, LimitLowersTheTargetButNotTheNote)
{
    FillState state;
    // The limit of 4 ends the run before the table's 10 rows. That is a wish of the caller and not
    // a shortage, so no note may speak of it.
    const Made made = make(table({.rows = 10, .columns = {value("N", "int", "integer")}}), state, 4);
    EXPECT_EQ(made.made, 4);
    EXPECT_TRUE(made.notes.isEmpty());
}

// next and step are what the state holds before the fill, and values the identities the table must
// get before it ends.
struct IdentityCase
{
    const char *name;
    const char *type;
    qint64 next;
    qint64 step;
    bool exhausted;
    qint32 rows;
    std::vector<qint64> values;
};

TEST_F(RowMakerTest, IdentityEndsWhereItsTypeHasNoValueLeft)
{
    const qint64 most = std::numeric_limits<qint64>::max();
    // Each case asks for more rows than its type has numbers left. With a step of 1000 the int
    // column takes 2147482000 and 2147483000; the next would be 2147484000, beyond 2147483647, so
    // it stops there although smaller numbers would still fit.
    const std::vector<IdentityCase> cases = {
        {"tinyint after 250", "tinyint", 251, 1, false, 10, {251, 252, 253, 254, 255}},
        {"bigint at its last value", "bigint", most, 1, false, 3, {most}},
        {"smallint counting down", "smallint", -32766, -1, false, 5, {-32766, -32767, -32768}},
        {"int by 1000 past the top", "int", 2147482000, 1000, false, 5, {2147482000, 2147483000}},
        {"none left in the state", "int", 1, 1, true, 5, {}},
        {"decimal(3,0)", "decimal(3,0)", 998, 1, false, 5, {998, 999}},
        // Bounds wider than 64 bits: the table ends where the 64-bit range does.
        {"decimal(38,0) at the 64-bit top", "decimal(38,0)", most - 1, 1, false, 5, {most - 1, most}},
    };
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.name);
        FillState state;
        state.NextIdentity[u"dbo.T"_qs] = c.next;
        state.IdentityStep[u"dbo.T"_qs] = c.step;
        // The mark in the state decides on its own: next is 1 in that case, yet no row may be
        // made.
        if (c.exhausted)
            state.Exhausted.insert(u"dbo.T"_qs);
        const Made made = make(table({.rows = c.rows, .columns = {identity("Id", c.type)}}), state);
        std::vector<qint64> values;
        for (const FillRow &r : made.rows)
            values.push_back(whole(r[0]));
        EXPECT_EQ(values, c.values);
        // The count in the note is that of the rows made, including 0, and the note names the
        // column that ran out.
        EXPECT_EQ(made.notes, QStringList{QStringLiteral("dbo.T got %1 of %2 rows, as its identity column Id has no values left.")
                                              .arg(c.values.size())
                                              .arg(c.rows)});
    }
}

// B is filled by the server and D by its default, so neither is in the rows the maker hands out. A
// key that covers such a column still picks a parent, but can set only its written columns: A from
// FK_AB, and nothing from FK_D.
TEST_F(RowMakerTest, KeysOverUnwrittenColumnsSetOnlyTheWrittenOnes)
{
    FillState state;
    engine::ParentPool composite(2);
    for (qint32 i = 1; i <= 3; ++i) {
        // The tuples are (1,10), (2,20) and (3,30), so a value of 10 or more in A would mean that
        // the wrong half of a tuple was used.
        const FillValue tuple[] = {i, i * 10};
        composite.Add(tuple);
    }
    state.ParentRows[u"dbo.P|X,Y"_qs] = composite;
    state.ParentRows[u"dbo.Q|Z"_qs] = pool({qint32(5)});
    const TableFill t = table({.rows = 6,
                               .columns = {foreignKey("A", false), column("B", "int", ColumnRole::Server, "server", {}, false),
                                           column("D", "int", ColumnRole::Default, "default", {}, false), value("N", "int", "integer")},
                               .keys = {key("FK_AB", {u"A"_qs, u"B"_qs}, "dbo.P", {u"X"_qs, u"Y"_qs}),
                                        key("FK_D", {u"D"_qs}, "dbo.Q", {u"Z"_qs})}});
    const Made made = make(t, state);
    ASSERT_EQ(made.made, 6);
    for (const FillRow &r : made.rows) {
        // Positions in a row count written columns only: N is at 1 here although it is the fourth
        // column of the table.
        ASSERT_EQ(r.size(), 2u); // A and N are written
        EXPECT_TRUE(whole(r[0]) >= 1 && whole(r[0]) <= 3);
    }
}

// A bad value and a bad generator fail at different times. The list text is read only when a row
// is made, so the maker is built and the first Next throws; an unknown generator key already fails
// in the constructor. Callers have to be ready for both.
TEST_F(RowMakerTest, FailuresOfMakersPassThrough)
{
    FillState state;
    const ValueRule list({.Values = engine::TextList({u"not a number"_qs})});
    RowMaker maker(table({.rows = 3, .columns = {value("N", "int", "list", list)}}), options(), state, Reference);
    auto rows = maker.Rows();
    EXPECT_THROW(rows.Next(), engine::PlentorException);
    EXPECT_THROW(RowMaker(table({.columns = {value("N", "int", "no-such-key")}}), options(), state, Reference),
                 engine::PlentorException);
}

// Runs the real planner in front of the maker, so this is where columns, keys, orders and uniques
// are derived from a schema instead of being written by hand.
TEST_F(RowMakerTest, RowsOfAPlannedSchema)
{
    using namespace engine::plantest;
    const auto schema = makeSchema(
        {makeTable(S("dbo"), S("Customer"),
                   {{S("Id"), S("int"), false, true}, {S("Email"), S("nvarchar(100)")}, {S("FirstName"), S("nvarchar(50)")},
                    {S("LastName"), S("nvarchar(50)")}, {S("BirthDate"), S("date")}, {S("Joined"), S("date")}},
                   {}, 0, {{S("PK_Customer"), {S("Id")}, true, true}, {S("UX_Email"), {S("Email")}}},
                   {{S("CK_Order"), S("([BirthDate]>[Joined])")}}),
         makeTable(S("dbo"), S("Order"),
                   {{S("Id"), S("int"), false, true}, {S("CustomerId")}, {S("Total"), S("decimal(10,2)")},
                    {S("Doubled"), S("decimal(11,2)"), true, false, S("([Total]*(2))")}},
                   {{S("FK_Order_Customer"), {S("CustomerId")}, S("dbo"), S("Customer"), {S("Id")}}}, 0,
                   {{S("PK_Order"), {S("Id")}, true, true}})});
    // The tables are asked for with the child first; the plan has to turn them round, because
    // orders pick their customers from rows that must exist by then.
    const engine::FillPlan plan = engine::FillPlanner::Plan(schema, fillTables({S("dbo.Order"), S("dbo.Customer")}), Reference, &engine::HoldsLanguage);
    ASSERT_TRUE(plan.CanFill()) << plan.Problems().size();
    ASSERT_EQ(plan.Tables().size(), 2u);
    EXPECT_EQ(plan.Tables()[0].FullName(), u"dbo.Customer"_qs);
    ASSERT_EQ(plan.Tables()[0].Orders().size(), 1u);

    // The state as a read of an empty database leaves it.
    FillState state;
    for (const TableFill &t : plan.Tables()) {
        // The maker expects its numbers, unique sets and pools in the state before the first row.
        // A pool is named after the parent and its columns, which ties the rows of Customer to the
        // key of Order.
        state.AddTable(t, {}, engine::IdentityFacts{});
        for (const KeyFill &k : t.Keys())
            state.ParentRows.emplace(FillState::PoolName(k.Parent(), k.ParentColumns()), ParentPool(int(k.ParentColumns().size())));
    }
    // Filling in plan order over one state is what makes the keys of the second table work: the
    // first call puts the customer Ids into the pool.
    const Made customers = make(plan.Tables()[0], state);
    const Made orders = make(plan.Tables()[1], state);
    ASSERT_EQ(customers.made, 1000);
    ASSERT_EQ(orders.made, 1000);
    EXPECT_TRUE(customers.notes.isEmpty() && orders.notes.isEmpty());

    RowMaker columns(plan.Tables()[1], options(), state, Reference);
    QStringList written;
    for (const ColumnFill &c : columns.Columns())
        written << c.Name();
    // Doubled is computed from Total, so it must not be among the columns a caller writes; the
    // server would refuse a value for it.
    EXPECT_EQ(written, (QStringList{u"Id"_qs, u"CustomerId"_qs, u"Total"_qs}));

    std::set<QString> emails;
    for (size_t i = 0; i < customers.rows.size(); ++i) {
        const FillRow &r = customers.rows[i];
        // The identity starts at 1 and has no gaps, so an email that clashed and was remade did
        // not use up a number.
        EXPECT_EQ(whole(r[0]), qint64(i) + 1);
        // Emails are compared by their key in the form of the column, the same form the unique
        // check uses, so two addresses that the index would take as equal count as one.
        emails.insert(FillValues::Key(r[1], ColumnForm::Of(plan.Tables()[0].Written()[1])));
        // The check wants BirthDate after Joined, whatever the names suggest. Positions 4 and 5
        // are those columns, and the comparison is strict as in the check.
        EXPECT_GT(std::get<core::DateTime>(r[4]), std::get<core::DateTime>(r[5])) << i;
    }
    EXPECT_EQ(emails.size(), 1000u);
    for (const FillRow &r : orders.rows)
        EXPECT_TRUE(whole(r[1]) >= 1 && whole(r[1]) <= 1000) << whole(r[1]);
}

TEST_F(RowMakerTest, NullsOfAUniqueColumnKeepTheirShareOnlyOutsideItsFilter)
{
    // A unique index counts NULLs as equal: a NULL inside it may appear once. Only a filter that
    // leaves the column's NULL rows out (IS NOT NULL, or a comparison that NULL never meets) lets
    // the NULLs of the column's share pass without clashing, while the values stay unique.
    struct Case
    {
        const char *filter;
        bool nullsOutside;
    };
    // What counts is whether a row with a NULL Code can meet the filter. NULL > 0 is not true, so
    // the AND case shuts it out. The OR case lets it in through IsDeleted = 0, although it
    // mentions IS NOT NULL.
    const std::vector<Case> cases = {
        {"([Code] IS NOT NULL)", true},
        {"([Code]>(0) AND [IsDeleted]=(0))", true},
        {"([IsDeleted]=(0))", false},
        {"([IsDeleted]=(0) OR [Code] IS NOT NULL)", false},
        {"([Code] IS NULL)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        FillState state;
        // The UniqueFill holds just a name and columns; the filter stands on the index of the
        // table, which has the same name UX. Both are needed for the maker to know the filter.
        const sql::IndexInfo index({.Name = u"UX"_qs, .IsUnique = true, .Filter = QString::fromLatin1(c.filter),
                                    .Columns = sql::SchemaList<sql::IndexColumn>(
                                        std::vector<sql::IndexColumn>{sql::IndexColumn({.Name = u"Code"_qs})})});
        const TableFill t = table({.rows = 400, .columns = {value("Code", "int", "integer",
                                                                 ValueRule({.Min = core::Decimal(1), .Max = core::Decimal(100000),
                                                                            .NullPercent = 30}))},
                                   .uniques = {UniqueFill({.Name = u"UX"_qs, .Columns = engine::TextList({u"Code"_qs})})}})
                                .with([&](TableFill::Fields &f) {
                                    f.Table = f.Table.with([&](sql::TableInfo::Fields &ti) {
                                        ti.Indexes = sql::SchemaList<sql::IndexInfo>(std::vector<sql::IndexInfo>{index});
                                    });
                                });
        // The set lives across both batches of a case, so a value of the second batch that repeats
        // one of the first fails the insert below.
        std::set<QString> seen;
        // The NULLs of a batch; its values must be new to every batch before it.
        const auto nullsOf = [&seen](const Made &batch) {
            int nulls = 0;
            for (const FillRow &r : batch.rows) {
                if (engine::isNull(r[0]))
                    ++nulls;
                else
                    EXPECT_TRUE(seen.insert(text(r[0])).second) << text(r[0]).toStdString();
            }
            return nulls;
        };
        const Made made = make(t, state);
        ASSERT_EQ(made.made, 400);
        if (c.nullsOutside) {
            // 30 % of 400 rows is 120, and the standard deviation is the root of 84, about 9.2, so
            // the tolerance of four deviations accepts roughly 84 to 156 NULLs.
            EXPECT_NEAR(nullsOf(made), 120, 4 * std::sqrt(400 * 0.3 * 0.7));
            // NULLs outside the filter must leave no key behind; a stored one would make the next
            // NULL clash.
            EXPECT_EQ(state.UniqueKeys[u"dbo.T|UX"_qs].size(), seen.size());
        } else {
            // The one NULL the index holds is a key like any value.
            EXPECT_EQ(nullsOf(made), 1);
            EXPECT_EQ(state.UniqueKeys[u"dbo.T|UX"_qs].size(), seen.size() + 1);
        }

        // The same rows again on top (a second fill with the same seed): every value clashes and
        // is remade, and a remade value stays a value, so the share holds here too; inside the
        // index the NULL is taken already.
        const Made again = make(t, state);
        ASSERT_EQ(again.made, 400);
        if (c.nullsOutside)
            EXPECT_NEAR(nullsOf(again), 120, 4 * std::sqrt(400 * 0.3 * 0.7));
        else
            EXPECT_EQ(nullsOf(again), 0);
    }
}

namespace {

// NULL becomes -1, which is free to stand for it because the keys in these tests start at 1.
std::vector<qint64> wholes(const std::vector<FillRow> &rows, size_t column)
{
    std::vector<qint64> out;
    for (const FillRow &r : rows)
        out.push_back(engine::isNull(r[column]) ? -1 : whole(r[column]));
    return out;
}

// The values are quint8 to match the tinyint key columns, so count must not exceed 255.
ParentPool numbered(int count)
{
    std::vector<FillValue> values;
    for (int i = 1; i <= count; ++i)
        values.push_back(quint8(i));
    return pool(values);
}

} // namespace

// A row the server would refuse fails the whole fill: parent picks keep the checks on their key
// columns, and a table whose parents can not keep them ends short with a note.
TEST_F(RowMakerTest, ParentPicksKeepTheChecksOnTheirKeyColumns)
{
    struct Case
    {
        const char *what;
        Spec spec;
        int parents;
        qint32 made;
        const char *note;
        std::function<bool(qint64)> holds;
    };
    // With self set the key points at dbo.T, the table being filled, and so reads a different pool
    // from the one the cases prepare.
    const auto levelKey = [](bool onePerParent, bool self = false) {
        return key("FK_Task_Level", {u"LevelId"_qs}, self ? "dbo.T" : "dbo.Level", {u"Id"_qs}, onePerParent, self);
    };
    const auto levelId = [](bool nullable) {
        return column("LevelId", "tinyint", ColumnRole::ForeignKey, "foreign-key", {}, nullable);
    };
    // The parents are numbered 1 to 50. Two checks hold together: the list allows 12, 30 and 45,
    // but the range ends below 40, so 12 and 30 remain. With one row per parent and a bound of 46,
    // the five parents 46 to 50 give 5 of 8 rows, and the note speaks of used-up parents, not of
    // the check.
    const std::vector<Case> cases = {
        {"an upper bound", {.rows = 200, .columns = {levelId(false)}, .keys = {levelKey(false)}, .checks = {"([LevelId]<=(5))"}},
         50, 200, "", [](qint64 v) { return v >= 1 && v <= 5; }},
        {"a range and a list", {.rows = 100, .columns = {levelId(false)}, .keys = {levelKey(false)},
                                .checks = {"([LevelId]>(10) AND [LevelId]<(40))", "([LevelId]=(12) OR [LevelId]=(30) OR [LevelId]=(45))"}},
         50, 100, "", [](qint64 v) { return v == 12 || v == 30; }},
        {"one row per parent among those that keep it", {.rows = 8, .columns = {levelId(false)}, .keys = {levelKey(true)},
                                                          .checks = {"([LevelId]>=(46))"}},
         50, 5, "dbo.T got 5 of 8 rows, as every row of dbo.Level is used once by FK_Task_Level.", [](qint64 v) { return v >= 46; }},
        {"no parent keeps it", {.rows = 20, .columns = {levelId(false)}, .keys = {levelKey(false)}, .checks = {"([LevelId]>(100))"}},
         50, 0, "dbo.T got 0 of 20 rows, as dbo.Level has no rows for FK_Task_Level to point to within its check constraints.",
         [](qint64) { return false; }},
        {"no parent keeps it, one per parent", {.rows = 20, .columns = {levelId(false)}, .keys = {levelKey(true)}, .checks = {"([LevelId]>(100))"}},
         50, 0, "dbo.T got 0 of 20 rows, as dbo.Level has no rows for FK_Task_Level to point to within its check constraints.",
         [](qint64) { return false; }},
        {"a nullable key with no parent that keeps it", {.rows = 20, .columns = {levelId(true)}, .keys = {levelKey(false)},
                                                         .checks = {"([LevelId]>(100))"}},
         50, 20, "", [](qint64 v) { return v == -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FillState state;
        state.ParentRows[u"dbo.Level|Id"_qs] = numbered(c.parents);
        const Made made = make(table(c.spec), state);
        EXPECT_EQ(made.made, c.made);
        EXPECT_EQ(made.notes, *c.note ? QStringList{QString::fromLatin1(c.note)} : QStringList());
        for (const qint64 v : wholes(made.rows, 0))
            EXPECT_TRUE(c.holds(v)) << v;
    }

    // A key whose check every parent keeps picks exactly as one without a check.
    FillState plain, checked;
    // Two states with equal pools, one for the table with a check and one without. Both go through
    // the same two runs, so they stay comparable in the second round.
    plain.ParentRows[u"dbo.Level|Id"_qs] = checked.ParentRows[u"dbo.Level|Id"_qs] = numbered(50);
    for (const bool onePerParent : {false, true}) {
        const Spec without{.rows = 40, .columns = {levelId(false)}, .keys = {levelKey(onePerParent)}};
        Spec with = without;
        with.checks = {"([LevelId]>=(1))"};
        // Parents are 1 and up, so this check rules none out. The picks must be identical, which
        // means that testing parents against a check may not cost an extra draw when they all
        // pass.
        EXPECT_EQ(wholes(make(table(with), checked).rows, 0), wholes(make(table(without), plain).rows, 0));
    }

    // A key into its own table keeps it too: the first row, pointing at itself, and later ones.
    FillState self;
    self.NextSequence[u"dbo.T|Id"_qs] = 1;
    self.ParentRows[u"dbo.T|Id"_qs] = ParentPool(1);
    const Made own = make(table({.rows = 30, .columns = {value("Id", "int", "sequence"), levelId(false)}, .keys = {levelKey(false, true)},
                                 .checks = {"([LevelId]<=(3))"}}),
                          self);
    ASSERT_EQ(own.made, 30);
    // Row 1 has no other row to choose, and its own Id 1 keeps the check. All 30 rows are made,
    // though only the rows 1 to 3 can serve as parents.
    EXPECT_EQ(whole(own.rows[0][1]), 1);
    for (const qint64 v : wholes(own.rows, 1))
        EXPECT_TRUE(v >= 1 && v <= 3) << v;
    // With no row of its own to point at that keeps it, the table ends there.
    FillState high;
    // Numbering starts at 10, so the first row could point only at itself, and 10 breaks the bound
    // of 3. No later row could do better, as the Ids only grow.
    high.NextSequence[u"dbo.T|Id"_qs] = 10;
    high.ParentRows[u"dbo.T|Id"_qs] = ParentPool(1);
    const Made none = make(table({.rows = 5, .columns = {value("Id", "int", "sequence"), levelId(false)}, .keys = {levelKey(false, true)},
                                  .checks = {"([LevelId]<=(3))"}}),
                           high);
    EXPECT_EQ(none.made, 0);
    EXPECT_EQ(none.notes, QStringList{u"dbo.T got 0 of 5 rows, as dbo.T has no rows for FK_Task_Level to point to within its check constraints."_qs});
}

// A strict order between two columns never moves a value past what its column may hold: the
// column's checks, its type's end, the user's limit.
TEST_F(RowMakerTest, OrdersStayWithinWhatEachColumnMayHold)
{
    // low and high are the rules the two columns draw from, and holds judges the finished pair
    // against the order and the bounds together.
    struct Case
    {
        const char *what;
        const char *type;
        ValueRule low, high;
        std::vector<const char *> checks;
        bool strict;
        std::function<bool(const FillValue &, const FillValue &)> holds;
    };
    const ValueRule oneToTen({.Min = core::Decimal(1), .Max = core::Decimal(10)});
    const ValueRule ten({.Min = core::Decimal(10), .Max = core::Decimal(10)});
    const auto ordered = [](const FillValue &l, const FillValue &h) { return whole(l) < whole(h); };
    const core::DateTime minute(2024, 2, 1, 10, 20, 0);
    // When the upper column can go no higher, the lower one has to give way: two tens become 9 and
    // 10 because a check stops High at 10, and two 255s become 254 and 255 because tinyint ends
    // there. smalldatetime has no seconds, so its smallest move is a minute: 10:19 and 10:20.
    const std::vector<Case> cases = {
        {"both 1 to 10", "smallint", oneToTen, oneToTen, {"([Low]>=(1) AND [Low]<=(10))", "([High]>=(1) AND [High]<=(10))"}, true,
         [&](const FillValue &l, const FillValue &h) { return ordered(l, h) && whole(h) <= 10 && whole(l) >= 1; }},
        {"both at the upper bound", "smallint", ten, ten, {"([High]<=(10))"}, true,
         [](const FillValue &l, const FillValue &h) { return whole(l) == 9 && whole(h) == 10; }},
        {"both at the type's end", "tinyint", ValueRule({.Min = core::Decimal(255), .Max = core::Decimal(255)}),
         ValueRule({.Min = core::Decimal(255), .Max = core::Decimal(255)}), {}, true,
         [](const FillValue &l, const FillValue &h) { return whole(l) == 254 && whole(h) == 255; }},
        {"smalldatetime keeps whole minutes", "smalldatetime", ValueRule({.From = minute, .To = minute}),
         ValueRule({.From = minute, .To = minute}), {}, true,
         [&](const FillValue &l, const FillValue &h) {
             return std::get<core::DateTime>(l) == minute.AddMinutes(-1) && std::get<core::DateTime>(h) == minute;
         }},
        {"swapped values keep each column's checks", "int", ValueRule({.Min = core::Decimal(1), .Max = core::Decimal(10)}),
         ValueRule({.Min = core::Decimal(1), .Max = core::Decimal(5)}), {"([High]<=(5))"}, false,
         [](const FillValue &l, const FillValue &h) { return whole(l) <= whole(h) && whole(h) <= 5; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FillState state;
        // The comparison goes through a string view so that it compares the text of the type; two
        // char pointers would be compared by address.
        const Made made = make(table({.rows = 300, .columns = {value("Low", c.type, c.type == std::string_view("smalldatetime") ? "date-time" : "integer", c.low),
                                                                value("High", c.type, c.type == std::string_view("smalldatetime") ? "date-time" : "integer", c.high)},
                                      .orders = {OrderFill({.Name = u"CK_Order"_qs, .Lower = u"Low"_qs, .Upper = u"High"_qs, .Strict = c.strict})},
                                      .checks = c.checks}),
                               state);
        // A pair that can not be mended must not be dropped either: all 300 rows are required, and
        // the notes are printed if some are missing.
        ASSERT_EQ(made.made, 300) << made.notes.join(u' ').toStdString();
        for (const FillRow &r : made.rows)
            ASSERT_TRUE(c.holds(r[0], r[1])) << text(r[0]).toStdString() << " " << text(r[1]).toStdString();
    }

    // Checks no row can keep end the table with a note rather than a refused row.
    FillState state;
    // Low must be at least 10, High at most 10, and Low below High, so no pair exists. The maker
    // has to give up by itself and name both columns and the order.
    const Made none = make(table({.rows = 5, .columns = {value("Low", "int", "integer", ten), value("High", "int", "integer", ten)},
                                  .orders = {OrderFill({.Name = u"CK_Order"_qs, .Lower = u"Low"_qs, .Upper = u"High"_qs, .Strict = true})},
                                  .checks = {"([Low]>=(10))", "([High]<=(10))"}}),
                           state);
    EXPECT_EQ(none.notes, QStringList{u"dbo.T got 0 of 5 rows, as its columns Low and High can not keep the order of CK_Order."_qs});
}

// A numbered column ends its table where it has no number left, instead of repeating one.
TEST_F(RowMakerTest, NumberedColumnsEndTheirTableWhereNoNumberIsLeft)
{
    struct Case
    {
        const char *what;
        const char *type;
        qint64 next;
        std::vector<const char *> checks;
        qint32 made;
    };
    // The numbers left are counted with both ends: 250 to 255 is 6, 99990 to 100000 is 11, and 10
    // if the bound is strict. Two characters end at 99, so 95 to 99 is 5. decimal(3,1) has two
    // digits before the point, so 97, 98 and 99 are 3.
    const std::vector<Case> cases = {
        {"tinyint", "tinyint", 250, {}, 6},
        {"a check's upper bound", "int", 99990, {"([N]<=(100000))"}, 11},
        {"a check's strict upper bound", "int", 99990, {"([N]<(100000))"}, 10},
        {"two digits of text", "char(2)", 95, {}, 5},
        {"decimal(3,1)", "decimal(3,1)", 97, {}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FillState state;
        // The next number is kept per table and column, under "dbo.T|N", so it is set here just
        // below the end of each type.
        state.NextSequence[u"dbo.T|N"_qs] = c.next;
        const Made made = make(table({.rows = 20, .columns = {value("N", c.type, "sequence")},
                                      .uniques = {UniqueFill({.Name = u"UN"_qs, .Columns = engine::TextList({u"N"_qs})})},
                                      .checks = c.checks}),
                               state);
        EXPECT_EQ(made.made, c.made);
        // The note blames the numbered column and not the unique set UN, so the end has to be
        // noticed before a repeated number gets as far as a clash.
        EXPECT_EQ(made.notes, QStringList{QStringLiteral("dbo.T got %1 of 20 rows, as its numbered column N has no values left.").arg(c.made)});
        std::set<QString> seen;
        // The displayed texts are compared, so a number cut or rounded to fit its column would
        // show as a repeat.
        for (const FillRow &r : made.rows)
            EXPECT_TRUE(seen.insert(text(r[0])).second) << text(r[0]).toStdString();
    }
}
