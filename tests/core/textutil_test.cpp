/*
 * Checks the text helpers of core/textutil.h: ordinal comparison and hashing, case mapping, and
 * the formatting of floating-point numbers and grouped integers. Tables of inputs with exact
 * expected results feed the parameterised tests, whose body runs once per row. Random sweeps add
 * properties no table can cover, such as numbers reading back unchanged. The tests share no state,
 * so they can run in any order.
 */
#include "core/textutil.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_set>

using namespace vintrell::core;

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests pin its sign and not its size: 7 gives 1
// - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

// Two texts with the expected sign of comparing a to b, first by raw UTF-16 units and then
// ignoring case.
struct CompareCase
{
    const char16_t *a;
    const char16_t *b;
    int ordinal;
    int ignoreCase;
};

class TextCompare : public ::testing::TestWithParam<CompareCase>
{};

// Each row is compared in both directions, so swapping the arguments must flip the sign. The
// equality, less-than and hash helpers must agree with the comparison, or sorted and hashed
// containers would disagree about the same keys. Hashes are checked for equal texts only, since
// different texts may collide.
TEST_P(TextCompare, OrdinalAndIgnoringCase)
{
    const auto &c = GetParam();
    const QStringView a(c.a), b(c.b);
    EXPECT_EQ(sign(CompareOrdinal(a, b)), c.ordinal);
    EXPECT_EQ(sign(CompareOrdinal(b, a)), -c.ordinal);
    EXPECT_EQ(sign(CompareOrdinalIgnoreCase(a, b)), c.ignoreCase);
    EXPECT_EQ(sign(CompareOrdinalIgnoreCase(b, a)), -c.ignoreCase);
    EXPECT_EQ(EqualsOrdinalIgnoreCase(a, b), c.ignoreCase == 0);
    EXPECT_EQ(LessOrdinalIgnoreCase(a, b), c.ignoreCase < 0);
    if (c.ignoreCase == 0) {
        EXPECT_EQ(HashOrdinalIgnoreCase(a), HashOrdinalIgnoreCase(b));
    }
}

// Ignoring case means comparing upper-cased units, which can reverse an order: '[' (0x5B) is below
// 'a' (0x61) but above 'A' (0x41), hence -1 and then 1. U+10428 and U+10400 share the high
// surrogate D801 and differ in the low one, DC28 against DC00; a lone surrogate has no case, so
// they stay different.
INSTANTIATE_TEST_SUITE_P(
    Table, TextCompare,
    ::testing::Values(CompareCase{u"ab", u"ab", 0, 0}, CompareCase{u"ab", u"AB", 1, 0},
                      // '_' (0x5F) is above 'B' (0x42) once upper-cased, below 'b' (0x62) before.
                      CompareCase{u"a_b", u"ab", -1, 1}, CompareCase{u"A_B", u"ab", -1, 1},
                      CompareCase{u"[", u"a", -1, 1}, CompareCase{u"abc", u"ab", 1, 1},
                      CompareCase{u"", u"a", -1, -1}, CompareCase{u"", u"", 0, 0},
                      CompareCase{u"Zeta", u"alpha", -1, 1}, CompareCase{u"\u00e9t\u00e9", u"\u00c9T\u00c9", 1, 0},
                      CompareCase{u"\u03c3", u"\u03a3", 1, 0},   // Greek sigma
                      CompareCase{u"\u0430", u"\u0410", 1, 0},   // Cyrillic a
                      CompareCase{u"stra\u00dfe", u"STRASSE", 1, 1}, // no full folding: ß is not SS
                      CompareCase{u"\U00010428", u"\U00010400", 1, 1}, // surrogates are mapped one unit at a time
                      CompareCase{u"\uffff", u"a", 1, 1},
                      // The dotless i has no invariant upper case: it sorts after every ASCII unit.
                      CompareCase{u"\u0131l]_O", u"Ix]_B", 1, 1},
                      CompareCase{u"\u0547\u00c5\u00c5", u"\u0547\u0131\u00e5", -1, -1},
                      CompareCase{u"\u0131", u"I", 1, 1}, CompareCase{u"\u0131", u"i", 1, 1}));

// Shares the suite name with the parameterised tests without a clash, because those are registered
// as Table/TextCompare.
TEST(TextCompare, SortsLikeTheSystemNotLikeQt)
{
    QStringList names{QStringLiteral("ab"), QStringLiteral("a_b"), QStringLiteral("AA"), QStringLiteral("a")};
    // The keys compare as A, AA, AB and A_B. Since 'B' is below '_', "ab" comes before "a_b".
    std::sort(names.begin(), names.end(), OrdinalIgnoreCaseLess{});
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("AA"), QStringLiteral("ab"),
                                  QStringLiteral("a_b")}));
    // Qt folds to lower case, where '_' sits below the letters: the opposite order.
    EXPECT_LT(QString::compare(QStringLiteral("a_b"), QStringLiteral("ab"), Qt::CaseInsensitive), 0);
}

