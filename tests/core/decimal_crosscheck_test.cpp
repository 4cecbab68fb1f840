// Checks decimal arithmetic, rounding and double conversion against an independent model in
// exact rational arithmetic (data/decimal_reference.py, run with python3) over random cases
// from a fixed seed.
#include "core/decimal.h"
#include "core/valueerrors.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vintrell::core;

namespace {

using u128 = unsigned __int128;

// The line and the closure must be built from the same drawn values, or the two sides answer
// different questions. The closure holds its own copies because it runs long after the loop that
// made it.
struct Case
{
    std::string line;               // what the model reads
    std::function<Decimal()> ours;  // the same operation here
};

// One generator feeds all the cases, so adding, removing or reordering a draw changes the cases
// after it even though the seed stays the same.
class Generator
{
public:
    explicit Generator(std::uint64_t seed) : m_rng(seed) {}

    std::uint64_t next() { return m_rng(); }
    // n must be positive; the result runs from 0 to n - 1.
    int below(int n) { return int(m_rng() % std::uint64_t(n)); }

    Decimal decimal()
    {
        u128 m = 0;
        switch (below(5)) {
        case 0:
        case 1: { // any width up to 96 bits
            // bits is 1 to 96, so the mask is at most 2^96 - 1 and the mantissa fits three 32-bit
            // words. With bits = 3 the mask is 7.
            const int bits = 1 + below(96);
            m = (u128(next()) << 64 | next()) & ((u128(1) << bits) - 1);
            break;
        }
        case 2:
            m = u128(below(2000));
            break;
        case 3: { // near the top of the range
            m = (u128(1) << 96) - 1 - u128(below(1000));
            break;
        }
        default: { // powers of ten and halves, where ties live
            // At most 28 multiplications leave p at 10^28 or less, which fits below 2^96, about
            // 7.9e28.
            u128 p = 1;
            for (int i = below(29); i > 0; --i)
                p *= 10;
            m = below(2) ? p : 5 * p;
            if (m >= (u128(1) << 96))
                m = p;
            break;
        }
        }
        return Decimal::FromParts(std::uint32_t(m), std::uint32_t(m >> 32), std::uint32_t(m >> 64), below(2) == 1,
                                  below(29));
    }

