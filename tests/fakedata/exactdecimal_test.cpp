// The 128-bit road of decimal steps gives exactly what the decimal operators give (mantissa,
// scale and sign), or nothing; and Finance.Amount, which takes it, gives what the decimal road
// gives over many draws and ranges.

#include "fakedata/datasets/finance.h"
#include "fakedata/detail/exactdecimal.h"
#include "fakedata/randomizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::detail;
using vintrell::core::Decimal;
using vintrell::core::MidpointRounding;

namespace {

Decimal dec(const char *text)
{
    // The scale comes from the text, so 1.000 and 1 are equal in value but not in scale.
    return Decimal::Parse(QString::fromLatin1(text));
}

// The same decimal, to the scale and sign; where the decimal road overflows, the 128-bit road
// must decline.
void expectSame(const std::optional<ExactDecimal> &exact, const std::function<Decimal()> &decimalRoad,
                const std::string &what)
{
    std::optional<Decimal> result;
    try {
        result = decimalRoad();
    } catch (const vintrell::core::Error &) {
        // Declining has two forms, an empty optional or a value that ToDecimal refuses; either one
        // is accepted here.
        EXPECT_FALSE(exact && exact->ToDecimal()) << what;
        return;
    }
    if (!exact) // the road may always decline
        return;
    const Decimal &road = *result;
    const std::optional<Decimal> made = exact->ToDecimal();
    ASSERT_TRUE(made) << what;
    EXPECT_EQ(made->ToString(), road.ToString()) << what;
    EXPECT_EQ(made->Scale(), road.Scale()) << what;
    EXPECT_EQ(made->IsNegative(), road.IsNegative()) << what;
}

} // namespace

TEST(ExactDecimal, StepsGiveWhatTheDecimalOperatorsGive)
{
    // 79228162514264337593543950335 is 2^96 - 1, the largest 96-bit mantissa, and the list has it
    // once with scale 0 and once, negated, with scale 7. 18446744073709551616 is 2^64, the first
    // integer too large for one 64-bit word. 1 and 1.000 differ only in scale.
    const char *values[] = {"0", "1", "-1", "0.5", "-0.25", "1000", "1.000", "123456.789", "-99999999999.9999",
                            "0.000000000000001", "79228162514264337593543950335", "-7922816251426433759354.3950335",
                            "0.333333333333333", "18446744073709551616", "12345678901234567890.12345678"};
    for (const char *x : values) {
        for (const char *y : values) {
            const Decimal a = dec(x);
            const Decimal b = dec(y);
            const std::string what = std::string(x) + " " + y;
            // The decimal sum is passed as a lambda so that an overflow throws inside expectSame,
            // where it is caught, and not here.
            expectSame(ExactAdd(ExactDecimal::Of(a), ExactDecimal::Of(b)), [&] { return a + b; }, "add " + what);
            expectSame(ExactMultiply(ExactDecimal::Of(a), ExactDecimal::Of(b)), [&] { return a * b; }, "multiply " + what);
        }
        for (int decimals : {0, 1, 2, 4, 28}) {
            const Decimal a = dec(x);
            expectSame(RoundToEven(ExactDecimal::Of(a), decimals),
                       [&] { return Decimal::Round(a, decimals, MidpointRounding::ToEven); },
                       "round " + std::string(x) + " " + std::to_string(decimals));
        }
    }
    // The usual steps of a fill take the 128-bit road.
    EXPECT_EQ(ExactMultiply(ExactDecimal::Of(dec("0.123456789012345")), ExactDecimal::Of(dec("999")))->ToDecimal()->ToString(),
              QStringLiteral("123.333332223332655"));
    // At the common scale 2 this is 150 - 250 = -100, and the trailing zeros stay.
    EXPECT_EQ(ExactAdd(ExactDecimal::Of(dec("1.50")), ExactDecimal::Of(dec("-2.5")))->ToDecimal()->ToString(),
              QStringLiteral("-1.00"));
    // Half to even, both signs.
    EXPECT_EQ(RoundToEven(ExactDecimal::Of(dec("2.5")), 0).ToDecimal()->ToString(), QStringLiteral("2"));
    EXPECT_EQ(RoundToEven(ExactDecimal::Of(dec("-3.5")), 0).ToDecimal()->ToString(), QStringLiteral("-4"));
    EXPECT_EQ(RoundToEven(ExactDecimal::Of(dec("-0.4")), 0).ToDecimal()->IsNegative(), false);
}

