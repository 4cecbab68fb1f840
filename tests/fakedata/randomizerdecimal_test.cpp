/*
 * Checks the operations that work in decimal or on top of a uniform draw: Long, Decimal, Decimal2,
 * the Gaussian helpers, picks from a locale list and the choice of a locale for a culture. The
 * small cases script the generator through Scripted and often check its log too. The last two
 * tests instead run two equally seeded Randomizers side by side, one calling the operation and the
 * other feeding the same formula written out in Decimal steps. That comparison holds only while
 * both take one double per round.
 */
#include "core/valueerrors.h"
#include "fakedata/database.h"
#include "fakedata/extensions/extensionsforcultureinfo.h"
#include "fakedata/extensions/extensionsforrandomizer.h"
#include "fakedata/randomizer.h"

#include "scriptedsource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace vintrell::fakedata;
using vintrell::core::Decimal;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

// source is declared first because random is constructed from it, and members are initialized in
// declaration order.
struct Scripted
{
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    Randomizer random{source};
};

// Parsing text keeps the value exact; going through a double would bring in binary rounding.
Decimal dec(const char *text)
{
    return Decimal::Parse(QString::fromLatin1(text));
}

// The draw is cut to 15 significant digits before scaling, so 1 - 2^-53 counts as 1 and reaches
// max. On the full range, 0.5 * (2^64 - 1) - 2^63 is exactly -0.5, which rounds to the even 0.
// That span does not fit a qint64, but a decimal holds it.
TEST(RandomizerLong, ScalesInDecimalAndRoundsHalfToEven)
{
    struct Case
    {
        double draw;
        qint64 min;
        qint64 max;
        qint64 expected;
    };
    const Case cases[] = {
        {0.25, 0, 10, 2},                          // 2.5 rounds down to even
        {0.35, 0, 10, 4},                          // 3.5 rounds up to even
        {0.7, 0, 0, 0},
        {0.9, INT64_MAX, INT64_MAX, INT64_MAX},
        {0.9, INT64_MIN, INT64_MIN, INT64_MIN},
        {0.5, INT64_MIN, INT64_MAX, 0},            // -0.5 exactly, to even
        {1.0 - 0x1.0p-53, INT64_MIN, INT64_MAX, INT64_MAX}, // 15 digits make the draw 1
        {0.0, INT64_MIN, INT64_MAX, INT64_MIN},
        {0.123456789, -1000000000000, 1000000000000, -753086422000},
    };
    for (const Case &c : cases) {
        Scripted s;
        s.source->doubles = {c.draw};
        EXPECT_EQ(s.random.Long(c.min, c.max), c.expected) << c.draw << " " << c.min << " " << c.max;
        // A range with equal ends still takes its draw, so the sequence after it does not depend
        // on the bounds.
        EXPECT_EQ(s.source->calls, QStringList{"double"});
    }
}

TEST(RandomizerDecimal, UsesTheDrawToFifteenSignificantDigits)
{
    struct Case
    {
        double draw;
        const char *min;
        const char *max;
        const char *expected;
    };
    // The third case shows the cut: 0.1234567890123456789 becomes 0.123456789012346, with the last
    // digit rounded up.
    const Case cases[] = {
        {0.4, "1.5", "1.5", "1.5"},
        {0.1, "0", "10", "1"},
        {0.1234567890123456789, "0", "1", "0.123456789012346"},
        {0.5, "-2", "2", "0"},
        {0.25, "100", "200", "125"},
    };
    for (const Case &c : cases) {
        Scripted s;
        s.source->doubles = {c.draw};
        EXPECT_EQ(s.random.Decimal(dec(c.min), dec(c.max)), dec(c.expected)) << c.draw;
        EXPECT_EQ(s.source->calls, QStringList{"double"});
    }
    Scripted s;
    s.source->doubles = {0.5};
    // The span from MinValue to MaxValue is twice the largest decimal, so it overflows whatever
    // the draw is.
    EXPECT_THROW(s.random.Decimal(Decimal::MinValue(), Decimal::MaxValue()), OverflowError);
}

