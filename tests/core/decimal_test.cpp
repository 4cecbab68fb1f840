/*
 * Pins down decimal arithmetic, rounding, parsing, conversion, comparison and text output with
 * tables of fixed inputs and expected results. In the table tests the input text is parsed, the
 * operation runs inside a wrapper that turns a thrown error into a word, and the outcome is
 * compared as text, so the number of decimals counts as well as the value. Comparison is also held
 * against an order worked out from the texts alone, over random pairs from a fixed seed. The tests
 * share only constants and helpers without state, so they can run in any order.
 */
#include "core/decimal.h"
#include "core/valueerrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace vintrell::core;

namespace {

// A text that does not parse throws from here. Where a row expects a failure, the call therefore
// has to sit inside the callable given to outcome, or the exception leaves the test.
Decimal dec(const char *text)
{
    return Decimal::Parse(QString::fromLatin1(text));
}

// The result text, or the name of the failure.
template <typename F>
std::string outcome(F &&f)
{
    // Comparing texts is stricter than comparing decimals: 1.5 and 1.50 are equal as values but
    // differ here, which is how the tables check the scale. An exception not listed below is
    // passed on and fails the test.
    try {
        return f().ToString().toStdString();
    } catch (const DivideByZeroError &) {
        return "divzero";
    } catch (const OverflowError &) {
        return "overflow";
    } catch (const FormatError &) {
        return "format";
    } catch (const ArgumentError &) {
        return "argument";
    }
}

} // namespace

// The operands are texts because a literal such as 0.1 would pass through a double first and could
// not carry trailing zeros. The expected field holds either the exact result text or one of the
// failure words from outcome.
struct ArithmeticCase
{
    char op;
    const char *a;
    const char *b;
    const char *expected;
};

class DecimalArithmetic : public ::testing::TestWithParam<ArithmeticCase>
{};

TEST_P(DecimalArithmetic, ExactOrRoundedAtTheEdge)
{
    const auto &c = GetParam();
    // Parsing happens inside the callable too, so a bad operand shows up as a failure word beside
    // the row's operands instead of ending the test with an exception.
    const std::string got = outcome([&] {
        const Decimal a = dec(c.a), b = dec(c.b);
        switch (c.op) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        // Any operator other than the three above divides, so a mistyped one in the table would be
        // tested as a division.
        default:
            return a / b;
        }
    });
    EXPECT_EQ(got, c.expected) << c.a << ' ' << c.op << ' ' << c.b;
}