TEST(TextCompare, HashedSetIgnoresCase)
{
    std::unordered_set<QString, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> set;
    set.insert(QStringLiteral("Customer"));
    EXPECT_FALSE(set.insert(QStringLiteral("CUSTOMER")).second);
    EXPECT_TRUE(set.insert(QStringLiteral("Customers")).second);
    // Longer than one hashing block.
    const QString longText = QString(150, u'x') + u'Y';
    EXPECT_EQ(HashOrdinalIgnoreCase(longText), HashOrdinalIgnoreCase(longText.toUpper()));
    // Both texts have 151 units and differ only in the last, so a hash that skipped the tail after
    // its full blocks would fail here.
    EXPECT_NE(HashOrdinalIgnoreCase(longText), HashOrdinalIgnoreCase(QString(151, u'x')));
}

struct CaseMapCase
{
    const char16_t *text;
    const char16_t *upper;
    const char16_t *lower;
};

class CaseMapping : public ::testing::TestWithParam<CaseMapCase>
{};

// The size checks hold the rule that mapping never changes the length, so positions found in a
// mapped text also fit the original. A full Unicode mapping would break it by turning ß into SS.
TEST_P(CaseMapping, MapsEachUnitOnItsOwn)
{
    const auto &c = GetParam();
    const QString upper = ToUpperInvariant(QStringView(c.text));
    const QString lower = ToLowerInvariant(QStringView(c.text));
    EXPECT_EQ(upper, QStringView(c.upper));
    EXPECT_EQ(lower, QStringView(c.lower));
    EXPECT_EQ(upper.size(), QStringView(c.text).size());
    EXPECT_EQ(lower.size(), QStringView(c.text).size());
}

// U+01C5 is neither upper nor lower case, so both mappings must move it. U+10428 does have an
// upper case as a whole character, yet stays as it is because its two surrogates are mapped
// separately.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseMapping,
    ::testing::Values(CaseMapCase{u"Hello, World_1", u"HELLO, WORLD_1", u"hello, world_1"},
                      CaseMapCase{u"stra\u00dfe", u"STRA\u00dfE", u"stra\u00dfe"},
                      CaseMapCase{u"\u00e9\u00c9", u"\u00c9\u00c9", u"\u00e9\u00e9"},
                      CaseMapCase{u"\u01c5", u"\u01c4", u"\u01c6"}, // title-case Dž
                      CaseMapCase{u"\u0131", u"\u0131", u"\u0131"}, // dotless i: no invariant upper case
                      CaseMapCase{u"\U00010428", u"\U00010428", u"\U00010428"}, CaseMapCase{u"", u"", u""}));

struct DoubleCase
{
    double value;
    const char *text;
};

class DoubleText : public ::testing::TestWithParam<DoubleCase>
{};

TEST_P(DoubleText, ShortestRoundTrip)
{
    const auto &c = GetParam();
    EXPECT_EQ(DoubleToRoundTrip(c.value).toStdString(), c.text);
}

// These rows pin where exponent form starts. A large value takes it once it has more than 15
// integer digits and also more than it has significant digits: 1e15 has 16 against 1 and becomes
// "1E+15", while 9007199254740992 has 16 against 16 and stays plain. Small values switch between
// 0.0001 and 0.00001. The exponent carries a sign and at least two digits.
INSTANTIATE_TEST_SUITE_P(
    Table, DoubleText,
    ::testing::Values(DoubleCase{0.0, "0"}, DoubleCase{-0.0, "-0"}, DoubleCase{1.5, "1.5"}, DoubleCase{100, "100"},
                      DoubleCase{-60, "-60"}, DoubleCase{0.1, "0.1"}, DoubleCase{1.0 / 3, "0.3333333333333333"},
                      DoubleCase{-123.456, "-123.456"}, DoubleCase{0.0001, "0.0001"},
                      DoubleCase{0.00001, "1E-05"}, DoubleCase{0.000123, "0.000123"},
                      DoubleCase{0.0000123, "1.23E-05"}, DoubleCase{1e14, "100000000000000"},
                      DoubleCase{1e15, "1E+15"}, DoubleCase{1e20, "1E+20"}, DoubleCase{1.5e300, "1.5E+300"},
                      DoubleCase{9007199254740992.0, "9007199254740992"},
                      DoubleCase{12345678901234568.0, "12345678901234568"},
                      DoubleCase{123456789012345680.0, "1.2345678901234568E+17"},
                      DoubleCase{DBL_MAX, "1.7976931348623157E+308"}, DoubleCase{5e-324, "5E-324"},
                      DoubleCase{DBL_MIN, "2.2250738585072014E-308"},
                      DoubleCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                      DoubleCase{std::numeric_limits<double>::infinity(), "Infinity"},
                      DoubleCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

TEST(DoubleText, RandomBitPatternsReadBackExactly)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 20000; ++i) {
        // Random bits, not random numbers, spread the values over the whole range of exponents and
        // both signs.
        const std::uint64_t bits = rng();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and the infinities have no digits to check; the table covers their texts.
        if (!std::isfinite(value))
            continue;
        const QString text = DoubleToRoundTrip(value);
        const double back = std::strtod(text.toLatin1().constData(), nullptr);
        std::uint64_t backBits;
        std::memcpy(&backBits, &back, sizeof back);
        // Compares bits because == would accept 0 for -0.
        ASSERT_EQ(backBits, bits) << text.toStdString();
        // Shortest: the nearest text with one significant digit fewer reads back to another value.
        QString digits = text.section(u'E', 0, 0).remove(u'-').remove(u'.');
        // Zeros at either end only place the decimal point. "-0.000123" has become "0000123" by
        // now and ends as "123", three significant digits.
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        while (digits.endsWith(u'0'))
            digits.chop(1);
        // A single digit cannot be shortened, and the precision below would be -1.
        if (digits.size() > 1) {
            char shorter[64];
            // The precision counts the digits after the first, so size - 2 prints one digit fewer:
            // "123" gives "%.1e" and thus 1.2e-04.
            std::snprintf(shorter, sizeof shorter, "%.*e", int(digits.size()) - 2, value);
            EXPECT_NE(std::strtod(shorter, nullptr), value) << text.toStdString();
        }
    }
}

