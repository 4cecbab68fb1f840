#include "fakedata/seededgenerator.h"

#include "fakedata/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <vector>

using namespace vintrell::fakedata;

namespace {

// Saved seeds of users depend on these sequences: a change here changes every fill made from a
// saved seed. Never update these numbers to make a test pass.
struct FrozenVector
{
    int seed;
    std::uint64_t firstRaw;
    std::array<int, 4> ints;
    std::array<int, 4> ranges; // nextIntInRange(-1000, 1000)
    std::array<double, 3> doubles;
    std::array<unsigned char, 11> bytes;
};

const FrozenVector frozen[] = {
    {0, 0x99ec5f36cb75f2b4ULL, {1291202459, 1605832636, 221233742, 894618232}, {737, 498, -656, 103},
     {0x1.b60658174ea72p-1, 0x1.d6748eb47ce93p-1, 0x1.d42993fa43f28p-4},
     {0xb5, 0x4b, 0xa1, 0x26, 0xf5, 0x1b, 0x36, 0x11, 0x9c, 0x8e, 0x3d}},
    {42, 0x15780b2e0c2ec716ULL, {180094359, 813853891, 1460382105, 1985762979}, {476, -416, -246, -593},
     {0x1.85d2dce4dd2ecp-1, 0x1.2aacc2beeebf7p-1, 0x1.5d6a766818207p-1},
     {0x65, 0x89, 0xaf, 0x73, 0x98, 0xdb, 0x69, 0x4a, 0xb6, 0xc6, 0x06}},
    {-1, 0x55e3f231329b5602ULL, {720501016, 663431438, 1131692878, 131322908}, {-452, 215, -323, 633},
     {0x1.e6fdccdb77c7dp-1, 0x1.0c9b547c08d1ap-1, 0x1.8a9f08e5a3d6p-2},
     {0x72, 0xc6, 0x04, 0xed, 0x04, 0x09, 0x04, 0x76, 0x60, 0xcd, 0x44}},
    {2147483647, 0x437d8d6d6d91fe4fULL, {566150838, 1184613431, 533676413, 1381188471}, {-548, 598, 875, -102},
     {0x1.f10e72d9b2985p-1, 0x1.060eb9acfa078p-3, 0x1.8e54787df6e3ap-2},
     {0x57, 0x70, 0x44, 0x08, 0xb1, 0x1c, 0x43, 0xfb, 0xa2, 0x74, 0x02}},
};

class FrozenSequence : public ::testing::TestWithParam<FrozenVector>
{
};

TEST_P(FrozenSequence, GivesTheSavedOutputsForTheSeed)
{
    const FrozenVector &v = GetParam();
    EXPECT_EQ(SeededGenerator(v.seed).next64(), v.firstRaw);

    SeededGenerator g(v.seed);
    for (int expected : v.ints)
        EXPECT_EQ(g.nextInt(), expected);
    for (int expected : v.ranges)
        EXPECT_EQ(g.nextIntInRange(-1000, 1000), expected);
    for (double expected : v.doubles)
        EXPECT_EQ(g.nextDouble(), expected);
    std::array<unsigned char, 11> bytes{};
    g.fillBytes(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, v.bytes);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FrozenSequence, ::testing::ValuesIn(frozen));

TEST(SeededGenerator, FirstOutputOfSeedZeroMatchesTheReferenceAlgorithm)
{
    // SplitMix64 from 0 gives 0x6e789e6aa1b965f4 as its second word, which xoshiro256**
    // scrambles as rotl(s1 * 5, 7) * 9 for its first output.
    const std::uint64_t s1 = 0x6e789e6aa1b965f4ULL;
    const std::uint64_t m = s1 * 5;
    const std::uint64_t expected = ((m << 7) | (m >> 57)) * 9;
    EXPECT_EQ(SeededGenerator(0).next64(), expected);
}

TEST(SeededGenerator, RangesStayInsideTheirBoundsAtTheExtremes)
{
    SeededGenerator g(3);
    EXPECT_EQ(g.nextIntInRange(5, 5), 5);
    EXPECT_EQ(g.nextIntInRange(5, 6), 5);
    EXPECT_EQ(g.nextIntInRange(INT32_MAX, INT32_MAX), INT32_MAX);
    bool sawNegative = false;
    bool sawPositive = false;
    for (int i = 0; i < 2000; ++i) {
        const int v = g.nextIntInRange(INT32_MIN, INT32_MAX);
        EXPECT_LT(v, INT32_MAX);
        sawNegative = sawNegative || v < 0;
        sawPositive = sawPositive || v > 0;
        const int n = g.nextInt();
        EXPECT_GE(n, 0);
        EXPECT_LT(n, INT32_MAX);
        const double d = g.nextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(sawPositive);
}

TEST(SeededGenerator, ReversedRangeIsAnArgumentError)
{
    SeededGenerator g(3);
    EXPECT_THROW(g.nextIntInRange(6, 5), ArgumentOutOfRangeError);
}

TEST(SeededGenerator, SmallRangesAreEvenlyCovered)
{
    // A loose check against gross faults (an end never reached, one value doubled).
    SeededGenerator g(11);
    std::map<int, int> counts;
    const int draws = 60000;
    for (int i = 0; i < draws; ++i)
        ++counts[g.nextIntInRange(-3, 3)];
    ASSERT_EQ(counts.size(), 6u);
    EXPECT_EQ(counts.begin()->first, -3);
    EXPECT_EQ(counts.rbegin()->first, 2);
    for (const auto &[value, count] : counts) {
        EXPECT_GT(count, draws / 6 * 95 / 100) << value;
        EXPECT_LT(count, draws / 6 * 105 / 100) << value;
    }
}

TEST(SeededGenerator, RangesRejectExactlyTheOutputsBelowTheRangesThreshold)
{
    // A range draw rejects the raw outputs below 2^64 mod span and reduces the rest modulo span;
    // the generator may skip working out that threshold only where it cannot matter. Drawn here
    // from a twin generator's raw outputs, range after range (switching every draw, as the
    // picks of a person do), including the widest spans, where rejections are most frequent.
    SeededGenerator g(2718);
    SeededGenerator twin(2718);
    SeededGenerator shapes(31);
    const auto byThreshold = [&twin](int lo, int hiExclusive) {
        const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hiExclusive) - lo);
        if (span <= 1)
            return lo;
        const std::uint64_t threshold = (0 - span) % span;
        for (;;) {
            const std::uint64_t x = twin.next64();
            if (x >= threshold)
                return static_cast<int>(lo + static_cast<std::int64_t>(x % span));
        }
    };
    const std::vector<std::pair<int, int>> edges{{0, 1},       {5, 5},         {0, 2},  {0, 3},  {-1000, 1000},
                                                 {0, 1 << 30}, {INT_MIN, 0},   {0, INT_MAX}, {INT_MIN, INT_MAX},
                                                 {-3, 3},      {INT_MIN, INT_MIN + 3}, {INT_MAX - 7, INT_MAX}};
    for (int i = 0; i < 200000; ++i) {
        std::pair<int, int> range;
        if (i % 3 == 0) {
            range = edges[std::size_t(i / 3) % edges.size()];
        } else {
            const int a = shapes.nextInt() - (i % 2 == 0 ? 0 : 1 << 30);
            const int width = i % 5 == 0 ? shapes.nextInt() : shapes.nextIntInRange(0, 3000);
            range = {a, static_cast<int>(std::min<std::int64_t>(std::int64_t(a) + width, INT_MAX))};
        }
        ASSERT_EQ(g.nextIntInRange(range.first, range.second), byThreshold(range.first, range.second))
            << i << " [" << range.first << ", " << range.second << ")";
    }
    EXPECT_EQ(g.next64(), twin.next64());
}

TEST(SeededGenerator, SameSeedSameSequenceOtherSeedOtherSequence)
{
    SeededGenerator a(123), b(123), c(124);
    std::vector<std::uint64_t> sa, sb, sc;
    for (int i = 0; i < 16; ++i) {
        sa.push_back(a.next64());
        sb.push_back(b.next64());
        sc.push_back(c.next64());
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
}

} // namespace
