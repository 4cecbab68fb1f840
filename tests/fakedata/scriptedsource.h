#pragma once

// A generator for tests that records every call a randomizer makes and answers from scripts
// (falling back to a seeded generator when a script runs out), so a test can check both the
// exact draws of an operation and its arithmetic on chosen draws.

#include "fakedata/randomsource.h"
#include "fakedata/seededgenerator.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <deque>
#include <memory>

namespace vintrell::fakedata::testing {

class ScriptedSource final : public RandomSource
{
public:
    explicit ScriptedSource(int seed = 7) : m_fallback(seed) {}

    /// Results for the next nextInt calls.
    std::deque<int> ints;
    /// Offsets from lo for the next nextIntInRange calls (clamped into the range).
    std::deque<long long> rangeOffsets;
    /// Results for the next nextDouble calls.
    std::deque<double> doubles;
    /// Every call in order: "int", "range(lo,hi)", "double", "bytes(n)".
    QStringList calls;

    int nextInt() override
    {
        calls << QStringLiteral("int");
        if (!ints.empty()) {
            const int v = ints.front();
            ints.pop_front();
            return v;
        }
        return m_fallback.nextInt();
    }
    int nextIntInRange(int lo, int hiExclusive) override
    {
        calls << QStringLiteral("range(%1,%2)").arg(lo).arg(hiExclusive);
        if (!rangeOffsets.empty()) {
            long long v = static_cast<long long>(lo) + rangeOffsets.front();
            rangeOffsets.pop_front();
            if (v >= hiExclusive)
                v = static_cast<long long>(hiExclusive) - 1;
            if (v < lo)
                v = lo;
            return static_cast<int>(v);
        }
        return m_fallback.nextIntInRange(lo, hiExclusive);
    }
    double nextDouble() override
    {
        calls << QStringLiteral("double");
        if (!doubles.empty()) {
            const double v = doubles.front();
            doubles.pop_front();
            return v;
        }
        return m_fallback.nextDouble();
    }
    void fillBytes(unsigned char *data, std::size_t size) override
    {
        calls << QStringLiteral("bytes(%1)").arg(size);
        m_fallback.fillBytes(data, size);
    }

private:
    SeededGenerator m_fallback;
};

} // namespace vintrell::fakedata::testing