// A sum takes the larger scale (1.5 + 1.50 is 3.00), a product adds the scales (-2.00 times 0.0 is
// 0.000) and an exact quotient starts from their difference (1.00 / 0.5 is 2.0). Digits are
// dropped only when the mantissa would reach 2^96. 10 plus 15 units of the 28th decimal needs more
// than 10^29, so one decimal goes and the tie at 1.5 units becomes 2. At the largest value, adding
// 0.4 rounds back down, while 0.5 is a tie on an odd number, rounds up to 2^96 and overflows.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalArithmetic,
    ::testing::Values(
        ArithmeticCase{'+', "1.5", "1.50", "3.00"}, ArithmeticCase{'+', "0.1", "0.2", "0.3"},
        ArithmeticCase{'-', "1", "1.00", "0.00"}, ArithmeticCase{'-', "-1.5", "-1.5", "0.0"},
        ArithmeticCase{'+', "-1.5", "1", "-0.5"}, ArithmeticCase{'-', "1", "3.25", "-2.25"},
        ArithmeticCase{'+', "79228162514264337593543950335", "1", "overflow"},
        ArithmeticCase{'-', "-79228162514264337593543950335", "1", "overflow"},
        ArithmeticCase{'+', "79228162514264337593543950335", "-1", "79228162514264337593543950334"},
        ArithmeticCase{'+', "79228162514264337593543950335", "0.4", "79228162514264337593543950335"},
        ArithmeticCase{'+', "79228162514264337593543950334", "0.5", "79228162514264337593543950334"},
        ArithmeticCase{'+', "79228162514264337593543950335", "0.5", "overflow"},
        // 29 digits fit while the integer stays below 2^96 ...
        ArithmeticCase{'+', "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
        // ... and lose the last one, half to even, once it does not.
        ArithmeticCase{'+', "10", "0.0000000000000000000000000001", "10.000000000000000000000000000"},
        ArithmeticCase{'+', "10", "0.0000000000000000000000000005", "10.000000000000000000000000000"},
        ArithmeticCase{'+', "10", "0.0000000000000000000000000015", "10.000000000000000000000000002"},
        ArithmeticCase{'+', "10", "0.0000000000000000000000000016", "10.000000000000000000000000002"},
        ArithmeticCase{'*', "1.5", "2", "3.0"}, ArithmeticCase{'*', "-2", "3", "-6"},
        ArithmeticCase{'*', "-2", "0", "0"}, ArithmeticCase{'*', "-2.00", "0.0", "0.000"},
        ArithmeticCase{'*', "0.00000000000001", "0.00000000000005", "0.0000000000000000000000000005"},
        ArithmeticCase{'*', "0.0000000000001", "0.0000000000000001", "0.0000000000000000000000000000"},
        ArithmeticCase{'*', "0.0000000000000000000000000001", "0.5", "0.0000000000000000000000000000"},
        ArithmeticCase{'*', "0.0000000000000000000000000003", "0.5", "0.0000000000000000000000000002"},
        ArithmeticCase{'*', "79228162514264337593543950335", "1.0", "79228162514264337593543950335"},
        ArithmeticCase{'*', "79228162514264337593543950335", "1.1", "overflow"},
        ArithmeticCase{'*', "39614081257132168796771975168", "2", "overflow"},
        ArithmeticCase{'*', "39614081257132168796771975167", "2", "79228162514264337593543950334"},
        ArithmeticCase{'*', "7.9228162514264337593543950335", "7.9228162514264337593543950335",
                       "62.771017353866807638357894230"},
        ArithmeticCase{'/', "1", "3", "0.3333333333333333333333333333"},
        ArithmeticCase{'/', "2", "3", "0.6666666666666666666666666667"},
        ArithmeticCase{'/', "10", "3", "3.3333333333333333333333333333"},
        ArithmeticCase{'/', "100", "3", "33.333333333333333333333333333"},
        ArithmeticCase{'/', "1", "7", "0.1428571428571428571428571429"},
        ArithmeticCase{'/', "1", "4", "0.25"}, ArithmeticCase{'/', "5", "2", "2.5"},
        ArithmeticCase{'/', "1.50", "1", "1.50"}, ArithmeticCase{'/', "1.00", "0.5", "2.0"},
        ArithmeticCase{'/', "1", "0.5", "2"}, ArithmeticCase{'/', "-7", "2", "-3.5"},
        ArithmeticCase{'/', "0.00", "5", "0.00"}, ArithmeticCase{'/', "-0.00", "-5", "0.00"},
        ArithmeticCase{'/', "7.9228162514264337593543950335", "1", "7.9228162514264337593543950335"},
        ArithmeticCase{'/', "79228162514264337593543950335", "79228162514264337593543950335", "1"},
        ArithmeticCase{'/', "79228162514264337593543950335", "0.1", "overflow"},
        ArithmeticCase{'/', "79228162514264337593543950335", "-0.5", "overflow"},
        ArithmeticCase{'/', "39614081257132168796771975167", "0.5", "79228162514264337593543950334"},
        // The dividend has 30 digits: read as ...168, its double no longer fits.
        ArithmeticCase{'/', "39614081257132168796771975167.5", "0.5", "overflow"},
        // A rounded quotient keeps no trailing zeros, down to a whole number.
        ArithmeticCase{'/', "0.0000000000000000000000000001", "3", "0"},
        ArithmeticCase{'/', "-0.0000000000000000000000000001", "3", "0"},
        ArithmeticCase{'/', "0.0000000000000000000000000001", "2", "0"},
        ArithmeticCase{'/', "0.0000000000000000000000000002", "3", "0.0000000000000000000000000001"},
        ArithmeticCase{'/', "-0.00000099999999999999", "-2500000000", "0.0000000000000004"},
        ArithmeticCase{'/', "9999999999.999999999", "-0.0000000009999999999999999998", "-10000000000000000001"},
        ArithmeticCase{'/', "2.00", "3", "0.6666666666666666666666666667"},
        ArithmeticCase{'/', "10.00", "4", "2.50"},
        ArithmeticCase{'/', "1", "0", "divzero"}, ArithmeticCase{'/', "0", "0.000", "divzero"}));

struct RoundCase
{
    const char *value;
    int decimals;
    MidpointRounding mode;
    const char *expected;
};

class DecimalRounding : public ::testing::TestWithParam<RoundCase>
{};

TEST_P(DecimalRounding, ToDecimalsByMode)
{
    const auto &c = GetParam();
    // Parsing and rounding both run inside outcome, so a number of decimals outside 0 to 28
    // arrives as the word argument.
    EXPECT_EQ(outcome([&] { return Decimal::Round(dec(c.value), c.decimals, c.mode); }), c.expected)
        << c.value << " to " << c.decimals;
}

// These two short names serve the rounding table here and the rescale table further down.
constexpr auto Even = MidpointRounding::ToEven;
constexpr auto Away = MidpointRounding::AwayFromZero;

