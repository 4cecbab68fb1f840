/*
 * Checks the tables of character ranges and the random text that Utf16String draws from them. The
 * table test pins the written form, the ascending order and the ends of the ranges. The text tests
 * then use a ScriptedSource to pin the sequence of draws: a length unless it is fixed, a coin
 * between the two tables where a pair is allowed and fits, a range, and a double for the place
 * inside it.
 */
#include "fakedata/randomizer.h"
#include "fakedata/safeunicoderanges.h"

#include "scriptedsource.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

// A range is itself a short text: three units in the basic table (first, hyphen, last), five in
// the pair table (high, low, hyphen, high, low). The ends therefore sit at 0 and 2, or at 0-1 and
// 3-4.
char32_t first(const char16_t *range, bool pair)
{
    return pair ? QChar::surrogateToUcs4(range[0], range[1]) : range[0];
}

char32_t last(const char16_t *range, bool pair)
{
    return pair ? QChar::surrogateToUcs4(range[3], range[4]) : range[2];
}

TEST(SafeUnicodeRanges, TablesHaveTheirFormsOrderAndEnds)
{
    const auto &basic = SafeUnicodeRanges::Basic;
    EXPECT_EQ(QStringView(basic.front()), QStringView(u"0-9"));
    EXPECT_EQ(QStringView(basic[5]), QStringView(u"\x00F8-\x02C1"));
    EXPECT_EQ(QStringView(basic.back()), QStringView(u"\xFFDA-\xFFDC"));
    char32_t previous = 0;
    for (const char16_t *range : basic) {
        // Asserted rather than expected, because the lines below index up to unit 2.
        ASSERT_EQ(QStringView(range).size(), 3);
        EXPECT_EQ(range[1], u'-');
        EXPECT_LE(first(range, false), last(range, false));
        // Comparing with the last value of the range before it proves both ascending order and the
        // absence of overlap.
        EXPECT_GT(first(range, false), previous);
        EXPECT_FALSE(QChar::isSurrogate(range[0]) || QChar::isSurrogate(range[2]));
        EXPECT_TRUE(QChar::isLetterOrNumber(first(range, false)) && QChar::isLetterOrNumber(last(range, false)))
            << std::hex << static_cast<unsigned>(first(range, false));
        previous = last(range, false);
    }
    const auto &pairs = SafeUnicodeRanges::SurrogatePairs;
    EXPECT_EQ(first(pairs.front(), true), 0x10000u);
    EXPECT_EQ(last(pairs.front(), true), 0x1000Bu);
    EXPECT_EQ(first(pairs.back(), true), 0x2A400u);
    EXPECT_EQ(last(pairs.back(), true), 0x2A6D6u);
    // Pair ranges must lie above the basic plane, so the comparison starts from that plane's last
    // code point.
    previous = 0xFFFF;
    for (const char16_t *range : pairs) {
        ASSERT_EQ(QStringView(range).size(), 5);
        EXPECT_EQ(range[2], u'-');
        EXPECT_EQ(range[0], range[3]) << "both ends share one high surrogate";
        EXPECT_TRUE(QChar::isHighSurrogate(range[0]) && QChar::isLowSurrogate(range[1]) && QChar::isLowSurrogate(range[4]));
        EXPECT_GT(first(range, true), previous);
        // The high unit is shared, so comparing the low units is enough to order the two ends.
        EXPECT_LE(range[1], range[4]);
        previous = last(range, true);
    }
}

TEST(Utf16String, FixedLengthMakesNoLengthDrawAndNeverSplitsAPair)
{
    Randomizer r(17);
    int pairs = 0;
    for (int i = 0; i < 300; ++i) {
        const QString text = r.Utf16String(10, 10, false);
        ASSERT_EQ(text.size(), 10);
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (text[k].isHighSurrogate()) {
                ASSERT_LT(k + 1, text.size());
                ASSERT_TRUE(text[k + 1].isLowSurrogate());
                ++pairs;
                ++k;
            } else {
                ASSERT_FALSE(text[k].isLowSurrogate());
            }
        }
    }
    // Had no pair been drawn, the checks against split pairs would have proved nothing.
    EXPECT_GT(pairs, 0);

    auto source = std::make_shared<ScriptedSource>();
    Randomizer scripted(source);
    scripted.Utf16String(3, 3, false);
    ASSERT_FALSE(source->calls.isEmpty());
    EXPECT_EQ(source->calls.first(), "range(0,2)"); // the coin, not a length
}

TEST(Utf16String, ExcludingSurrogatesDrawsNoCoin)
{
    auto source = std::make_shared<ScriptedSource>();
    Randomizer r(source);
    const QString text = r.Utf16String(2, 5, true);
    // The length is drawn as range(2,6) because 5 is still allowed. It is not scripted, so the
    // remaining calls are built from the actual size of the text, two draws for each unit.
    QStringList expected{"range(2,6)"};
    for (qsizetype i = 0; i < text.size(); ++i)
        expected << "range(0,262)" << "double";
    EXPECT_EQ(source->calls, expected);
    for (const QChar c : text)
        EXPECT_FALSE(c.isSurrogate());
}

TEST(Utf16String, PairTakesCoinRangeAndLowUnitDraws)
{
    auto source = std::make_shared<ScriptedSource>();
    source->rangeOffsets = {0, 0, 0}; // coin 0 chooses the pair table, its first range, then "0-9"
    source->doubles = {0.5, 0.0};     // the low unit halfway through U+10000..U+1000B, then 'A'..
    Randomizer r(source);
    const QString text = r.Utf16String(3, 3, false);
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(QChar::surrogateToUcs4(text[0], text[1]), 0x10006u); // 5.5 rounds to even 6
    // One unit left: no coin, straight to the basic table.
    EXPECT_EQ(source->calls, (QStringList{"range(0,2)", "range(0,93)", "double", "range(0,262)", "double"}));
    // A double of 0.0 in the first basic range "0-9" gives its low end.
    EXPECT_EQ(text[2], u'0');
}

} // namespace