TEST(ExtensionsForRandomizer, Decimal2TakesNinetySixRandomBits)
{
    {
        Scripted s; // every 16-bit half all ones: the coefficient is all ones, so the result is max
        // Six draws supply 16 bits each, taken from bits 8 to 23, so 0xFFFF00 gives sixteen ones.
        // All ones stand for the fraction 1, and all zeros in the next block for 0.
        s.source->ints = {0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFFFF00};
        EXPECT_EQ(ExtensionsForRandomizer::Decimal2(s.random, dec("2"), dec("3")), dec("3"));
        EXPECT_EQ(s.source->calls, QStringList(6, "int"));
    }
    {
        Scripted s;
        s.source->ints = {0, 0, 0, 0, 0, 0};
        EXPECT_EQ(ExtensionsForRandomizer::Decimal2(s.random, dec("2"), dec("3")), dec("2"));
    }
    Randomizer r(9);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ExtensionsForRandomizer::Decimal2(r, dec("5"), dec("5")), dec("5"));
        const Decimal v = ExtensionsForRandomizer::Decimal2(r);
        EXPECT_GE(v, dec("0"));
        EXPECT_LE(v, dec("1"));
        // Bounds in reverse order are accepted, and the result still lies between them.
        const Decimal reversed = ExtensionsForRandomizer::Decimal2(r, dec("10"), dec("-10"));
        EXPECT_GE(reversed, dec("-10"));
        EXPECT_LE(reversed, dec("10"));
    }
}

TEST(ExtensionsForRandomizer, InverseNcdFollowsTheApproximation)
{
    using E = ExtensionsForRandomizer;
    EXPECT_EQ(E::InverseNCD(0.5), 0.0);
    struct Case
    {
        double p;
        double quantile; // the exact standard normal quantile
    };
    // 0.3 and 0.975 lie inside the central region, which ends at 0.97575, while 0.01, 0.99 and
    // 0.001 lie in the tails. The pair 0.01 and 0.99 also checks the symmetry around zero.
    for (const Case c : {Case{0.975, 1.959964}, Case{0.01, -2.326348}, Case{0.99, 2.326348}, Case{0.3, -0.524401},
                         Case{0.001, -3.090232}}) {
        EXPECT_NEAR(E::InverseNCD(c.p), c.quantile, 1e-3) << c.p;
    }
    // The break points themselves belong to the central formula (the tails need strictly
    // smaller or larger values).
    const auto &a = E::AcklamsCoefficientA;
    const auto &b = E::AcklamsCoefficientB;
    for (const double p : {0.02425, 0.97575}) {
        const double q = p - 0.5;
        const double r = q * q;
        const double central = q * (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5])
                               / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
        // Compared exactly, not within a tolerance, so the formula above must keep the same order
        // of operations: another grouping could differ in the last bit.
        EXPECT_EQ(E::InverseNCD(p), central) << p;
    }
    // A probability of 0 gives NaN, not minus infinity. The Gaussian conversions to int and
    // decimal turn it into an OverflowError.
    EXPECT_TRUE(std::isnan(E::InverseNCD(0.0)));
}

TEST(ExtensionsForRandomizer, GaussianDrawsScaleOneUniformDraw)
{
    using E = ExtensionsForRandomizer;
    Scripted s;
    // Consumed in call order, one per draw. 0.5 has the quantile 0, so the first three results
    // equal the mean; 0.975 gives about 1.96 standard deviations; the two zeros serve the failing
    // calls.
    s.source->doubles = {0.5, 0.5, 0.5, 0.975, 0.0, 0.0};
    EXPECT_EQ(E::GaussianDouble(s.random, 3.5, 2), 3.5);
    EXPECT_EQ(E::GaussianInt(s.random, 10, 2), 10);
    EXPECT_EQ(E::GaussianDecimal(s.random, 1.25, 3), dec("1.25"));
    EXPECT_NEAR(E::GaussianFloat(s.random, 0, 1), 1.96f, 1e-2f);
    EXPECT_THROW(E::GaussianInt(s.random, 0, 1), OverflowError); // a draw of 0 gives NaN
    EXPECT_THROW(E::GaussianDecimal(s.random, 0, 1), OverflowError);
    // Six entries, so the two calls that throw have also taken their draw.
    EXPECT_EQ(s.source->calls, QStringList(6, "double"));
}