// The two midpoint modes differ only on an exact tie: 2.45 to one decimal gives 2.4 under Even,
// but 2.450001 lies past the middle and gives 2.5. The three directed modes ignore the distance,
// so -2.2 goes to -3 towards negative infinity and to -2 towards positive infinity. A result of
// zero loses its sign, as -0.4 shows. Rounding the largest 29-digit mantissa to 27 decimals must
// carry through the last digits correctly: 0335 becomes 034.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalRounding,
    ::testing::Values(RoundCase{"2.5", 0, Even, "2"}, RoundCase{"3.5", 0, Even, "4"}, RoundCase{"-2.5", 0, Even, "-2"},
                      RoundCase{"0.5", 0, Even, "0"}, RoundCase{"9.5", 0, Even, "10"},
                      RoundCase{"2.5", 0, Away, "3"}, RoundCase{"-2.5", 0, Away, "-3"},
                      RoundCase{"2.45", 1, Even, "2.4"}, RoundCase{"2.450001", 1, Even, "2.5"},
                      RoundCase{"2.44999", 1, Away, "2.4"}, RoundCase{"123.455", 2, Away, "123.46"},
                      RoundCase{"1.50", 5, Even, "1.50"}, RoundCase{"-0.4", 0, Even, "0"},
                      RoundCase{"-0.5", 0, Away, "-1"}, RoundCase{"2.7", 0, MidpointRounding::ToZero, "2"},
                      RoundCase{"-2.7", 0, MidpointRounding::ToZero, "-2"},
                      RoundCase{"-2.2", 0, MidpointRounding::ToNegativeInfinity, "-3"},
                      RoundCase{"2.2", 0, MidpointRounding::ToNegativeInfinity, "2"},
                      RoundCase{"2.2", 0, MidpointRounding::ToPositiveInfinity, "3"},
                      RoundCase{"-2.2", 0, MidpointRounding::ToPositiveInfinity, "-2"},
                      RoundCase{"2.000", 0, MidpointRounding::ToPositiveInfinity, "2"},
                      RoundCase{"7.9228162514264337593543950335", 27, Even, "7.922816251426433759354395034"},
                      RoundCase{"7.9228162514264337593543950335", 0, Away, "8"},
                      RoundCase{"79228162514264337593543950.335", 2, Away, "79228162514264337593543950.34"},
                      RoundCase{"1", 29, Even, "argument"}, RoundCase{"1", -1, Even, "argument"}));

// The parameterised suite is registered under the prefix Table/, so this plain test can carry the
// fixture's name without clashing with it.
TEST(DecimalRounding, TruncateFloorCeiling)
{
    EXPECT_EQ(Decimal::Truncate(dec("-7.9")).ToString(), QStringLiteral("-7"));
    EXPECT_EQ(Decimal::Floor(dec("-7.1")).ToString(), QStringLiteral("-8"));
    EXPECT_EQ(Decimal::Ceiling(dec("7.1")).ToString(), QStringLiteral("8"));
    EXPECT_EQ(Decimal::Ceiling(dec("-0.5")).ToString(), QStringLiteral("0"));
    // The sign is checked by itself because the text 0 cannot tell a cleared sign from one that is
    // merely not shown.
    EXPECT_FALSE(Decimal::Ceiling(dec("-0.5")).IsNegative());
}

// The words format and overflow are read by the test itself, not only compared, so a new kind of
// failure would also have to be added to its fails condition.
struct ParseCase
{
    const char *text;
    const char *expected;
};

class DecimalParse : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(DecimalParse, InvariantText)
{
    const auto &c = GetParam();
    // The table holds UTF-8 bytes for special spaces and Arabic digits. The Latin-1 conversion in
    // dec would turn each byte into a character of its own and test something else.
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(outcome([&] { return Decimal::Parse(text); }), c.expected) << c.text;
    // TryParse has to accept exactly the texts that Parse accepts. Only the presence of a value is
    // checked here, since the line above already checks the value through Parse.
    const auto parsed = Decimal::TryParse(text);
    const std::string expected = c.expected;
    const bool fails = expected == "format" || expected == "overflow";
    EXPECT_EQ(parsed.has_value(), !fails) << c.text;
}

