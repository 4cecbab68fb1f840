// The fill state's own steps: the identity and sequence entries a table starts from, integer
// texts and pool names.

#include "engine/values/fillstate.h"

#include "engine/plan/generatorkeys.h"
#include "tests/engine/plan/planbuilders.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vintrell;
using engine::ColumnRole;
using engine::FillState;
using engine::IdentityFacts;
using engine::TableFill;
using engine::testing::column;
using engine::testing::table;
using engine::testing::texts;

namespace {

// The two ends of the 64-bit range, where one more step would overflow.
constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
constexpr qint64 Min64 = std::numeric_limits<qint64>::min();

// With facts, AddTable continues from them and leaves the schema's texts alone: the first case has
// a schema seed of 100 but expects 5. Without facts it falls back on the seed and increment texts.
TEST(FillStateAddTable, IdentityContinuesFromTheFacts)
{
    struct Case
    {
        const char *what;
        std::optional<IdentityFacts> facts;
        const char *schemaSeed;
        const char *schemaIncrement;
        qint64 next;
        qint64 step;
        bool exhausted;
    };
    // Counting up, the next value steps past the higher of the last two facts, so 7 and 12 give
    // 13; counting down it steps past the lower, so -5 and -1 give -6. When the step would leave
    // the range, the next value stays at that end and the table counts as exhausted. Landing
    // exactly on the end is allowed: Max64 - 1 gives Max64, not exhausted.
    const std::vector<Case> cases = {
        {"never handed out, empty", IdentityFacts{5, 1, {}, {}}, "100", "1", 5, 1, false},
        {"last beyond the maximum", IdentityFacts{1, 1, 10, 7}, nullptr, nullptr, 11, 1, false},
        {"explicit rows above last", IdentityFacts{1, 1, 7, 12}, nullptr, nullptr, 13, 1, false},
        {"counting down", IdentityFacts{-1, -1, -5, -1}, nullptr, nullptr, -6, -1, false},
        {"zero increment", IdentityFacts{1, 0, 5, 7}, nullptr, nullptr, 5, 1, false},
        {"last only", IdentityFacts{1, 3, 9, {}}, nullptr, nullptr, 12, 3, false},
        {"emptied: the schema's seed", std::nullopt, " 100 ", "5", 100, 5, false},
        {"emptied: unreadable seed", std::nullopt, "abc", "x", 1, 1, false},
        {"emptied: no seed text", std::nullopt, nullptr, nullptr, 1, 1, false},
        {"no value left upwards", IdentityFacts{1, 1, Max64, 3}, nullptr, nullptr, Max64, 1, true},
        {"no value left downwards", IdentityFacts{-1, -2, Min64 + 1, {}}, nullptr, nullptr, Min64, -2, true},
        {"the top is still free", IdentityFacts{1, 1, Max64 - 1, {}}, nullptr, nullptr, Max64, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A null stays an absent text, so a missing seed is tried apart from one that can not be
        // read.
        auto text = [](const char *t) { return t ? std::optional<QString>(QString::fromLatin1(t)) : std::nullopt; };
        const TableFill t = table("dbo", "T", {column("Id", "bigint", ColumnRole::Identity, {}, {}, text(c.schemaSeed),
                                                      text(c.schemaIncrement))});
        FillState state;
        state.AddTable(t, {}, c.facts);
        // The lookups differ in letter case from the table's name, dbo.T, so they pass only if the
        // names are compared without case.
        EXPECT_EQ(state.NextIdentity.at(u"DBO.t"_qs), c.next);
        EXPECT_EQ(state.IdentityStep.at(u"dbo.T"_qs), c.step);
        EXPECT_EQ(state.Exhausted.contains(u"dbo.t"_qs), c.exhausted);
    }
}

TEST(FillStateAddTable, SequencesAndUniqueSets)
{
    const TableFill t = table("dbo", "T",
                              {column("A", "int", ColumnRole::Value, engine::GeneratorKeys::Sequence),
                               column("B", "bigint", ColumnRole::Value, engine::GeneratorKeys::Sequence),
                               column("C", "int", ColumnRole::Value, engine::GeneratorKeys::Sequence),
                               column("D", "bigint", ColumnRole::Value, engine::GeneratorKeys::Sequence),
                               column("E", "int")},
                              {engine::UniqueFill({.Name = u"UQ_A"_qs, .Columns = texts({"A"})})});
    FillState state;
    // A stands at 41 and is named in lower case here; B is listed without a value and C is not
    // listed, so both start at 1; D stands at the top and has no next value.
    state.AddTable(t, {{u"a"_qs, 41}, {u"B"_qs, std::nullopt}, {u"D"_qs, Max64}}, std::nullopt);
    EXPECT_EQ(state.NextSequence.at(u"dbo.T|A"_qs), 42);
    EXPECT_EQ(state.NextSequence.at(u"dbo.T|b"_qs), 1);
    EXPECT_EQ(state.NextSequence.at(u"dbo.T|C"_qs), 1);
    EXPECT_TRUE(state.Exhausted.contains(u"dbo.T|D"_qs));
    EXPECT_FALSE(state.NextSequence.contains(u"dbo.T|E"_qs));
    EXPECT_FALSE(state.NextIdentity.contains(u"dbo.T"_qs));
    // Asserted first, because at() on the next line throws when the key is missing.
    ASSERT_TRUE(state.UniqueKeys.contains(u"DBO.T|uq_a"_qs));
    EXPECT_TRUE(state.UniqueKeys.at(u"dbo.T|UQ_A"_qs).isEmpty());
}

TEST(FillStateHelpers, WholeAndPoolName)
{
    // Whole accepts outer blanks and one sign, and gives its second argument, here -1, for a text
    // that is not a whole 64-bit number: 9223372036854775807 is read, one more falls back.
    const std::vector<std::pair<std::optional<QString>, qint64>> cases = {
        {u" 42 "_qs, 42}, {u"+7"_qs, 7}, {u"-3"_qs, -3}, {u"9223372036854775807"_qs, Max64},
        {u"9223372036854775808"_qs, -1}, {u"1.0"_qs, -1}, {u"0x10"_qs, -1}, {u"1 2"_qs, -1}, {u""_qs, -1},
        {u"--1"_qs, -1}, {std::nullopt, -1},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(FillState::Whole(text, -1), expected) << text.value_or(u"(none)"_qs).toStdString();
    // The columns keep the order given and are joined by commas after the table's name.
    EXPECT_EQ(FillState::PoolName(u"dbo.Customer"_qs, texts({"Id"})), u"dbo.Customer|Id"_qs);
    EXPECT_EQ(FillState::PoolName(u"sales.Order"_qs, texts({"OrderId", "LineNo"})), u"sales.Order|OrderId,LineNo"_qs);
}

} // namespace