TEST(DoubleText, FloatsUseTheirOwnShortestDigits)
{
    struct Case
    {
        float value;
        const char *text;
    };
    const Case cases[] = {{0.1f, "0.1"},           {1.0f / 3, "0.33333334"}, {1234567.0f, "1234567"},
                          {12345678.0f, "12345678"}, {1e7f, "1E+07"},        {1.5e-5f, "1.5E-05"},
                          {-0.0f, "-0"},           {3.4028235e38f, "3.4028235E+38"},
                          {16777216.0f, "16777216"}, {0.0001f, "0.0001"}};
    for (const auto &c : cases)
        EXPECT_EQ(FloatToRoundTrip(c.value).toStdString(), c.text);
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = rng();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const QString text = FloatToRoundTrip(value);
        ASSERT_EQ(std::strtof(text.toLatin1().constData(), nullptr), value) << text.toStdString();
    }
}

TEST(DoubleText, LocaleChangesPointAndSignOnly)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DoubleToRoundTrip(-1.5, german), QStringLiteral("-1,5"));
    // The exponent keeps its form in German: still "E-07", with two digits.
    EXPECT_EQ(DoubleToRoundTrip(1.25e-7, german), QStringLiteral("1,25E-07"));
    EXPECT_EQ(DoubleToRoundTrip(1.5, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("1.5"));
}

struct N0Case
{
    std::int64_t value;
    const char *invariant;
    const char *enUS;
    const char *deDE;
};

class GroupedCount : public ::testing::TestWithParam<N0Case>
{};

TEST_P(GroupedCount, GroupsByThreeWithTheLocaleSeparator)
{
    const auto &c = GetParam();
    EXPECT_EQ(FormatN0Invariant(c.value).toStdString(), c.invariant);
    EXPECT_EQ(FormatN0(c.value, QLocale(QLocale::English, QLocale::UnitedStates)).toStdString(), c.enUS);
    EXPECT_EQ(FormatN0(c.value, QLocale(QLocale::German, QLocale::Germany)).toStdString(), c.deDE);
}

// The rows sit on the edges of grouping. 999 and 1000 lie on either side of the first separator,
// -999 shows that the sign does not count as a digit, and 100000 must not start with a separator.
// The smallest int64 has no positive counterpart, so code that simply negates the value would
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupedCount,
    ::testing::Values(N0Case{0, "0", "0", "0"}, N0Case{999, "999", "999", "999"},
                      N0Case{1000, "1,000", "1,000", "1.000"}, N0Case{1234567, "1,234,567", "1,234,567", "1.234.567"},
                      N0Case{-1234, "-1,234", "-1,234", "-1.234"}, N0Case{-999, "-999", "-999", "-999"},
                      N0Case{100000, "100,000", "100,000", "100.000"},
                      N0Case{std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808",
                             "-9,223,372,036,854,775,808", "-9.223.372.036.854.775.808"},
                      N0Case{std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807",
                             "9,223,372,036,854,775,807", "9.223.372.036.854.775.807"}));

// The C locale omits group separators by default, and the second locale is told to. FormatN0 must
// group in both cases, so it cannot rely on the number options of the locale it is given.
TEST(GroupedCount, GroupsEvenWhenTheLocaleOmitsSeparatorsByDefault)
{
    EXPECT_EQ(FormatN0(1234567, QLocale::c()), QStringLiteral("1,234,567"));
    QLocale quiet(QLocale::English, QLocale::UnitedStates);
    quiet.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(FormatN0(1234567, quiet), QStringLiteral("1,234,567"));
}