// The exponent moves the scale: 1.50e-2 has mantissa 150 and scale 2 + 2, giving 0.0150, while
// 1.5e3 ends at scale 0 as 1500. Beyond 28 decimals the text is rounded half to even, and a
// nonzero digit however far out breaks a tie: a tail of 5 and zeros leaves ...5678, but a final 1
// makes it ...5679. In 7922816251426433759354395033.55, keeping one decimal would round the
// mantissa up to 2^96, so the result has none and ends in 034.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalParse,
    ::testing::Values(
        ParseCase{"1.50", "1.50"}, ParseCase{" -12.5 ", "-12.5"}, ParseCase{"+3", "3"}, ParseCase{"007", "7"},
        ParseCase{"1.5e3", "1500"}, ParseCase{"1.50e-2", "0.0150"}, ParseCase{"1E2", "100"},
        ParseCase{"2e+1", "20"}, ParseCase{".5", "0.5"}, ParseCase{"5.", "5"}, ParseCase{"-0", "0"},
        ParseCase{"-0.00", "0.00"}, ParseCase{"0e5", "0"}, ParseCase{"0.000e-50", "0.0000000000000000000000000000"},
        ParseCase{"\t42\n", "42"}, ParseCase{"\v\f\r 7 \r\n", "7"},
        // Only ASCII white space surrounds a number: no-break, em, ideographic space and NEL do not.
        ParseCase{"\xc2\xa0" "1", "format"}, ParseCase{"1\xc2\xa0", "format"},
        ParseCase{"\xe2\x80\x83" "1", "format"}, ParseCase{"1\xe3\x80\x80", "format"},
        ParseCase{"\xc2\x85" "1", "format"},
        ParseCase{"79228162514264337593543950335", "79228162514264337593543950335"},
        ParseCase{"-79228162514264337593543950335", "-79228162514264337593543950335"},
        ParseCase{"79228162514264337593543950336", "overflow"}, ParseCase{"1e29", "overflow"},
        ParseCase{"1e28", "10000000000000000000000000000"}, ParseCase{"1e1000000", "overflow"},
        ParseCase{"123456789012345678901234567890123456789012345678901234567890", "overflow"},
        ParseCase{"7922816251426433759354395033.55", "7922816251426433759354395034"},
        ParseCase{"0.00000000000000000000000000001", "0.0000000000000000000000000000"},
        ParseCase{"0.000000000000000000000000000150", "0.0000000000000000000000000002"},
        ParseCase{"0.000000000000000000000000000250", "0.0000000000000000000000000002"},
        ParseCase{"1e-1000000", "0.0000000000000000000000000000"},
        ParseCase{"1.0000000000000000000000000000000000000000000000000000001", "1.0000000000000000000000000000"},
        ParseCase{"0.1234567890123456789012345678949999999999999999999999999", "0.1234567890123456789012345679"},
        // The deciding digit lies beyond the first 40 digits.
        ParseCase{"0.12345678901234567890123456785000000000000000000000000001", "0.1234567890123456789012345679"},
        ParseCase{"0.12345678901234567890123456785000000000000000000000000000", "0.1234567890123456789012345678"},
        ParseCase{"", "format"}, ParseCase{" ", "format"}, ParseCase{"abc", "format"}, ParseCase{"1,000", "format"},
        ParseCase{"$5", "format"}, ParseCase{"1..2", "format"}, ParseCase{"1.2.3", "format"}, ParseCase{".", "format"},
        ParseCase{"-", "format"}, ParseCase{"1e", "format"}, ParseCase{"1e+", "format"}, ParseCase{"+-1", "format"},
        ParseCase{"--1", "format"}, ParseCase{"1 2", "format"}, ParseCase{"0x10", "format"},
        ParseCase{"1.5f", "format"}, ParseCase{"e5", "format"}, ParseCase{"(5)", "format"}, ParseCase{"5-", "format"},
        ParseCase{"\xd9\xa1\xd9\xa2", "format"}, ParseCase{"NaN", "format"}, ParseCase{"Infinity", "format"}));

// The value is a double literal, so a row tests the nearest double to what is written, not the
// written number.
struct DoubleCase
{
    double value;
    const char *expected;
};

class DecimalFromDouble : public ::testing::TestWithParam<DoubleCase>
{};

TEST_P(DecimalFromDouble, FifteenSignificantDigits)
{
    const auto &c = GetParam();
    EXPECT_EQ(outcome([&] { return Decimal::FromDouble(c.value); }), c.expected) << c.value;
}

// Fifteen significant digits are kept and trailing zero decimals dropped: 0.1 + 0.2 is stored
// slightly above 0.3, rounds to 0.300000000000000 and becomes 0.3. The literal 9007199254740993 is
// stored as ...992, whose sixteenth digit is rounded away to give ...990. Small values are limited
// by the 28 decimals instead, so 1.5e-28 and 2.5e-28 both round to 2 units of the last place and
// 4e-29 to zero. NaN and the infinities count as overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalFromDouble,
    ::testing::Values(DoubleCase{0.1, "0.1"}, DoubleCase{0.1 + 0.2, "0.3"}, DoubleCase{1e-28, "0.0000000000000000000000000001"},
                      DoubleCase{1.5e-28, "0.0000000000000000000000000002"},
                      DoubleCase{2.5e-28, "0.0000000000000000000000000002"}, DoubleCase{4e-29, "0"},
                      DoubleCase{1e-40, "0"}, DoubleCase{-1e-40, "0"},
                      // 2^96 itself is beyond the range, though fifteen digits would bring it
                      // back; the double just below it fits.
                      DoubleCase{7.9228162514264337593543950335e28, "overflow"},
                      DoubleCase{-0x1p96, "overflow"},
                      DoubleCase{std::nextafter(0x1p96, 0.0), "79228162514264300000000000000"},
                      DoubleCase{7.92281625142644e28, "overflow"}, DoubleCase{8e28, "overflow"},
                      DoubleCase{-0.0, "0"}, DoubleCase{0.0, "0"}, DoubleCase{1.0 / 3, "0.333333333333333"},
                      DoubleCase{2.0 / 3, "0.666666666666667"}, DoubleCase{-1.5, "-1.5"}, DoubleCase{100, "100"},
                      DoubleCase{1234.5678, "1234.5678"}, DoubleCase{1e28, "10000000000000000000000000000"},
                      DoubleCase{123456789012345678.0, "123456789012346000"},
                      DoubleCase{9007199254740993.0, "9007199254740990"},
                      DoubleCase{std::numeric_limits<double>::quiet_NaN(), "overflow"},
                      DoubleCase{std::numeric_limits<double>::infinity(), "overflow"},
                      DoubleCase{-std::numeric_limits<double>::infinity(), "overflow"}));

