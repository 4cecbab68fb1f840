/*
 * Checks Randomizer from two sides: what it asks of its generator, and what it makes of the
 * answers. Tests that need a known answer build a Scripted, queue values in its source
 * (rangeOffsets, doubles or ints), call the operation and compare the result or the log in calls.
 * Tests about seeds, failures and coverage mostly use a seeded Randomizer, where equal seeds must
 * give equal sequences. The tables drawCases and scaledCases feed parameterized tests, while the
 * other tests hold their own data.
 */
#include "fakedata/randomizer.h"

#include "replacebycopy.h"
#include "scriptedsource.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

using namespace vintrell::fakedata;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

enum class Suit { Hearts, Spades, Diamonds, Clubs };

} // namespace

// A specialization has to stand in a namespace that encloses the primary template, so the unnamed
// namespace is closed before this and opened again after it.
template <>
struct vintrell::fakedata::EnumMembers<Suit>
{
    // Pairs each enumerator with its name. Enum<Suit> chooses from these entries: with Spades
    // excluded, three of the four are left and the draw becomes range(0,3).
    static constexpr std::array Members{
        std::pair{Suit::Hearts, std::string_view("Hearts")},
        std::pair{Suit::Spades, std::string_view("Spades")},
        std::pair{Suit::Diamonds, std::string_view("Diamonds")},
        std::pair{Suit::Clubs, std::string_view("Clubs")},
    };
};

