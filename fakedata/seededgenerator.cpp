#include "fakedata/seededgenerator.h"

#include "fakedata/errors.h"

#include <random>

namespace vintrell::fakedata {

namespace {

std::uint64_t splitMix64(std::uint64_t &x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

SeededGenerator::SeededGenerator(int seed)
    : SeededGenerator(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)), true)
{
}

SeededGenerator::SeededGenerator(std::uint64_t splitMixState, bool)
{
    for (auto &word : m_state)
        word = splitMix64(splitMixState);
}

SeededGenerator SeededGenerator::fromEntropy()
{
    std::random_device device;
    const std::uint64_t high = device();
    const std::uint64_t low = device();
    return SeededGenerator((high << 32) ^ low, true);
}

std::uint64_t SeededGenerator::next64()
{
    const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
}

std::uint64_t SeededGenerator::below(std::uint64_t n)
{
    // Outputs below 2^64 mod n are rejected, so the accepted ones form whole copies of [0, n).
    // That threshold is below n, so an output of at least n is accepted without working it out:
    // only the rare output below n (a chance of n in 2^64) costs the second division. Callers
    // switch ranges from draw to draw (a person's lists), so keeping the last threshold helped
    // little.
    for (;;) {
        const std::uint64_t x = next64();
        if (x >= n || x >= (0 - n) % n)
            return x % n;
    }
}

int SeededGenerator::nextInt()
{
    for (;;) {
        // The top 31 bits are uniform over [0, 2^31); the one value 2^31 - 1 is drawn again.
        const std::uint64_t x = next64() >> 33;
        if (x != 0x7FFFFFFFULL)
            return static_cast<int>(x);
    }
}

int SeededGenerator::nextIntInRange(int lo, int hiExclusive)
{
    if (lo > hiExclusive) {
        throw ArgumentOutOfRangeError(
            QStringLiteral("minValue"),
            QStringLiteral("The lower bound %1 is greater than the exclusive upper bound %2.")
                .arg(lo)
                .arg(hiExclusive));
    }
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hiExclusive) - lo);
    if (span <= 1)
        return lo;
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(below(span)));
}

double SeededGenerator::nextDouble()
{
    return static_cast<double>(next64() >> 11) * 0x1.0p-53;
}

void SeededGenerator::fillBytes(unsigned char *data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        std::uint64_t word = next64();
        for (int b = 0; b < 8 && i < size; ++b, ++i) {
            data[i] = static_cast<unsigned char>(word & 0xFF);
            word >>= 8;
        }
    }
}

} // namespace vintrell::fakedata