TEST(DecimalFromDouble, NegativeZeroHasNoSign)
{
    const Decimal d = Decimal::FromDouble(-0.0);
    // The sign needs its own check: the equality below compares values and would hold for a zero
    // with either sign.
    EXPECT_FALSE(d.IsNegative());
    EXPECT_EQ(d.Sign(), 0);
    EXPECT_EQ(d, Decimal());
    EXPECT_EQ(Decimal(-0.0).ToString(), QStringLiteral("0"));
}

TEST(DecimalFromDouble, FloatKeepsSevenDigits)
{
    EXPECT_EQ(Decimal::FromFloat(0.1f).ToString(), QStringLiteral("0.1"));
    EXPECT_EQ(Decimal::FromFloat(1.0f / 3).ToString(), QStringLiteral("0.3333333"));
    // 16777216 has eight digits; the seventh is rounded up by the 6 after it, and a zero fills the
    // place, giving 16777220.
    EXPECT_EQ(Decimal::FromFloat(16777216.0f).ToString(), QStringLiteral("16777220"));
    EXPECT_EQ(Decimal::FromFloat(-2.5f).ToString(), QStringLiteral("-2.5"));
    EXPECT_EQ(Decimal(1.1f).ToString(), QStringLiteral("1.1"));
    // The constructor chooses the precision by argument type. The same binary value keeps seven
    // digits as a float, which gives 1.1, and fifteen as a double, which brings out the float's
    // distance from 1.1.
    EXPECT_EQ(Decimal(double(1.1f)).ToString(), QStringLiteral("1.10000002384186"));
    EXPECT_THROW(Decimal::FromFloat(3.4e38f), OverflowError);
    EXPECT_THROW(Decimal::FromFloat(0x1p96f), OverflowError);
    EXPECT_THROW(Decimal::FromFloat(-0x1p96f), OverflowError);
    // The largest float below 2^96 is about 7.92281578e28, which seven digits round to
    // 7.922816e28. The range check thus looks at the float itself, as the throws for 2^96 above
    // show.
    EXPECT_EQ(Decimal::FromFloat(std::nextafter(0x1p96f, 0.0f)).ToString(),
              QStringLiteral("79228160000000000000000000000"));
    EXPECT_THROW(Decimal::FromFloat(std::numeric_limits<float>::quiet_NaN()), OverflowError);
}

TEST(DecimalConversion, IntegersTruncateAndCheckTheirRange)
{
    // The int64 field is read only when one of the flags is true, so rows that fit neither type
    // put 0 there. A row that fits 32 bits reuses the same number after a cast.
    struct Case
    {
        const char *text;
        std::int64_t int64;
        bool int64Fits;
        bool int32Fits;
    };
    // The fraction is cut off before the range is checked: 9223372036854775807.9 still fits as the
    // largest 64-bit value and -9223372036854775808.5 as the smallest, while one whole unit
    // further overflows.
    const Case cases[] = {
        {"-1.9", -1, true, true},
        {"1.9", 1, true, true},
        {"9223372036854775807.9", INT64_MAX, true, false},
        {"9223372036854775808", 0, false, false},
        {"-9223372036854775808.5", INT64_MIN, true, false},
        {"-9223372036854775809", 0, false, false},
        {"2147483647.99", 2147483647, true, true},
        {"2147483648", 2147483648LL, true, false},
        {"-2147483648", -2147483648LL, true, true},
        {"-2147483649", -2147483649LL, true, false},
        {"79228162514264337593543950335", 0, false, false},
        {"0.0000000000000000000000000001", 0, true, true},
    };
    for (const auto &c : cases) {
        // The checks below print only numbers, so the trace names the row that failed.
        SCOPED_TRACE(c.text);
        const Decimal d = dec(c.text);
        if (c.int64Fits)
            EXPECT_EQ(d.ToInt64(), c.int64);
        else
            EXPECT_THROW(d.ToInt64(), OverflowError);
        if (c.int32Fits)
            EXPECT_EQ(d.ToInt32(), std::int32_t(c.int64));
        else
            EXPECT_THROW(d.ToInt32(), OverflowError);
    }
}