namespace {

// The order of the members matters: they are initialized as declared, so source must come before
// random, which is built from it. The test keeps its own pointer to the source in order to script
// it and read its log.
struct Scripted
{
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    Randomizer random{source};
};

// Each operation makes exactly these generator calls, in this order.
struct DrawCase
{
    const char *name;
    std::function<void(Randomizer &)> call;
    // The expected log, one entry per generator call. The second number of a range entry is
    // exclusive, so range(5,6) can only give 5.
    QStringList calls;
};

// The bounds show how a value is formed. Number passes max + 1 as the exclusive bound; at
// INT32_MAX that would overflow, so the draw is taken one lower, from -1, and shifted up. With
// both int limits neither way fits, and two int draws are joined. ArrayElements of 2 from 5
// narrows from range(0,5) to range(1,5), leaving out the position already filled. A missing string
// length is drawn from 40 to 80; offset 0 gives 40, hence the 40 character draws.
const DrawCase drawCases[] = {
    {"Number(5,5)", [](Randomizer &r) { r.Number(5, 5); }, {"range(5,6)"}},
    {"Number(max)", [](Randomizer &r) { r.Number(9); }, {"range(0,10)"}},
    {"Number to int max", [](Randomizer &r) { r.Number(0, INT32_MAX); }, {"range(-1,2147483647)"}},
    {"Number full range", [](Randomizer &r) { r.Number(INT32_MIN, INT32_MAX); }, {"int", "int"}},
    {"Double", [](Randomizer &r) { r.Double(3, 4); }, {"double"}},
    {"Bytes", [](Randomizer &r) { r.Bytes(16); }, {"bytes(16)"}},
    {"Float", [](Randomizer &r) { r.Float(1, 2); }, {"double"}},
    {"Short", [](Randomizer &r) { r.Short(1, 2); }, {"double"}},
    {"UInt", [](Randomizer &r) { r.UInt(1, 2); }, {"double"}},
    {"ULong", [](Randomizer &r) { r.ULong(1, 2); }, {"double"}},
    {"Byte", [](Randomizer &r) { r.Byte(1, 200); }, {"range(1,201)"}},
    {"Bool", [](Randomizer &r) { r.Bool(); }, {"range(0,2)"}},
    {"Bool(weight)", [](Randomizer &r) { r.Bool(0.3f); }, {"double"}},
    {"Even", [](Randomizer &r) { r.Even(1, 2); }, {"range(2,4)"}},
    {"Odd", [](Randomizer &r) { r.Odd(2, 3); }, {"range(2,4)"}},
    {"Digits", [](Randomizer &r) { r.Digits(3); }, {"range(0,10)", "range(0,10)", "range(0,10)"}},
    {"ArrayElement", [](Randomizer &r) { r.ArrayElement(QStringList{"x", "y", "z"}); }, {"range(0,3)"}},
    {"ArrayElement absent", [](Randomizer &r) { r.ArrayElement(std::nullopt); }, {"range(0,3)"}},
    {"ArrayElements count",
     [](Randomizer &r) { r.ArrayElements(QList<int>{1, 2, 3, 4, 5}, 2); },
     {"range(0,5)", "range(1,5)"}},
    {"Shuffle empty", [](Randomizer &r) { r.Shuffle(QList<int>{}).ToVector(); }, {}},
    {"Shuffle one", [](Randomizer &r) { r.Shuffle(QList<int>{4}).ToVector(); }, {"range(0,1)"}},
    {"Shuffle take two of four",
     [](Randomizer &r) { r.Shuffle(QList<int>{1, 2, 3, 4}).Take(2); },
     {"range(0,4)", "range(1,4)"}},
    {"WeightedRandom", [](Randomizer &r) { r.WeightedRandom(QList<int>{1, 2}, QList<float>{0.5f, 0.5f}); }, {"double"}},
    {"Enum", [](Randomizer &r) { r.Enum<Suit>({Suit::Spades}); }, {"range(0,3)"}},
    {"ReplaceNumbers", [](Randomizer &r) { r.ReplaceNumbers("a#b#"); }, {"range(0,10)", "range(0,10)"}},
    {"Replace digit and letter", [](Randomizer &r) { r.Replace("#-?"); }, {"range(0,10)", "range(0,26)"}},
    {"Char", [](Randomizer &r) { r.Char(u'a', u'c'); }, {"range(97,100)"}},
    {"String absent length",
     [](Randomizer &r) { r.String(std::nullopt, u'a', u'a'); },
     QStringList{"range(40,81)"} + QStringList(40, "range(97,98)")},
    {"String2", [](Randomizer &r) { r.String2(2, "xyz"); }, {"range(0,3)", "range(0,3)"}},
    {"Hash", [](Randomizer &r) { r.Hash(2, true); }, {"range(0,16)", "range(0,16)"}},
    {"AlphaNumeric", [](Randomizer &r) { r.AlphaNumeric(2); }, {"range(0,36)", "range(0,36)"}},
    {"Hexadecimal", [](Randomizer &r) { r.Hexadecimal(1, "#"); }, {"range(0,16)"}},
    {"ClampString pads", [](Randomizer &r) { r.ClampString("ab", 4, 10); }, {"range(0,26)", "range(0,26)"}},
    {"ClampString fits", [](Randomizer &r) { r.ClampString("abc", 2, 10); }, {}},
};

class Draws : public ::testing::TestWithParam<DrawCase>
{
};

// Compares the whole log, so an extra, missing or reordered draw fails even when the returned
// value would be the same.
TEST_P(Draws, MakeExactlyTheListedGeneratorCalls)
{
    Scripted s;
    // Offset 0 picks the lower end of a range. This fixes the draws whose result decides how many
    // more follow, such as the length of a string.
    s.source->rangeOffsets = {0, 0, 0, 0};
    s.source->doubles = {0.5};
    GetParam().call(s.random);
    EXPECT_EQ(s.source->calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Randomizer, Draws, ::testing::ValuesIn(drawCases),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             // Test names may hold only letters, digits and underscores.
                             // Number(5,5) becomes Number_5_5_, and names must still differ after
                             // this replacement.
                             std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return n;
                         });

// Each draw gives its bits 8 to 23, the first draw filling the high half: 0x12345678 yields 0x3456
// and 0x00ABCDEF yields 0xABCD. The halves 0x7FFF and 0xFFFF make INT32_MAX, and twice 0xFFFF
// makes -1, so both signs can be reached.
TEST(RandomizerNumber, FullRangeCombinesSixteenBitsOfEachDraw)
{
    Scripted s;
    s.source->ints = {0x12345678, 0x00ABCDEF, 0x7FFF00, 0xFFFF00, 0x7FFFFFFE, 0x7FFFFFFE};
    EXPECT_EQ(s.random.Number(INT32_MIN, INT32_MAX), 0x3456ABCD);
    EXPECT_EQ(s.random.Number(INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(s.random.Number(INT32_MIN, INT32_MAX), -1);
}

TEST(RandomizerNumber, ReachesTheUpperEndOfEveryBranch)
{
    Scripted s;
    // An offset past the end of a range is held to its last value. For Number(0, INT32_MAX) that
    // is 2147483646 from range(-1,2147483647), and the shift by one brings it to INT32_MAX.
    s.source->rangeOffsets = {9, 1LL << 32, 1LL << 32};
    EXPECT_EQ(s.random.Number(0, 9), 9);
    EXPECT_EQ(s.random.Number(0, INT32_MAX), INT32_MAX);
    EXPECT_EQ(s.random.Number(-5, INT32_MAX), INT32_MAX);
}

// Because the exclusive bound is max + 1, a max one below min gives an empty range and returns
// min. Only a larger reversal, such as 5 and 3, is refused.
TEST(RandomizerNumber, EmptyRangeGivesMinAndReversedRangeFails)
{
    Randomizer r(1);
    EXPECT_EQ(r.Number(5, 5), 5);
    EXPECT_EQ(r.Number(0, -1), 0); // the generator's lo == hiExclusive
    EXPECT_THROW(r.Number(5, 3), ArgumentOutOfRangeError);
    EXPECT_THROW(r.Bytes(-1), ArgumentOutOfRangeError);
    EXPECT_EQ(r.Bytes(0).size(), 0);
}

TEST(RandomizerNumber, SameSeedGivesSameValuesAcrossOperations)
{
    auto run = [](Randomizer &r) {
        QStringList out;
        // The operands of a chained << are evaluated from left to right, so the draws happen in
        // the order written. Reordering them would change the values for a given seed.
        out << QString::number(r.Number(-50, 50)) << QString::number(r.Double(), 'g', 17)
            << QString::number(r.Float(-2, 2), 'g', 9) << QString::number(r.ULong())
            << QString::fromLatin1(r.Bytes(5).toHex()) << r.Replace("?#?-##-**") << r.Hash(8)
            << QString::number(r.Even(0, 100)) << QString::number(r.Short());
        return out;
    };
    Randomizer a(42), b(42), c(43);
    const QStringList first = run(a);
    EXPECT_EQ(first, run(b));
    EXPECT_NE(first, run(c));
}

TEST(RandomizerNumber, SavedSeedsKeepTheirValues)
{
    // Values of saved seeds: a change here changes what users' saved fills produce.
    struct Golden
    {
        int seed;
        QStringList values;
    };
    // The decimals keep their trailing zeros on purpose. For seed 42 the draw 0.87776722962135 has
    // 14 decimals, and multiplying by 100 keeps that scale, giving 87.77672296213500.
    const Golden golden[] = {
        {42, {"43", "3", "195648598", "991803914282", "4E7-K5-Z2", "0.71114994491185435", "87.77672296213500",
              "547a9bd70048", "4f3bd3fa-144f-a293-da0b-3b1377bd383b", "50"}},
        {-7, {"38", "73", "-1329348571", "382851472576", "1E5-D3-8D", "0.65228319208696073", "58.848771517828200",
              "9451686181d7", "d5078af9-1da4-1696-2a54-d06612538043", "834"}},
    };
    for (const Golden &g : golden) {
        Randomizer r(g.seed);
        QStringList values;
        // One Randomizer serves the whole row, so each value also depends on the draws before it.
        // Adding a call in the middle would change the expected values after it.
        values << QString::number(r.Number(1, 100)) << QString::number(r.Number(1, 100))
               << QString::number(r.Number(INT32_MIN, INT32_MAX)) << QString::number(r.Long(0, 1000000000000LL))
               << r.Replace("#?#-?#-**") << QString::number(r.Double(), 'g', 17)
               << r.Decimal(vintrell::core::Decimal(0), vintrell::core::Decimal(100)).ToString() << r.Hash(12)
               << r.Guid().ToString() << QString::number(r.Even(0, 1000));
        EXPECT_EQ(values, g.values) << g.seed;
    }
}

// Turkish is used because it changes the case of i and ı differently, and German because it writes
// a decimal comma. Neither may leak into the generated text.
TEST(RandomizerNumber, ValuesDoNotDependOnTheDefaultLocale)
{
    auto run = [] {
        Randomizer r(99);
        QStringList out;
        out << r.Replace("?#*?#*") << r.String2(6, "iIıİ") << r.Hexadecimal(6, "0x") << r.ClampString("ab", 6)
            << QString::number(r.Float(0, 1000), 'g', 9) << r.AlphaNumeric(10);
        return out;
    };
    // A default-constructed QLocale takes the current default, which is put back before the last
    // comparison because setDefault acts on the whole process.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QStringList turkish = run();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = run();
    QLocale::setDefault(saved);
    EXPECT_EQ(turkish, german);
    EXPECT_EQ(turkish, run());
}

// One scripted double and the exact result expected from it. The result is a long double so that
// one table can hold floating-point, integer and Bool cases.
struct ScaledCase
{
    const char *name;
    double draw;
    std::function<long double(Randomizer &)> call;
    long double expected;
};

// Values follow draw * (max - min) + min. Integers round half to even: 0.25 on 0 to 10 is 2.5 and
// gives 2, while 0.35 is 3.5 and gives 4. The draw 1 - 2^-53 is the largest double below 1; on the
// full ULong range it gives 2^64 - 2048, the largest double below 2^64. Bool is true only when the
// weight is strictly greater than the draw.
const ScaledCase scaledCases[] = {
    {"Double scales", 0.25, [](Randomizer &r) { return r.Double(10, 20); }, 12.5L},
    {"Double unit is the draw", 0.125, [](Randomizer &r) { return r.Double(0, 1); }, 0.125L},
    {"Float scales", 0.5, [](Randomizer &r) { return r.Float(2, 4); }, 3.0L},
    {"Short half rounds to even down", 0.25, [](Randomizer &r) { return r.Short(0, 10); }, 2.0L},
    {"Short half rounds to even up", 0.35, [](Randomizer &r) { return r.Short(0, 10); }, 4.0L},
    {"Short reversed range", 0.5, [](Randomizer &r) { return r.Short(10, 0); }, 5.0L},
    {"UShort top", 1.0 - 0x1.0p-53, [](Randomizer &r) { return r.UShort(0, 65535); }, 65535.0L},
    {"UInt offset", 0.5, [](Randomizer &r) { return r.UInt(10, 20); }, 15.0L},
    {"ULong full range top", 1.0 - 0x1.0p-53, [](Randomizer &r) { return r.ULong(0, UINT64_MAX); },
     static_cast<long double>(UINT64_MAX - 2047)},
    {"ULong offset", 0.5, [](Randomizer &r) { return r.ULong(100, 200); }, 150.0L},
    {"Bool weight above draw", 0.25, [](Randomizer &r) { return r.Bool(0.3f) ? 1 : 0; }, 1.0L},
    {"Bool weight equal to draw", 0.25, [](Randomizer &r) { return r.Bool(0.25f) ? 1 : 0; }, 0.0L},
};

class Scaled : public ::testing::TestWithParam<ScaledCase>
{
};

TEST_P(Scaled, ComputeFromTheDrawnDouble)
{
    Scripted s;
    s.source->doubles = {GetParam().draw};
    EXPECT_EQ(GetParam().call(s.random), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Randomizer, Scaled, ::testing::ValuesIn(scaledCases),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             // Replaces spaces only, so a case name here must not contain other
                             // punctuation.
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(RandomizerNumber, RangeTestedConversionsFailInsteadOfWrapping)
{
    Scripted s;
    // For UInt(10, 5) the span 5 - 10 wraps to 4294967291. Nearly all of it plus 10 is about
    // 4294967301, above the limit of 4294967295.
    s.source->doubles = {1.0 - 0x1.0p-53, std::nan("")};
    EXPECT_THROW(s.random.UInt(10, 5), OverflowError); // the span wraps and lands past 2^32 - 1
    EXPECT_THROW(s.random.Short(0, 10), OverflowError); // NaN has no integer
}

// The exact answer, 0.75 * 6e38 - 3e38 = 1.5e38, would fit a float. Infinity is expected because
// an intermediate value passes the float limit of about 3.4e38.
TEST(RandomizerNumber, FloatBeyondSinglePrecisionGivesInfinityNotUndefinedBehaviour)
{
    Scripted s;
    s.source->doubles = {0.75};
    const float v = s.random.Float(-3e38f, 3e38f);
    EXPECT_TRUE(std::isinf(v));
}

TEST(RandomizerEvenOdd, EdgesAndFailures)
{
    Randomizer r(5);
    EXPECT_EQ(r.Even(1, 2), 2);
    EXPECT_EQ(r.Odd(2, 3), 3);
    // These two sit at the int limits, where stepping to a neighbouring number of the right parity
    // could overflow.
    EXPECT_EQ(r.Even(INT32_MAX - 1, INT32_MAX), INT32_MAX - 1);
    EXPECT_EQ(r.Odd(INT32_MIN, INT32_MIN + 1), INT32_MIN + 1);
    try {
        r.Even(1, 1);
        // Reached only if nothing was thrown. FAIL records the failure and leaves the test, so a
        // missing exception cannot pass unnoticed.
        FAIL();
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "The specified range does not contain any even numbers.");
        EXPECT_EQ(e.argument(), "max");
    }
    try {
        r.Odd(2, 2);
        FAIL();
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "The specified range does not contain any odd numbers.");
    }
    // A reversed range has its own message, distinct from the one for a range without even
    // numbers.
    try {
        r.Even(7, -3);
        FAIL();
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "The min/max range is invalid. The minimum value '7' is greater than the maximum value '-3'.");
        EXPECT_EQ(e.argument(), "max");
    }
}

// The range starts below zero because parity is easy to get wrong there: -3 % 2 is -1 in C++, not
// 1. With five candidates on each side, 400 rounds leave practically no chance of missing one, and
// the fixed seed makes the outcome repeatable.
TEST(RandomizerEvenOdd, EveryCandidateComesUp)
{
    Randomizer r(6);
    std::set<int> evens, odds;
    for (int i = 0; i < 400; ++i) {
        evens.insert(r.Even(-3, 6));
        odds.insert(r.Odd(-3, 6));
    }
    EXPECT_EQ(evens, (std::set<int>{-2, 0, 2, 4, 6}));
    EXPECT_EQ(odds, (std::set<int>{-3, -1, 1, 3, 5}));
}

TEST(RandomizerDigits, ChecksMaxDigitFirstThenMinDigit)
{
    Randomizer r(1);
    try {
        // Both digits are out of range here, so the reported argument shows which check runs
        // first.
        r.Digits(1, -1, 10);
        FAIL();
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.argument(), "maxDigit");
        EXPECT_EQ(e.message(), "max digit can't be lager than 9 or smaller than 0");
    }
    try {
        r.Digits(1, 10, 9);
        FAIL();
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.argument(), "minDigit");
    }
    EXPECT_THROW(r.Digits(-1), ArgumentOutOfRangeError);
    for (int d : r.Digits(50, 3, 4))
        EXPECT_TRUE(d == 3 || d == 4);
}

} // namespace