    double doubleValue()
    {
        switch (below(4)) {
        case 0: { // any bit pattern with a binary exponent from -110 to 100
            const std::uint64_t mantissa = next() & ((std::uint64_t(1) << 52) - 1);
            // below(211) gives 0 to 210, so the biased exponent runs from 913 to 1123. It never
            // reaches 0 or 2047, which rules out subnormals, infinities and NaN, while values of
            // 2^96 and more do occur and overflow.
            const std::uint64_t exponent = std::uint64_t(1023 - 110 + below(211));
            const std::uint64_t bits = (std::uint64_t(below(2)) << 63) | (exponent << 52) | mantissa;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 1: // short decimals, which sit next to 15-digit ties
            return double(next() % 1000000000) / std::pow(10.0, below(25)) * (below(2) ? 1 : -1);
        case 2: // whole numbers up to 2^53 ending in 5 (exact ties at 15 digits when 16 long)
            // Dividing by 10 and multiplying back clears the last digit before 5 is added:
            // 1234567890123456 becomes 1234567890123455, halfway between the 15-digit neighbours
            // ending in 345 and 346.
            return double((next() % (std::uint64_t(1) << 53)) / 10 * 10 + 5);
        default: // around the top of the decimal range
            // The factor stays within 1e-12 of 1, which puts values on both sides of 2^96, so some
            // convert and others overflow.
            return 7.9228162514264e28 * (1 + (double(below(2001)) - 1000) * 1e-15);
        }
    }

    float floatValue()
    {
        if (below(2)) {
            const std::uint32_t mantissa = std::uint32_t(next()) & ((1u << 23) - 1);
            // Exponents from -90 to 94 keep these values below 2^95, inside the decimal range.
            const std::uint32_t exponent = std::uint32_t(127 - 90 + below(185));
            const std::uint32_t bits = (std::uint32_t(below(2)) << 31) | (exponent << 23) | mantissa;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        return float(double(next() % 100000000) / std::pow(10.0, below(12)));
    }

private:
    std::mt19937_64 m_rng;
};

std::string text(const Decimal &d)
{
    return d.ToString().toStdString();
}

std::string hex(double d)
{
    // The %a form writes the binary value exactly; a rounded decimal text could hand the model
    // another number than the one converted here.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return buf;
}

std::string run(const std::function<Decimal()> &f)
{
    // An overflow or a division by zero becomes a word that is compared like a result. An
    // exception of another type escapes and fails the test.
    try {
        return text(f());
    } catch (const OverflowError &) {
        return "overflow";
    } catch (const DivideByZeroError &) {
        return "divzero";
    }
}

} // namespace

TEST(DecimalCrossCheck, MatchesExactRationalModel)
{
    Generator gen(0x5eed2026);
    std::vector<Case> cases;
    const char *ops[] = {"add", "sub", "mul", "div"};
    for (int i = 0; i < 4000; ++i) {
        const Decimal a = gen.decimal(), b = gen.decimal();
        const char *op = ops[i % 4];
        const std::string line = std::string(op) + ' ' + text(a) + ' ' + text(b);
        switch (i % 4) {
        case 0:
            cases.push_back({line, [a, b] { return a + b; }});
            break;
        case 1:
            cases.push_back({line, [a, b] { return a - b; }});
            break;
        case 2:
            cases.push_back({line, [a, b] { return a * b; }});
            break;
        default:
            cases.push_back({line, [a, b] { return a / b; }});
            break;
        }
    }
    // Quotients of small numbers, where exact and repeating results mix.
    for (int i = 0; i < 500; ++i) {
        const Decimal a = Decimal::FromParts(std::uint32_t(gen.below(100000)), 0, 0, gen.below(2), gen.below(6));
        // The mantissa starts at 1, so this loop never divides by zero; the random operands above
        // can, since their small mantissas include 0.
        const Decimal b = Decimal::FromParts(std::uint32_t(1 + gen.below(999)), 0, 0, false, gen.below(4));
        cases.push_back({"div " + text(a) + ' ' + text(b), [a, b] { return a / b; }});
    }
    const std::pair<const char *, MidpointRounding> modes[] = {
        {"even", MidpointRounding::ToEven},     {"away", MidpointRounding::AwayFromZero},
        {"zero", MidpointRounding::ToZero},     {"floor", MidpointRounding::ToNegativeInfinity},
        {"ceiling", MidpointRounding::ToPositiveInfinity}};
    for (int i = 0; i < 1500; ++i) {
        const Decimal a = gen.decimal();
        const int decimals = gen.below(29);
        const auto &[name, mode] = modes[i % 5];
        cases.push_back({"round " + text(a) + ' ' + std::to_string(decimals) + ' ' + name,
                         [a, decimals, mode = mode] { return Decimal::Round(a, decimals, mode); }});
    }
    for (int i = 0; i < 2000; ++i) {
        const double d = gen.doubleValue();
        cases.push_back({"double " + hex(d), [d] { return Decimal::FromDouble(d); }});
    }
    for (int i = 0; i < 500; ++i) {
        const float f = gen.floatValue();
        // Widening a float to double is exact, so the model reads the float's own value.
        cases.push_back({"float " + hex(double(f)), [f] { return Decimal::FromFloat(f); }});
    }

    QByteArray input;
    for (const auto &c : cases)
        input += QByteArray::fromStdString(c.line) + '\n';
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(DATA_DIR "/decimal_reference.py")});
    ASSERT_TRUE(python.waitForStarted(10000)) << "python3 is needed for this test";
    python.write(input);
    // This gives the model its end of input; a reader that waits for it would otherwise run into
    // the timeout below.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(180000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Without the trim the final newline would add an empty entry, and the size check would fail.
    // Results are paired with cases by index alone.
    const QList<QByteArray> expected = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));

    int mismatches = 0;
    int rounded = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string ours = run(cases[i].ours);
        const std::string want = expected[qsizetype(i)].toStdString();
        if (ours != want) {
            if (++mismatches <= 20)
                ADD_FAILURE() << cases[i].line << "\n  ours:  " << ours << "\n  model: " << want;
        }
        // The length includes sign and point, so this counts long results as a sign that the draws
        // reach full precision.
        if (want.size() > 25)
            ++rounded;
    }
    EXPECT_EQ(mismatches, 0);
    // The cases reach the 28-digit edge, not only small values.
    EXPECT_GT(rounded, 1000);
}
