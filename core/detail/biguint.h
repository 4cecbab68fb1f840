/*
 * Unsigned arithmetic on numbers kept as base 2^32 limbs, least significant first. Carries run
 * upward from limb 0, while comparison and division start at the top limb. Most operations change
 * the object in place and drop a carry out of the top limb, so results are modulo 2^384 and
 * staying in range is up to the caller. A typical path loads a 128-bit value, scales it by a power
 * of ten, divides, and checks that the quotient fits 96 bits before reading it back.
 */
#pragma once

#include <array>
#include <cstdint>

namespace vintrell::core::detail {

using u128 = unsigned __int128;

/// A fixed-width unsigned integer of 384 bits for the exact intermediate results of decimal
/// arithmetic: a 96-bit integer times 10^57 (the widest a division needs) takes under 290 bits.
/// Callers keep within the width; nothing here grows.
class BigUInt
{
public:
    static constexpr int Limbs = 12;

    BigUInt() = default;
    static BigUInt fromU128(u128 value)
    {
        BigUInt r;
        for (int i = 0; i < 4; ++i)
            r.m_limb[i] = std::uint32_t(value >> (32 * i));
        return r;
    }

    bool isZero() const
    {
        for (auto l : m_limb)
            if (l)
                return false;
        return true;
    }
    /// True when the value is below 2^96.
    bool fits96() const
    {
        // Limbs 0 to 2 hold the low 96 bits, so a nonzero limb from index 3 up means the value is
        // too big.
        for (int i = 3; i < Limbs; ++i)
            if (m_limb[i])
                return false;
        return true;
    }
    /// The low 128 bits.
    u128 toU128() const
    {
        u128 r = 0;
        // Limbs above index 3 are ignored, so a larger value comes back reduced modulo 2^128.
        for (int i = 3; i >= 0; --i)
            r = (r << 32) | m_limb[i];
        return r;
    }
    bool isOdd() const { return m_limb[0] & 1; }

    void mulSmall(std::uint32_t m)
    {
        std::uint64_t carry = 0;
        for (auto &l : m_limb) {
            // Cannot overflow: (2^32-1)^2 plus a carry of at most 2^32-1 is still below 2^64.
            const std::uint64_t v = std::uint64_t(l) * m + carry;
            l = std::uint32_t(v);
            carry = v >> 32;
        }
    }
    void mulPow10(int n)
    {
        // 10^9 is the largest power of ten that fits one limb, so each pass covers nine digits.
        // For n = 28 that is three passes and then a multiplication by 10; n = 0 changes nothing.
        while (n >= 9) {
            mulSmall(1000000000u);
            n -= 9;
        }
        static constexpr std::uint32_t small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (n > 0)
            mulSmall(small[n]);
    }
    void addSmall(std::uint32_t a)
    {
        std::uint64_t carry = a;
        for (auto &l : m_limb) {
            if (!carry)
                break;
            const std::uint64_t v = std::uint64_t(l) + carry;
            l = std::uint32_t(v);
            carry = v >> 32;
        }
    }
    void add(const BigUInt &o)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < Limbs; ++i) {
            const std::uint64_t v = std::uint64_t(m_limb[i]) + o.m_limb[i] + carry;
            m_limb[i] = std::uint32_t(v);
            carry = v >> 32;
        }
    }
    /// this -= o; requires this >= o.
    void sub(const BigUInt &o)
    {
        std::int64_t borrow = 0;
        for (int i = 0; i < Limbs; ++i) {
            std::int64_t v = std::int64_t(m_limb[i]) - o.m_limb[i] - borrow;
            borrow = v < 0;
            // Adding 2^32 brings a negative difference back into limb range, and the borrow takes
            // it from the next limb.
            if (v < 0)
                v += std::int64_t(1) << 32;
            m_limb[i] = std::uint32_t(v);
        }
    }
    static int compare(const BigUInt &a, const BigUInt &b)
    {
        for (int i = Limbs - 1; i >= 0; --i)
            if (a.m_limb[i] != b.m_limb[i])
                return a.m_limb[i] < b.m_limb[i] ? -1 : 1;
        return 0;
    }
    /// this /= d; returns the remainder.
    std::uint32_t divSmall(std::uint32_t d)
    {
        std::uint64_t rem = 0;
        for (int i = Limbs - 1; i >= 0; --i) {
            // The remainder is below d, so cur / d fits in 32 bits; this needs the walk from the
            // top limb down and a nonzero d.
            const std::uint64_t cur = (rem << 32) | m_limb[i];
            m_limb[i] = std::uint32_t(cur / d);
            rem = cur % d;
        }
        return std::uint32_t(rem);
    }
    static BigUInt mul(const BigUInt &a, const BigUInt &b)
    {
        BigUInt r;
        for (int i = 0; i < Limbs; ++i) {
            if (!a.m_limb[i])
                continue;
            std::uint64_t carry = 0;
            for (int j = 0; i + j < Limbs; ++j) {
                // The largest sum, (2^32-1)^2 + 2(2^32-1), is exactly 2^64-1, so product, earlier
                // partial sum and carry fit together.
                const std::uint64_t v = std::uint64_t(a.m_limb[i]) * b.m_limb[j] + r.m_limb[i + j] + carry;
                r.m_limb[i + j] = std::uint32_t(v);
                carry = v >> 32;
            }
        }
        return r;
    }
    int bitLength() const
    {
        // The zero test also protects __builtin_clz, which is undefined for 0. The value 5 gives
        // 32 - 29 = 3 bits.
        for (int i = Limbs - 1; i >= 0; --i)
            if (m_limb[i])
                return 32 * i + 32 - __builtin_clz(m_limb[i]);
        return 0;
    }
    bool bit(int i) const { return (m_limb[i / 32] >> (i % 32)) & 1; }
    void shiftLeft1()
    {
        std::uint32_t carry = 0;
        for (auto &l : m_limb) {
            const std::uint32_t next = l >> 31;
            l = (l << 1) | carry;
            carry = next;
        }
    }
    /// Quotient and remainder of n / d; d must not be zero.
    static void divmod(const BigUInt &n, const BigUInt &d, BigUInt &q, BigUInt &r)
    {
        // The outputs are cleared before the inputs are read, so q and r must be different objects
        // from n and d.
        q = BigUInt();
        r = BigUInt();
        if (d.bitLength() <= 32) {
            q = n;
            r.m_limb[0] = q.divSmall(d.m_limb[0]);
            return;
        }
        // Binary long division. r stays below d between steps, so after doubling one subtraction
        // is enough. With n = 3·2^32 + 5 and d = 2^32, bits 1 and 0 of q get set, leaving q = 3
        // and r = 5.
        for (int i = n.bitLength() - 1; i >= 0; --i) {
            r.shiftLeft1();
            r.m_limb[0] |= std::uint32_t(n.bit(i));
            if (compare(r, d) >= 0) {
                r.sub(d);
                q.m_limb[i / 32] |= std::uint32_t(1) << (i % 32);
            }
        }
    }

private:
    // The zero initialiser matters: fromU128, mul and divmod fill in only some limbs of a fresh
    // object.
    std::array<std::uint32_t, Limbs> m_limb{};
};

} // namespace vintrell::core::detail