TEST(RandomizerLocaleArray, PicksWithinTheBoundsOfTheList)
{
    BArray list;
    for (const char *word : {"zero", "one", "two", "three"})
        list.Add(std::make_shared<BValue>(QString::fromLatin1(word)));
    Scripted s;
    // Offset 5 is held to the last value of the range: 3 in range(0,4) and 2 in range(1,3). The
    // upper bound passed to ArrayElement is therefore exclusive, and when left out it is the size
    // of the list.
    s.source->rangeOffsets = {5, 5, 0};
    EXPECT_EQ(s.random.ArrayElement(list)->StringValue(), "three");
    EXPECT_EQ(s.random.ArrayElement(list, 1, 3)->StringValue(), "two");
    EXPECT_EQ(s.random.ArrayElement(list, 2)->StringValue(), "two");
    EXPECT_EQ(s.source->calls, (QStringList{"range(0,4)", "range(1,3)", "range(2,4)"}));

    Randomizer r(1);
    EXPECT_THROW(r.ArrayElement(BArray()), vintrell::core::ArgumentError);
    Scripted past;
    // Draws index 9 from range(0,10), past the four elements, which must end in an ArgumentError.
    past.source->rangeOffsets = {9};
    EXPECT_THROW(past.random.ArrayElement(list, 0, 10), vintrell::core::ArgumentError);
}

TEST(RandomizerLocaleArray, RandomLocaleIsOneOfTheEmbeddedCodes)
{
    Scripted s;
    const QString code = s.random.RandomLocale();
    EXPECT_TRUE(Database::GetAllLocales().contains(code)) << code.toStdString();
    // A single draw picks among fifty codes, so a change in their number changes this bound.
    EXPECT_EQ(s.source->calls, QStringList{"range(0,50)"});
}

// Some cultures keep their region, as en-US does, and fr-BE falls back to the language alone.
// Others go to a differently spelled code: cs-CZ to cz, ka-GE to ge, en-IN to en_IND, and both
// nn-NO and no to nb_NO. A culture without a match gives nullopt, not a default. The QLocale
// overload must agree with the text one.
TEST(ExtensionsForCultureInfo, ChoosesTheLocaleDocumentForACulture)
{
    struct Case
    {
        const char *culture;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"en-US", "en_US"}, {"fr-BE", "fr"},       {"nb-NO", "nb_NO"}, {"nn-NO", "nb_NO"},
        {"no", "nb_NO"},    {"cs-CZ", "cz"},       {"ka-GE", "ge"},    {"id-ID", "id_ID"},
        {"en-IN", "en_IND"}, {"zh-Hant-HK", std::nullopt}, {"", std::nullopt}, {"de", "de"},
        {"xx-YY", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtensionsForCultureInfo::ToSemblaLocale(QString::fromLatin1(c.culture)), c.expected) << c.culture;
    EXPECT_EQ(ExtensionsForCultureInfo::ToSemblaLocale(QLocale::c()), std::nullopt);
    EXPECT_EQ(ExtensionsForCultureInfo::ToSemblaLocale(QLocale(QLocale::German, QLocale::Austria)), "de_AT");
    EXPECT_EQ(ExtensionsForCultureInfo::ToSemblaLocale(QLocale(QLocale::English, QLocale::India)), "en_IND");
    EXPECT_EQ(ExtensionsForCultureInfo::ToSemblaLocale(QLocale(QLocale::Czech, QLocale::Czechia)), "cz");
}

} // namespace