// The comparisons are exact on purpose. The compiler turns a literal into the nearest double, and
// the conversion has to reach the same bits. For 1.2345678901234567890123456789 neither the
// mantissa nor 10^28 is exact as a double, so simply dividing the two could round more than once
// and miss by a bit.
TEST(DecimalConversion, ToDoubleIsTheNearestDouble)
{
    EXPECT_EQ(dec("0.1").ToDouble(), 0.1);
    EXPECT_EQ(dec("-1.5").ToDouble(), -1.5);
    EXPECT_EQ(dec("0.0000000000000000000000000001").ToDouble(), 1e-28);
    EXPECT_EQ(dec("79228162514264337593543950335").ToDouble(), 79228162514264337593543950335.0);
    EXPECT_EQ(dec("1.2345678901234567890123456789").ToDouble(), 1.2345678901234567890123456789);
    EXPECT_EQ(dec("0.00").ToDouble(), 0.0);
}

TEST(DecimalConversion, IntegerConstructorsAreExact)
{
    // The smallest long long has no positive counterpart in its own type, so its magnitude of 2^63
    // cannot come from a plain signed negation. The largest unsigned value likewise does not fit a
    // signed 64-bit step.
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::min()).ToString(), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(Decimal(std::numeric_limits<unsigned long long>::max()).ToString(),
              QStringLiteral("18446744073709551615"));
    EXPECT_EQ(Decimal(-5).ToString(), QStringLiteral("-5"));
    EXPECT_EQ(Decimal(0u).ToString(), QStringLiteral("0"));
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::min()).ToInt64(), std::numeric_limits<long long>::min());
}

TEST(DecimalParts, RawPartsRoundTrip)
{
    // The largest mantissa is 2^96 - 1, so all three 32-bit words are filled with ones.
    const Decimal max = Decimal::MaxValue();
    EXPECT_EQ(max.Lo(), 0xFFFFFFFFu);
    EXPECT_EQ(max.Mid(), 0xFFFFFFFFu);
    EXPECT_EQ(max.Hi(), 0xFFFFFFFFu);
    EXPECT_EQ(max.ToString(), QStringLiteral("79228162514264337593543950335"));
    EXPECT_EQ(Decimal::MinValue().ToString(), QStringLiteral("-79228162514264337593543950335"));

    // The 28-digit mantissa is wider than 64 bits, so the high word takes part in the round trip
    // along with sign and scale.
    const Decimal d = dec("-1234567890.123456789012345678");
    const Decimal back = Decimal::FromParts(d.Lo(), d.Mid(), d.Hi(), d.IsNegative(), d.Scale());
    EXPECT_EQ(back.ToString(), d.ToString());
    EXPECT_EQ(d.Scale(), 18);
    EXPECT_TRUE(d.IsNegative());
    EXPECT_EQ(Decimal::FromParts(150, 0, 0, false, 2).ToString(), QStringLiteral("1.50"));
    // The words weigh 1, 2^32 and 2^64. A high word of 1 is therefore 18446744073709551616, and a
    // middle word of 1 at scale 28 is 4294967296 units of the last decimal.
    EXPECT_EQ(Decimal::FromParts(0, 0, 1, false, 0).ToString(), QStringLiteral("18446744073709551616"));
    EXPECT_EQ(Decimal::FromParts(0, 1, 0, true, 28).ToString(), QStringLiteral("-0.0000000000000000004294967296"));
    // A zero mantissa drops the sign it is given, even with a scale.
    EXPECT_FALSE(Decimal::FromParts(0, 0, 0, true, 3).IsNegative());
    EXPECT_THROW(Decimal::FromParts(1, 0, 0, false, 29), ArgumentError);
    EXPECT_THROW(Decimal::FromParts(1, 0, 0, false, -1), ArgumentError);
}

