// The conversion of doubles and floats to decimals works on the binary value in integers. Here it
// is held against the road it replaced, kept as the reference: the correctly rounded scientific
// text of 15 (or 7) significant digits from std::to_chars, read back by Decimal::Parse, with
// trailing zero decimals dropped. Every result must match bit for bit (mantissa, scale, sign),
// since seeded values of saved fills go through this conversion.
#include "core/decimal.h"
#include "core/valueerrors.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vintrell::core;

namespace {

using u128 = unsigned __int128;

// The reference: the text road.
template <typename F>
Decimal viaText(F value, int digits)
{
    if (value == 0)
        return Decimal();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    const Decimal parsed = Decimal::Parse(QString::fromLatin1(buf, res.ptr - buf));
    u128 m = (u128(parsed.Hi()) << 64) | parsed.Low64();
    int scale = parsed.Scale();
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    return Decimal::FromParts(std::uint32_t(m), std::uint32_t(m >> 32), std::uint32_t(m >> 64),
                              parsed.IsNegative(), scale);
}

// The parts as one text, so a failure shows both sides whole.
std::string parts(const Decimal &d)
{
    return (d.ToString() + QStringLiteral(" (scale %1%2)").arg(d.Scale()).arg(d.IsNegative() ? ", negative" : ""))
        .toStdString();
}

bool same(const Decimal &a, const Decimal &b)
{
    return a.Lo() == b.Lo() && a.Mid() == b.Mid() && a.Hi() == b.Hi() && a.Scale() == b.Scale()
        && a.IsNegative() == b.IsNegative();
}

// Counts mismatches and reports the first few, so one fault does not print a million lines.
class Comparison
{
public:
    void check(double value)
    {
        ++m_count;
        if (std::fabs(value) >= 0x1p96) {
            EXPECT_THROW(Decimal::FromDouble(value), OverflowError) << value;
            return;
        }
        const Decimal ours = Decimal::FromDouble(value);
        const Decimal reference = viaText(value, 15);
        if (!same(ours, reference) && ++m_mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << ": " << parts(ours) << " but the text road gives "
                          << parts(reference);
    }
    void check(float value)
    {
        ++m_count;
        if (std::fabs(double(value)) >= 0x1p96) {
            EXPECT_THROW(Decimal::FromFloat(value), OverflowError) << value;
            return;
        }
        const Decimal ours = Decimal::FromFloat(value);
        const Decimal reference = viaText(value, 7);
        if (!same(ours, reference) && ++m_mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << ": " << parts(ours) << " but the text road gives "
                          << parts(reference);
    }
    ~Comparison() { EXPECT_EQ(m_mismatches, 0) << "of " << m_count << " values"; }

private:
    long m_count = 0;
    long m_mismatches = 0;
};

} // namespace

TEST(DecimalFromBinary, DrawsOfTheUnitIntervalAndTheirScaledForms)
{
    // The randomizer's doubles are 53-bit fractions; the fill scales them to amounts and ranges.
    std::mt19937_64 rng(20241216);
    Comparison c;
    for (int i = 0; i < 2'000'000; ++i) {
        const double d = double(rng() >> 11) * 0x1p-53;
        c.check(d);
        if (i % 8 == 0) {
            c.check(d * 100000.0);
            c.check(d * (79228162514264.0 - -5.5) + -5.5);
            c.check(-d * 1e24);
        }
    }
}

TEST(DecimalFromBinary, EveryMagnitudeFromBelowTheSmallestDecimalToTheTopOfTheRange)
{
    std::mt19937_64 rng(57);
    Comparison c;
    for (int i = 0; i < 600'000; ++i) {
        // Binary exponents -130..97 cover 1e-39 to past 2^96, random mantissa and sign.
        const std::uint64_t exponent = std::uint64_t(1023 - 130 + int(rng() % 228));
        const std::uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
        c.check(std::bit_cast<double>(bits));
        const std::uint32_t floatExponent = std::uint32_t(127 - 130 + int(rng() % 228));
        if (floatExponent > 0 && floatExponent < 255) {
            const std::uint32_t floatBits = (std::uint32_t(rng()) & 0x807FFFFFu) | (floatExponent << 23);
            c.check(std::bit_cast<float>(floatBits));
        }
    }
    // Subnormals and the extremes.
    c.check(std::numeric_limits<double>::denorm_min());
    c.check(std::numeric_limits<double>::min());
    c.check(std::numeric_limits<float>::denorm_min());
    c.check(std::numeric_limits<float>::min());
    c.check(std::nextafter(0x1p96, 0.0));
    c.check(std::nextafter(0x1p96f, 0.0f));
}

TEST(DecimalFromBinary, TiesRoundToTheEvenNeighbour)
{
    // Sixteen significant digits ending in 5 are exactly halfway between two fifteen-digit
    // results; so are eight digits ending in 5 for a float's seven.
    std::mt19937_64 rng(5);
    Comparison c;
    for (int i = 0; i < 200'000; ++i) {
        const std::uint64_t head = 100'000'000'000'000ull + rng() % 800'000'000'000'000ull;
        c.check(double(head * 10 + 5));
        c.check(-double(head * 10 + 5));
        c.check(double(head) + 0.5); // 15 whole digits and a half: a tie at the 16th digit
        c.check(double(head / 10) + 0.25);
        const std::uint32_t floatHead = 1'000'000u + std::uint32_t(rng() % 677'721u);
        c.check(float(floatHead * 10 + 5)); // below 2^24: exact
        c.check(float(floatHead) + 0.5f);
    }
}

TEST(DecimalFromBinary, PowersOfTenAndTheirNeighbours)
{
    Comparison c;
    for (int e = -40; e <= 29; ++e) {
        const double p = std::pow(10.0, e);
        double below = p;
        double above = p;
        for (int step = 0; step < 64; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            c.check(below);
            c.check(above);
        }
        c.check(p);
        // Halfway and near-halfway points of the 28th decimal.
        c.check(5 * p);
        c.check(std::nextafter(5 * p, 0.0));
        c.check(std::nextafter(5 * p, 1.0));
        c.check(1.5 * p);
        c.check(2.5 * p);
        const float f = std::pow(10.0f, float(e));
        c.check(f);
        c.check(std::nextafter(f, 0.0f));
        c.check(std::nextafter(f, 1e30f));
        c.check(5 * f);
    }
}