TEST(Randomizer, ReplaceWritesWhatTheCopyingLoopWroteWithTheSameDraws)
{
    // Replace copies the format and writes its symbols over the copy: the text, the draws and
    // the format handed in must be those of the loop that appended character by character.
    const QString alphabet = QStringLiteral("#?*!a- \u00e9\u0416.");
    Randomizer shapes(2024);
    // The null and the empty string are both listed, since neither has a character to write over.
    QStringList formats{QString(), QStringLiteral(""), QStringLiteral("plain"), QStringLiteral("###"),
                        QStringLiteral("**??##"), QStringLiteral("#")};
    for (int i = 0; i < 3000; ++i) {
        QString format;
        const int length = shapes.Number(0, 24);
        for (int k = 0; k < length; ++k)
            format += alphabet.at(shapes.Number(0, int(alphabet.size()) - 1));
        formats.append(format);
    }
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QString format = formats[i];
        // Copying from the raw characters gives a separate buffer. A plain QString copy would
        // share the one under test and change along with it if it were written without detaching.
        const QString kept(format.constData(), format.size()); // a buffer of its own
        // The three generators of a round start from the same seed, so any difference in text or
        // in the next draw comes from the replacing code.
        Randomizer fast(static_cast<int>(i));
        Randomizer reference(static_cast<int>(i));
        const QString replaced = fast.Replace(format);
        EXPECT_EQ(replaced, vintrell::fakedata::testing::ReplacedByCopy(reference, format)) << format.toStdString();
        EXPECT_EQ(format, kept);
        QString inPlace = format; // shares the format's buffer until written
        Randomizer again(static_cast<int>(i));
        again.ReplaceInPlace(inPlace);
        EXPECT_EQ(inPlace, replaced);
        EXPECT_EQ(format, kept) << "the shared format was written over";
        // The same number of draws: the next one agrees.
        const int next = reference.Number(0, 1 << 30);
        // Equal text alone would not reveal an extra draw at the end. Over about 2^30 values, the
        // next draw is very unlikely to agree by chance.
        EXPECT_EQ(fast.Number(0, 1 << 30), next) << format.toStdString();
        EXPECT_EQ(again.Number(0, 1 << 30), next) << format.toStdString();
    }
}

