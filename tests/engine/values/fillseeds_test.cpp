#include "engine/values/fillseeds.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

using vintrell::engine::FillSeeds;

namespace {

// Frozen: saved fills depend on these numbers. Computed apart from the code.
TEST(FillSeeds, MixGivesTheFrozenSeeds)
{
    EXPECT_EQ(FillSeeds::Mix(1, u"abc"), 2001494028);
    EXPECT_EQ(FillSeeds::Mix(1, u""), 2070525444);
    EXPECT_EQ(FillSeeds::Mix(-1, u""), 1662390193);
    EXPECT_EQ(FillSeeds::Mix(1, 2, 3), 2034659765);
    EXPECT_EQ(FillSeeds::Mix(7, u"dbo.Customers"), 377496354);
    EXPECT_EQ(FillSeeds::Mix(377496354, u"Email"), 385651496);
}

TEST(FillSeeds, LetterCaseDoesNotCount)
{
    EXPECT_EQ(FillSeeds::Mix(1, u"ABC"), 2001494028);
    EXPECT_EQ(FillSeeds::Mix(42, u"Dbo.CUSTOMERS"), FillSeeds::Mix(42, u"dbo.customers"));
    // Invariant per-unit rules fold other scripts too.
    EXPECT_EQ(FillSeeds::Mix(42, u"ДОМ"), FillSeeds::Mix(42, u"дом"));
    EXPECT_NE(FillSeeds::Mix(42, u"abc"), FillSeeds::Mix(42, u"abd"));
}

TEST(FillSeeds, EmptyNameHashesOnlyTheSeed)
{
    for (int seed : {0, 1, -1, 123456789, -2147483647 - 1, 2147483647})
        EXPECT_EQ(FillSeeds::Mix(seed, u""), static_cast<int>(FillSeeds::Add(FillSeeds::Basis, seed) & 0x7FFFFFFFu));
}

TEST(FillSeeds, ResultsAreNeverNegative)
{
    for (int seed : {-1, -2, -1000, -2147483647 - 1}) {
        EXPECT_GE(FillSeeds::Mix(seed, u"dbo.T"), 0);
        EXPECT_GE(FillSeeds::Mix(seed, seed, seed), 0);
    }
}

TEST(FillSeeds, SurrogatePairsHashAsTwoUnits)
{
    // U+1F600 is D83D DE00: hashing the pair equals hashing the two units one after the other,
    // which differs from hashing the code point or either unit alone.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(emoji.size(), 2);
    std::uint32_t h = FillSeeds::Add(FillSeeds::Basis, 5);
    h = (h ^ 0xD83Du) * FillSeeds::Prime;
    h = (h ^ 0xDE00u) * FillSeeds::Prime;
    EXPECT_EQ(FillSeeds::Mix(5, emoji), static_cast<int>(h & 0x7FFFFFFFu));
    EXPECT_NE(FillSeeds::Mix(5, emoji), FillSeeds::Mix(5, emoji.left(1)));
}

TEST(FillSeeds, EachSourceHasItsOwnSeed)
{
    const int table = FillSeeds::Table(7, u"dbo.Customers");
    EXPECT_EQ(table, 377496354);
    EXPECT_EQ(FillSeeds::Values(table, u"Email"), 385651496);
    EXPECT_EQ(FillSeeds::Nulls(table, u"Email"), FillSeeds::Mix(table, u"email|nulls"));
    EXPECT_EQ(FillSeeds::Keys(table), FillSeeds::Mix(table, u"|KEYS"));
    EXPECT_EQ(FillSeeds::Person(table, 3, 0), FillSeeds::Mix(table, 3, 0));
    EXPECT_NE(FillSeeds::Values(table, u"Email"), FillSeeds::Nulls(table, u"Email"));
    // Renaming a table changes the base of all its seeds.
    EXPECT_NE(FillSeeds::Values(FillSeeds::Table(7, u"dbo.Clients"), u"Email"), FillSeeds::Values(table, u"Email"));
}

} // namespace