TEST(ExactDecimal, DivisionToEvenGivesWhatTheWideDivisionGives)
{
    using Wide = __int128;
    // The wide division the shortcut stands in for: truncated toward zero, then half to even.
    const auto wide = [](Wide value, Wide unit) {
        // Division truncates toward zero and the remainder takes the sign of value, so the half
        // test uses its magnitude. For -35 by 10, whole is -3 and twice is 10, a tie with an odd
        // whole, which moves to -4; -25 stays at -2.
        Wide whole = value / unit;
        const Wide rest = value % unit;
        const Wide twice = (rest < 0 ? -rest : rest) * 2;
        if (twice > unit || (twice == unit && whole % 2 != 0))
            whole += value < 0 ? -1 : 1;
        return whole;
    };
    std::mt19937_64 rng(0xD1B1DE);
    Wide powers[29];
    powers[0] = 1;
    for (int i = 1; i < 29; ++i)
        powers[i] = powers[i - 1] * 10;
    for (int i = 0; i < 300000; ++i) {
        const int bits = int(rng() % 97);
        // Drawing the bit count first, from 0 to 96, makes short values as common as long ones; a
        // plain 96-bit draw would nearly always be huge.
        const Wide m = bits == 0 ? 0 : Wide(((unsigned __int128)rng() << 64 | rng()) & (((unsigned __int128)1 << bits) - 1));
        const Wide unit = powers[rng() % 29];
        // Any value, or one sitting on a tie or one step beside it.
        Wide value = m;
        // m is cut to a multiple of unit, then half a unit and -1, 0 or 1 are added: 47 by 10
        // gives 44, 45 or 46, which round to 4, 4 and 5.
        if (i % 3 == 1)
            value = (m / unit) * unit + unit / 2 + Wide(int(rng() % 3) - 1);
        if (rng() % 2 == 1)
            value = -value;
        // The comparison sits inside ASSERT_TRUE, and a lambda counts the power of ten, because
        // __int128 has no standard stream output.
        ASSERT_TRUE(wide(value, unit) == DivideToEven(value, unit))
            << "value bits " << bits << ", unit 10^" << [&] { int n = 0; for (Wide u = unit; u > 1; u /= 10) ++n; return n; }();
    }
    // Halves go to the even neighbour, on both sides of zero.
    EXPECT_TRUE(DivideToEven(25, 10) == 2);
    EXPECT_TRUE(DivideToEven(35, 10) == 4);
    EXPECT_TRUE(DivideToEven(-25, 10) == -2);
    EXPECT_TRUE(DivideToEven(-35, 10) == -4);
    EXPECT_TRUE(DivideToEven(-4, 10) == 0);
}

TEST(ExactDecimal, WideDivisionByAWordWhereTheQuotientFitsAWord)
{
    using U = unsigned __int128;
    std::mt19937_64 rng(0x5EED);
    for (int i = 0; i < 300000; ++i) {
        // The random shift varies the length of the divisor and sometimes makes it 0, which
        // DivideWide must refuse.
        const std::uint64_t d = rng() >> (rng() % 64);
        const U n = (U(rng() >> (rng() % 65 == 64 ? 0 : rng() % 64)) << 64) | rng();
        std::uint64_t q = 1, r = 1;
        const bool fits = DivideWide(n, d, q, r);
        // For a divisor other than 0, n / d is below 2^64 exactly when the high word of n is below
        // d.
        ASSERT_EQ(fits, d != 0 && std::uint64_t(n >> 64) < d);
        if (fits) {
            ASSERT_TRUE(U(q) == n / d);
            ASSERT_TRUE(U(r) == n % d);
        } else {
            ASSERT_EQ(q, 1u); // nothing set
            ASSERT_EQ(r, 1u);
        }
    }
    std::uint64_t q = 0, r = 0;
    ASSERT_TRUE(DivideWide((U(9) << 64) | 7, 10, q, r)); // the largest high word below the divisor
    EXPECT_TRUE(U(q) == ((U(9) << 64) | 7) / 10);
    EXPECT_EQ(r, std::uint64_t(((U(9) << 64) | 7) % 10));
    // With the high word equal to the divisor the quotient would be 2^64, one more than a word
    // holds.
    EXPECT_FALSE(DivideWide(U(10) << 64, 10, q, r));
}

TEST(ExactDecimal, AmountGivesWhatTheDecimalRoadGives)
{
    struct Range
    {
        const char *min;
        const char *max;
        int decimals;
    };
    // Reversed bounds are allowed: 1000 to 1 has a span of -999, so a draw of 0.5 gives 1000 -
    // 499.5 = 500.5. Equal bounds have a span of zero, so the draw can't move the value.
    const Range ranges[] = {{"1", "1000", 2},       {"0", "1", 0},           {"-500.5", "500.5", 2},
                            {"1", "1000", 4},       {"0.001", "0.002", 4},   {"100", "100", 2},
                            {"1000", "1", 2},       {"-99999999999999.99", "99999999999999.99", 2},
                            {"0", "79228162514264337593543950335", 2}};
    for (const Range &r : ranges) {
        // Both start from the same seed and must use one double per amount; if Amount drew more or
        // fewer, the two would drift apart from the next round on.
        auto fast = std::make_shared<Randomizer>(4242);
        Randomizer road(4242);
        datasets::Finance finance;
        finance.SetRandom(fast);
        const Decimal min = dec(r.min);
        const Decimal max = dec(r.max);
        for (int i = 0; i < 3000; ++i) {
            const Decimal d = Decimal::FromDouble(road.Double(0.0, 1.0));
            const Decimal expected = Decimal::Round(min + d * (max - min), r.decimals, MidpointRounding::ToEven);
            const Decimal made = finance.Amount(min, max, r.decimals);
            ASSERT_EQ(made.ToString(), expected.ToString()) << r.min << ".." << r.max << " draw " << i;
            ASSERT_EQ(made.IsNegative(), expected.IsNegative());
        }
    }
}
