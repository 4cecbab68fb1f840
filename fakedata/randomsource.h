#pragma once

#include <cstddef>

namespace vintrell::fakedata {

/// The pseudo-random generator under a `Randomizer`: the four operations the library needs of
/// it and nothing else. Not thread-safe; `Randomizer` holds its lock around every call.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    /// A non-negative integer in [0, 2^31 - 1), uniformly.
    virtual int nextInt() = 0;
    /// An integer in [lo, hiExclusive), uniformly; lo == hiExclusive gives lo; lo > hiExclusive
    /// is an argument error.
    virtual int nextIntInRange(int lo, int hiExclusive) = 0;
    /// A double in [0, 1).
    virtual double nextDouble() = 0;
    /// Fills size bytes at data with random bytes.
    virtual void fillBytes(unsigned char *data, std::size_t size) = 0;
};

} // namespace vintrell::fakedata
