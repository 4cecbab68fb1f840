#pragma once

#include "fakedata/randomsource.h"

#include <array>
#include <cstdint>

namespace vintrell::fakedata {

/// The library's seeded generator: xoshiro256** whose state is filled by SplitMix64 from the
/// seed. Its sequence for a seed is fixed on every run and platform, and saved seeds of users
/// depend on it: the test vectors in the tests freeze it, never change them.
/// Every range is exactly uniform (rejection sampling, no modulo bias).
class SeededGenerator final : public RandomSource
{
public:
    /// A generator whose sequence depends only on seed.
    explicit SeededGenerator(int seed);
    /// A generator seeded from system entropy.
    static SeededGenerator fromEntropy();

    int nextInt() override;
    int nextIntInRange(int lo, int hiExclusive) override;
    double nextDouble() override;
    void fillBytes(unsigned char *data, std::size_t size) override;

    /// The next raw 64-bit output of xoshiro256**.
    std::uint64_t next64();

private:
    explicit SeededGenerator(std::uint64_t splitMixState, bool);
    /// A value in [0, n) for n >= 1, exactly uniform.
    std::uint64_t below(std::uint64_t n);

    std::array<std::uint64_t, 4> m_state{};
};

} // namespace vintrell::fakedata