TEST(RandomizerLong, GivesWhatTheDecimalRoadGivesOverManyDraws)
{
    // Long takes a 128-bit integer road wherever the decimal road is exact, and the decimal
    // road elsewhere: both must give the same numbers for every range.
    const std::pair<qint64, qint64> ranges[] = {
        {0, 10}, {1, 100000}, {-32768, 32767}, {INT32_MIN, INT32_MAX}, {-1000000000000, 1000000000000},
        {0, 999999999999999}, {INT64_MIN / 2, INT64_MAX / 2}, {INT64_MIN, INT64_MAX}, {-5, -5}, {7, 3},
    };
    for (const auto &[min, max] : ranges) {
        // Equal seeds keep the two in step. If Long took more or fewer than one double, the later
        // rounds would compare different draws.
        Randomizer fast(20260101);
        Randomizer road(20260101);
        for (int i = 0; i < 5000; ++i) {
            const Decimal d = Decimal::FromDouble(road.Double(0.0, 1.0));
            const Decimal r = d * (Decimal(static_cast<long long>(max)) - Decimal(static_cast<long long>(min)))
                              + Decimal(static_cast<long long>(min));
            // Rounding comes last, after min is added. Rounding the product first could settle a
            // tie differently, since adding an odd min changes which neighbour is even.
            const qint64 expected = Decimal::Round(r, 0, vintrell::core::MidpointRounding::ToEven).ToInt64();
            ASSERT_EQ(fast.Long(min, max), expected) << min << ".." << max << " draw " << i;
        }
    }
}

TEST(RandomizerDecimal, GivesWhatTheDecimalRoadGivesOverManyDraws)
{
    // Decimal takes a 128-bit integer road wherever every decimal step is exact, and the decimal
    // road elsewhere: both must give the same decimal, scale and sign included, for every range.
    const std::pair<const char *, const char *> ranges[] = {
        {"0", "1"}, {"0", "100000"}, {"-1000.5", "1000.25"}, {"0.0001", "0.0009"},
        {"-99999999999999.9999", "99999999999999.9999"}, {"12.345", "12.345"}, {"5", "-5"},
        {"0", "79228162514264337593543950335"}, {"-79228162514264337593543950335", "0"},
        {"0.0000000000000000000000000001", "0.0000000000000000000000000009"}, {"1E-10", "3.14159265358979"},
    };
    // The bounds are parsed from text so that they keep their written scale, which shows in the
    // text of the result. The list reaches from steps of 10^-28 to 2^96 - 1, the largest decimal.
    for (const auto &[minText, maxText] : ranges) {
        const Decimal min = Decimal::Parse(QString::fromLatin1(minText));
        const Decimal max = Decimal::Parse(QString::fromLatin1(maxText));
        Randomizer fast(20260102);
        Randomizer road(20260102);
        for (int i = 0; i < 5000; ++i) {
            const Decimal d = Decimal::FromDouble(road.Double(0.0, 1.0));
            Decimal expected;
            bool overflow = false;
            try {
                expected = d * (max - min) + min;
            } catch (const vintrell::core::OverflowError &) {
                overflow = true;
            }
            if (overflow) {
                // The call must still take its draw before it throws, or the next round would
                // compare different draws.
                EXPECT_THROW(fast.Decimal(min, max), vintrell::core::OverflowError);
                continue;
            }
            const Decimal got = fast.Decimal(min, max);
            // Text is compared because it shows the scale: 1.0 and 1.00 are the same number but
            // different results here.
            ASSERT_EQ(got.ToString(), expected.ToString()) << minText << ".." << maxText << " draw " << i;
            // A decimal zero can carry a sign too, so the sign is checked on its own.
            ASSERT_EQ(got.IsNegative(), expected.IsNegative()) << minText << ".." << maxText << " draw " << i;
        }
    }
}