// Rescale sets the number of decimals exactly, where Round only limits it: 1.5 at scale 3 becomes
// mantissa 1500, shown as 1.500.
TEST(DecimalParts, RescaleAddsZerosOrRounds)
{
    struct Case
    {
        const char *value;
        int scale;
        MidpointRounding mode;
        const char *expected;
    };
    // Padding multiplies the mantissa by ten for each new decimal and must not lose digits.
    // 7922816251426433759354395033.5 can stay at scale 1, but scale 2 would need a mantissa above
    // 2^96 and overflows instead of rounding.
    const Case cases[] = {
        {"1.5", 3, Away, "1.500"},
        {"1.255", 2, Away, "1.26"},
        {"-1.255", 2, Away, "-1.26"},
        {"1.245", 2, Even, "1.24"},
        {"1.25", 2, Away, "1.25"},
        {"0.5", 0, Away, "1"},
        {"7922816251426433759354395033.5", 1, Away, "7922816251426433759354395033.5"},
        {"7922816251426433759354395033.5", 2, Away, "overflow"},
        {"79228162514264337593543950335", 1, Away, "overflow"},
        {"1", 29, Away, "argument"},
        {"1", -1, Away, "argument"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome([&] { return dec(c.value).Rescale(c.scale, c.mode); }), c.expected) << c.value;
    EXPECT_EQ(dec("1.255").Rescale(2).ToString(), QStringLiteral("1.26")); // away from zero by default
}

TEST(DecimalCompare, ValuesNotScales)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // The last two rows differ by one nine. With 27 decimals the mantissa fits and stays below 10;
    // with 28 it would be 29 nines, above 2^96, so parsing already rounds it to 10 and the two
    // compare equal.
    const Case cases[] = {
        {"1.5", "1.50", 0},      {"1.5", "1.51", -1},   {"-1", "0", -1},
        {"-0.0", "0", 0},        {"-2", "-1.5", -1},    {"0.0000000000000000000000000001", "0", 1},
        {"79228162514264337593543950335", "7.9228162514264337593543950335", 1},
        {"-79228162514264337593543950335", "79228162514264337593543950335", -1},
        {"10", "9.999999999999999999999999999", 1}, {"10", "9.9999999999999999999999999999", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const Decimal a = dec(c.a), b = dec(c.b);
        EXPECT_EQ(Decimal::Compare(a, b), c.expected);
        // Swapping the operands must flip the sign of the result; this catches an error that
        // touches only the side being scaled up.
        EXPECT_EQ(Decimal::Compare(b, a), -c.expected);
        EXPECT_EQ(a == b, c.expected == 0);
        EXPECT_EQ(a < b, c.expected < 0);
        if (c.expected == 0) {
            // Equal values at different scales, such as 1.5 and 1.50, must hash alike, or a hash
            // container would treat them as different keys. Unequal values may share a hash, so
            // nothing is checked for them.
            EXPECT_EQ(a.hash(), b.hash());
        }
    }
}

namespace {

// The order of two decimals read from their texts alone: each magnitude written with 29 digits
// before the point and 28 after, so that comparing the texts compares the values.
int textOrder(const Decimal &a, const Decimal &b)
{
    const auto padded = [](const Decimal &d) {
        std::string text = d.ToString().toStdString();
        if (!text.empty() && text[0] == '-')
            text.erase(0, 1);
        const std::size_t point = text.find('.');
        std::string whole = point == std::string::npos ? text : text.substr(0, point);
        std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
        // The padded text has 29 + 28 = 57 digits without a point: 1.5 becomes 28 zeros, 15 and 27
        // zeros. The subtractions rely on at most 29 whole digits and 28 decimals, since a longer
        // part would wrap the unsigned size.
        return std::string(29 - whole.size(), '0') + whole + fraction + std::string(28 - fraction.size(), '0');
    };
    const std::string ma = padded(a), mb = padded(b);
    // Zero gets sign 0 whatever its flag or scale, so 0.00 and 0 rank as equal and both fall
    // between the negative and positive values.
    const bool za = ma.find_first_not_of('0') == std::string::npos;
    const bool zb = mb.find_first_not_of('0') == std::string::npos;
    const int sa = za ? 0 : (a.IsNegative() ? -1 : 1);
    const int sb = zb ? 0 : (b.IsNegative() ? -1 : 1);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    // With equal lengths, character order is numeric order. For two negatives the larger magnitude
    // is the smaller value, hence the reversal below.
    const int magnitude = ma < mb ? -1 : (ma > mb ? 1 : 0);
    return sa < 0 ? -magnitude : magnitude;
}

} // namespace

// Mantissas of every width at every scale, equal values at different scales, and pairs whose
// aligned mantissas fall either side of 128 bits: the order is the order of their texts.
TEST(DecimalCompare, AgreesWithTheOrderOfTheTextsOverManyPairs)
{
    using u128 = unsigned __int128;
    std::mt19937_64 rng(0xC0FFEE2026);
    // bits must be at most 96 for the result to fit a decimal. It is an upper limit on the width,
    // as the leading bits drawn may be zero.
    const auto mantissa = [&](int bits) {
        const u128 m = (u128(rng()) << 64) | rng();
        return bits <= 0 ? u128(0) : m & ((u128(1) << bits) - 1);
    };
    // m must be below 2^96: the casts take three 32-bit words and would silently drop anything
    // higher.
    const auto make = [](u128 m, bool negative, int scale) {
        return Decimal::FromParts(std::uint32_t(m), std::uint32_t(m >> 32), std::uint32_t(m >> 64), negative, scale);
    };
    for (int i = 0; i < 200000; ++i) {
        const int kind = int(rng() % 4);
        const int scaleA = int(rng() % 29);
        const bool negativeA = rng() % 2 == 1;
        const u128 ma = mantissa(int(rng() % 97));
        Decimal a = make(ma, negativeA, scaleA);
        Decimal b;
        if (kind == 0) {
            // Any other decimal.
            b = make(mantissa(int(rng() % 97)), rng() % 2 == 1, int(rng() % 29));
        } else if (kind == 1) {
            // The same value at a larger scale, where its mantissa still fits 96 bits; or one
            // unit of that scale beside it.
            int scaleB = scaleA;
            u128 mb = ma;
            // A step multiplies the mantissa by ten and raises the scale by one, which keeps the
            // value: 15 at scale 1 becomes 150 at scale 2. The draw stops the loop early one time
            // in four, so the gaps between scales vary.
            while (scaleB < 28 && mb * 10 < (u128(1) << 96) && rng() % 4 != 0) {
                mb *= 10;
                ++scaleB;
            }
            const int step = int(rng() % 3) - 1;
            // The step is left out where it would take 0 below zero, which wraps in unsigned
            // arithmetic, or push the mantissa to 2^96.
            if (!(step < 0 && mb == 0) && !(step > 0 && mb + 1 >= (u128(1) << 96)))
                mb = step < 0 ? mb - 1 : mb + u128(step);
            b = make(mb, negativeA, scaleB);
        } else if (kind == 2) {
            // Wide mantissas far apart in scale: the aligned one needs more than 128 bits.
            a = make((u128(1) << 96) - 1 - mantissa(int(rng() % 40)), negativeA, 0);
            // The scale of 20 to 28 forces the other mantissa, close to 2^96, to be multiplied by
            // at least 10^20, which takes about 162 bits.
            b = make((u128(1) << 96) - 1 - mantissa(int(rng() % 40)), rng() % 2 == 1, 20 + int(rng() % 9));
        } else {
            // Widths whose aligned sum of bits lies around 128.
            const int gap = int(rng() % 29);
            // The factor is the base-2 logarithm of 10, so the product estimates the bits that
            // 10^gap adds. For gap 10 that is 34, leaving a width of 94 shifted by -2 to 2. The
            // clamp keeps small gaps within 96 bits.
            const int width = std::clamp(128 - int(std::ceil(gap * 3.3219280948873623)) + int(rng() % 5) - 2, 1, 96);
            // Setting the top bit makes the width exact; otherwise leading zeros in the draw would
            // move the pair away from the 128-bit edge.
            a = make(mantissa(width) | (u128(1) << (width - 1)), negativeA, 0);
            b = make(mantissa(96), negativeA, gap);
        }
        const int expected = textOrder(a, b);
        // ASSERT ends the test at the first wrong pair, so a fault does not print thousands of
        // them.
        ASSERT_EQ(Decimal::Compare(a, b), expected) << a.ToString().toStdString() << " vs " << b.ToString().toStdString();
        ASSERT_EQ(Decimal::Compare(b, a), -expected) << b.ToString().toStdString() << " vs " << a.ToString().toStdString();
    }
    // Aligned, the whole number lies just past 2^128: what is left of it in 128 bits would be
    // below the other mantissa, so only the full product orders the two.
    for (int gap = 10; gap <= 28; ++gap) {
        u128 power = 1;
        for (int i = 0; i < gap; ++i)
            power *= 10;
        // Starting at gap 10 keeps this below 2^96: 2^128 / 10^10 is about 3.4e28, while gap 9
        // would give 3.4e29. The excess over 2^128 is less than 10^28, so a product cut to 128
        // bits would fall below the mantissa 2^96 - 1 and reverse the order.
        const u128 past = ~u128(0) / power + 1; // past · 10^gap exceeds 2^128 by less than 10^gap
        const Decimal whole = make(past, false, 0);
        const Decimal fraction = make((u128(1) << 96) - 1, false, gap);
        SCOPED_TRACE(gap);
        EXPECT_EQ(textOrder(whole, fraction), 1);
        EXPECT_EQ(Decimal::Compare(whole, fraction), 1);
        EXPECT_EQ(Decimal::Compare(fraction, whole), -1);
        // Negating both operands reverses their order, which takes the same wide product through
        // the negative case.
        EXPECT_EQ(Decimal::Compare(-whole, -fraction), -1);
    }
}

TEST(DecimalText, KeepsTrailingZerosAndNeverShowsNegativeZero)
{
    EXPECT_EQ(dec("1.50").ToString(), QStringLiteral("1.50"));
    EXPECT_EQ(dec("-0.125").ToString(), QStringLiteral("-0.125"));
    EXPECT_EQ(dec("0.0000000000000000000000000001").ToString(), QStringLiteral("0.0000000000000000000000000001"));
    // Negating zero must not set a sign, and the scale stays.
    EXPECT_EQ((-dec("0.00")).ToString(), QStringLiteral("0.00"));
    EXPECT_EQ((dec("-1.5") + dec("1.5")).ToString(), QStringLiteral("0.0"));
    EXPECT_EQ(Decimal().ToString(), QStringLiteral("0"));
    // The locale supplies the decimal separator, but no thousands separator is inserted in either
    // text.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(dec("-1234.50").ToString(german), QStringLiteral("-1234,50"));
    EXPECT_EQ(dec("1234.50").ToString(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("1234.50"));
    // The compound operators run in sequence with whole numbers converted on the way: 0.3, then
    // 3.0, then 2.0, then 0.5.
    Decimal sum = dec("0.1");
    sum += dec("0.2");
    sum *= 10;
    sum -= 1;
    sum /= 4;
    EXPECT_EQ(sum.ToString(), QStringLiteral("0.5")); // 2.0 / 4 is exact at one decimal
}
