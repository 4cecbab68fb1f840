#include "core/decimal.h"

#include "core/detail/biguint.h"
#include "core/error.h"
#include "core/valueerrors.h"

#include <QtCore/QHashFunctions>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vintrell::core {

using detail::BigUInt;
using detail::u128;

// Builds decimals from exact intermediate results; the one place that knows the fields.
struct DecimalAccess
{
    static Decimal make(u128 mantissa, int scale, bool negative)
    {
        Decimal d;
        d.m_low = std::uint64_t(mantissa);
        d.m_hi = std::uint32_t(mantissa >> 64);
        d.m_scale = std::uint8_t(scale);
        d.m_negative = negative && mantissa != 0;
        return d;
    }
    static u128 mantissa(const Decimal &d) { return (u128(d.m_hi) << 64) | d.m_low; }
};

namespace {

constexpr u128 kLimit = u128(1) << 96; // every mantissa is below this
constexpr int kMaxDigits = 117;          // more decimal digits than a BigUInt can hold

[[noreturn]] void throwOverflow()
{
    throw OverflowError(QStringLiteral("Value was either too large or too small for a Decimal."));
}

BigUInt big(const Decimal &d)
{
    return BigUInt::fromU128(DecimalAccess::mantissa(d));
}

// Drops the lowest `count` decimal digits of n and rounds by the mode. `sticky` says that the
// exact value lies strictly above n (a non-zero fraction below the last digit of n); it needs
// count >= 1 to be taken into account.
BigUInt dropDigits(BigUInt n, int count, bool sticky, bool negative, MidpointRounding mode)
{
    if (count <= 0)
        return n;
    std::uint32_t digit = 0;
    if (count > kMaxDigits) {
        // Every digit, the rounding one included, is gone.
        sticky = sticky || !n.isZero();
        n = BigUInt();
    } else {
        int below = count - 1;
        // The division must run even when sticky is already set.
        while (below >= 9) {
            sticky = (n.divSmall(1000000000u) != 0) || sticky;
            below -= 9;
        }
        static constexpr std::uint32_t pow[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (below > 0)
            sticky = (n.divSmall(pow[below]) != 0) || sticky;
        digit = n.divSmall(10);
    }
    bool up = false;
    switch (mode) {
    case MidpointRounding::ToEven:
        up = digit > 5 || (digit == 5 && (sticky || n.isOdd()));
        break;
    case MidpointRounding::AwayFromZero:
        up = digit >= 5;
        break;
    case MidpointRounding::ToZero:
        break;
    case MidpointRounding::ToNegativeInfinity:
        up = negative && (digit != 0 || sticky);
        break;
    case MidpointRounding::ToPositiveInfinity:
        up = !negative && (digit != 0 || sticky);
        break;
    }
    if (up)
        n.addSmall(1);
    return n;
}

// The exact value (n + sticky fraction) / 10^scale as a decimal: as many decimals as fit in 96
// bits, at most 28, rounded by the mode; OverflowError when not even the whole number fits.
Decimal fit(const BigUInt &n, int scale, bool sticky, bool negative, MidpointRounding mode)
{
    int drop = scale > Decimal::MaxScale ? scale - Decimal::MaxScale : 0;
    if (sticky && drop == 0)
        drop = 1; // the fraction below the last digit must be rounded away
    BigUInt t;
    if (drop <= kMaxDigits) {
        t = n;
        for (int i = 0; i < drop; ++i)
            t.divSmall(10);
    }
    while (!t.fits96()) {
        t.divSmall(10);
        ++drop;
    }
    for (;;) {
        if (drop > scale)
            throwOverflow();
        const BigUInt q = dropDigits(n, drop, sticky, negative, mode);
        if (q.fits96())
            return DecimalAccess::make(q.toU128(), scale - drop, negative);
        ++drop; // rounding carried into the 97th bit
    }
}

// Only tab, line feed, vertical tab, form feed, carriage return and space surround a number;
// other Unicode white space (no-break space, em space) makes the text malformed.
QStringView trimAsciiSpace(QStringView text)
{
    const auto space = [](QChar c) { return c.unicode() == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D); };
    qsizetype begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Drops trailing zero decimals down to scale 0.
Decimal withoutTrailingZeros(const Decimal &d)
{
    u128 m = DecimalAccess::mantissa(d);
    int s = d.Scale();
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    return DecimalAccess::make(m, s, d.IsNegative());
}

std::string digitsOf(u128 v)
{
    if (v == 0)
        return "0";
    std::string s;
    while (v) {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    return s;
}

// 5^0 .. 5^32: with a 53-bit mantissa every product stays below 2^128.
constexpr auto kPow5 = [] {
    std::array<u128, 33> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();

constexpr auto kPow10 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// 10^n for n from 0 to 38.
u128 pow10Wide(int n)
{
    return n < int(kPow10.size()) ? u128(kPow10[std::size_t(n)])
                                  : u128(kPow10[19]) * kPow10[std::size_t(n - 19)];
}

// m·2^e2·10^q split into its whole part and whether rounding half to even goes one up.
struct Scaled
{
    u128 whole = 0;
    bool up = false;
};

// The bits that v needs: a product of numbers needing a and b bits needs at most a + b.
int bitsOf(u128 v)
{
    const auto high = std::uint64_t(v >> 64);
    return high ? 64 + int(std::bit_width(high)) : int(std::bit_width(std::uint64_t(v)));
}

bool halfEvenUp(u128 whole, u128 rest, u128 half)
{
    return rest > half || (rest == half && (whole & 1) != 0);
}

// The tiny magnitudes of `scaled` (below about 1e-18), exactly, in the wide integer. Kept out
// of line: its wide integer would otherwise give every conversion a large stack frame.
[[gnu::noinline]] Scaled scaledTiny(std::uint64_t m, int e2, int q)
{
    BigUInt n = BigUInt::fromU128(m);
    n.mulPow10(q);
    bool sticky = false;
    int drop = -e2 - 1; // every bit below the half bit
    while (drop > 0) {
        const int bits = drop < 31 ? drop : 31;
        sticky = n.divSmall(std::uint32_t(1) << bits) != 0 || sticky;
        drop -= bits;
    }
    const bool half = n.divSmall(2) != 0;
    return {n.toU128(), half && (sticky || n.isOdd())};
}

// Large magnitudes of `scaled`: |value| below 2^96 and at most 22 digits to drop.
[[gnu::noinline]] Scaled scaledLarge(std::uint64_t m, int e2, int q)
{
    const u128 numerator = e2 >= 0 ? u128(m) << e2 : u128(m);
    u128 denominator = pow10Wide(-q);
    if (e2 < 0)
        denominator <<= -e2;
    const u128 whole = numerator / denominator;
    return {whole, halfEvenUp(whole, numerator % denominator * 2, denominator)};
}

inline Scaled scaled(std::uint64_t m, int e2, int q)
{
    if (q >= 0 && q < int(kPow5.size())) {
        // 10^q = 5^q·2^q, so only a shift is left to do.
        const u128 p = u128(m) * kPow5[std::size_t(q)];
        const int shift = e2 + q;
        if (shift >= 0)
            return {p << shift, false}; // the caller keeps this below 10^17
        const int drop = -shift;
        if (drop >= 128)
            return {0, false};
        const u128 rest = p & ((u128(1) << drop) - 1);
        const u128 whole = p >> drop;
        return {whole, halfEvenUp(whole, rest, u128(1) << (drop - 1))};
    }
    if (q < 0)
        return scaledLarge(m, e2, q);
    return scaledTiny(m, e2, q);
}

// A finite double of magnitude below 2^96 as a decimal: its exact binary value rounded half to
// even to `digits` significant digits, that rounded to at most 28 decimals (half to even), and
// trailing zero decimals dropped. Integer arithmetic only: a fill converts millions of doubles.
Decimal fromBinary(double value, int digits)
{
    if (value == 0)
        return Decimal();
    const bool negative = std::signbit(value);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t(1) << 52);
    const int e2 = biased == 0 ? -1074 : biased - 1075;
    // floor(log2 |value|), then floor(log10 |value|) within one: the check below settles it.
    const int log2 = int(std::bit_width(m)) - 1 + e2;
    int exponent = (log2 * 78913) >> 18;
    const std::uint64_t low = kPow10[std::size_t(digits - 1)];
    const std::uint64_t high = kPow10[std::size_t(digits)];
    Scaled s;
    int scale = 0;
    for (;;) {
        // Below 10^-29 even the largest rounded value is under half of the 28th decimal.
        if (exponent < -30)
            return Decimal();
        scale = digits - 1 - exponent;
        s = scaled(m, e2, scale);
        if (s.whole >= high)
            ++exponent;
        else if (s.whole < low)
            --exponent;
        else
            break;
    }
    if (exponent < -29)
        return Decimal();
    std::uint64_t n = std::uint64_t(s.whole) + (s.up ? 1 : 0); // 10^digits when it carried
    if (scale > Decimal::MaxScale) {
        const int drop = scale - Decimal::MaxScale;
        if (drop >= int(kPow10.size())) {
            n = 0;
        } else {
            const std::uint64_t unit = kPow10[std::size_t(drop)];
            const std::uint64_t whole = n / unit;
            n = whole + (halfEvenUp(whole, n % unit * 2, unit) ? 1 : 0);
        }
        scale = Decimal::MaxScale;
    }
    if (n == 0)
        return Decimal();
    if (scale < 0) {
        const u128 whole = u128(n) * pow10Wide(-scale);
        if (whole >= kLimit)
            throwOverflow();
        return DecimalAccess::make(whole, 0, negative);
    }
    while (scale > 0 && n % 10 == 0) {
        n /= 10;
        --scale;
    }
    return DecimalAccess::make(u128(n), scale, negative);
}

} // namespace

Decimal::Decimal(long long value)
{
    m_negative = value < 0;
    m_low = m_negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
}

Decimal::Decimal(unsigned long long value) : m_low(value) {}

Decimal::Decimal(double value) : Decimal(FromDouble(value)) {}

Decimal::Decimal(float value) : Decimal(FromFloat(value)) {}

// Any magnitude from 2^96 up lies beyond the 96-bit integer, even where rounding to the
// significant digits would bring it back below.
constexpr double kTwoTo96 = 79228162514264337593543950336.0;

Decimal Decimal::FromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= kTwoTo96)
        throwOverflow();
    if (value == 0)
        return Decimal();
    return fromBinary(value, 15);
}

Decimal Decimal::FromFloat(float value)
{
    if (!std::isfinite(value) || std::fabs(double(value)) >= kTwoTo96)
        throwOverflow();
    if (value == 0)
        return Decimal();
    return fromBinary(double(value), 7);
}

Decimal Decimal::FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool negative, int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw ArgumentError(QStringLiteral("scale"),
                            QStringLiteral("A decimal scale must be from 0 to 28, not %1.").arg(scale));
    const u128 m = (u128(hi) << 64) | (u128(mid) << 32) | lo;
    return DecimalAccess::make(m, scale, negative);
}

Decimal Decimal::MaxValue()
{
    return DecimalAccess::make(kLimit - 1, 0, false);
}

Decimal Decimal::MinValue()
{
    return DecimalAccess::make(kLimit - 1, 0, true);
}

std::optional<Decimal> Decimal::TryParse(QStringView text)
{
    try {
        return Parse(text);
    } catch (const Error &) {
        return std::nullopt;
    }
}

Decimal Decimal::Parse(QStringView text)
{
    const auto malformed = [&]() -> Decimal {
        throw FormatError(QStringLiteral("text"),
                          QStringLiteral("The text \"%1\" is not a number.").arg(text.left(64)));
    };
    // Keeps the first significant digits exactly; beyond them only whether a digit was non-zero
    // matters, since 40 digits already reach past the rounding position.
    constexpr int kKept = 40;
    QStringView s = trimAsciiSpace(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    BigUInt n;
    int kept = 0;
    long long scale = 0; // value = n / 10^scale
    bool sticky = false;
    bool anyDigit = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        const int digit = c - u'0';
        if (kept == 0 && digit == 0) {
            if (point)
                ++scale;
            continue;
        }
        if (kept < kKept) {
            n.mulSmall(10);
            n.addSmall(std::uint32_t(digit));
            ++kept;
            if (point)
                ++scale;
        } else {
            sticky = sticky || digit != 0;
            if (!point)
                --scale;
        }
    }
    if (!anyDigit)
        return malformed();
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            expNegative = s[i] == u'-';
            ++i;
        }
        if (i == s.size() || s[i].unicode() < u'0' || s[i].unicode() > u'9')
            return malformed();
        long long exponent = 0;
        for (; i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9'; ++i)
            exponent = std::min<long long>(exponent * 10 + (s[i].unicode() - u'0'), 1000000);
        scale += expNegative ? exponent : -exponent;
    }
    if (i != s.size())
        return malformed();

    if (n.isZero())
        return DecimalAccess::make(0, int(std::clamp<long long>(scale, 0, MaxScale)), false);
    if (scale < 0) {
        if (sticky || scale < -30)
            throwOverflow();
        n.mulPow10(int(-scale));
        scale = 0;
    }
    if (scale > 100000)
        scale = 100000;
    return fit(n, int(scale), sticky, negative, MidpointRounding::ToEven);
}

QString Decimal::ToString() const
{
    std::string digits = digitsOf(DecimalAccess::mantissa(*this));
    if (int(digits.size()) <= m_scale)
        digits.insert(0, std::size_t(m_scale) + 1 - digits.size(), '0');
    if (m_scale > 0)
        digits.insert(digits.size() - m_scale, 1, '.');
    if (m_negative)
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits.data(), qsizetype(digits.size()));
}

QString Decimal::ToString(const QLocale &locale) const
{
    QString out;
    for (QChar ch : ToString()) {
        if (ch == u'.')
            out += locale.decimalPoint();
        else if (ch == u'-')
            out += locale.negativeSign();
        else
            out += ch;
    }
    return out;
}

Decimal Decimal::Round(const Decimal &value, int decimals, MidpointRounding mode)
{
    if (decimals < 0 || decimals > MaxScale)
        throw ArgumentError(QStringLiteral("decimals"),
                            QStringLiteral("Rounding needs from 0 to 28 decimals, not %1.").arg(decimals));
    if (value.m_scale <= decimals)
        return value;
    const BigUInt q = dropDigits(big(value), value.m_scale - decimals, false, value.m_negative, mode);
    return DecimalAccess::make(q.toU128(), decimals, value.m_negative);
}

Decimal Decimal::Rescale(int scale, MidpointRounding mode) const
{
    if (scale < 0 || scale > MaxScale)
        throw ArgumentError(QStringLiteral("scale"),
                            QStringLiteral("A decimal scale must be from 0 to 28, not %1.").arg(scale));
    if (scale <= m_scale)
        return Round(*this, scale, mode);
    BigUInt n = big(*this);
    n.mulPow10(scale - m_scale);
    if (!n.fits96())
        throwOverflow();
    return DecimalAccess::make(n.toU128(), scale, m_negative);
}

std::int64_t Decimal::ToInt64() const
{
    u128 m = DecimalAccess::mantissa(*this);
    for (int i = 0; i < m_scale; ++i)
        m /= 10;
    const u128 limit = u128(1) << 63;
    if (m_negative) {
        if (m > limit)
            throwOverflow();
        return m == limit ? INT64_MIN : -std::int64_t(m);
    }
    if (m >= limit)
        throwOverflow();
    return std::int64_t(m);
}

std::int32_t Decimal::ToInt32() const
{
    const std::int64_t v = ToInt64();
    if (v < INT32_MIN || v > INT32_MAX)
        throwOverflow();
    return std::int32_t(v);
}

double Decimal::ToDouble() const
{
    // The text goes through from_chars, which rounds correctly and ignores the C locale.
    std::string text = digitsOf(DecimalAccess::mantissa(*this));
    text += "e-" + std::to_string(m_scale);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return m_negative ? -value : value;
}

Decimal Decimal::operator-() const
{
    return DecimalAccess::make(DecimalAccess::mantissa(*this), m_scale, !m_negative);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    const int scale = std::max(a.m_scale, b.m_scale);
    BigUInt na = big(a), nb = big(b);
    na.mulPow10(scale - a.m_scale);
    nb.mulPow10(scale - b.m_scale);
    bool negative = a.m_negative;
    if (a.m_negative == b.m_negative) {
        na.add(nb);
    } else if (BigUInt::compare(na, nb) >= 0) {
        na.sub(nb);
    } else {
        nb.sub(na);
        na = nb;
        negative = b.m_negative;
    }
    return fit(na, scale, false, negative, MidpointRounding::ToEven);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + (-b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    const BigUInt product = BigUInt::mul(big(a), big(b));
    return fit(product, a.m_scale + b.m_scale, false, a.m_negative != b.m_negative, MidpointRounding::ToEven);
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    if (b.IsZero())
        throw DivideByZeroError(QStringLiteral("Attempted to divide by zero."));
    // Work one digit past the deepest scale, so the remainder only decides the rounding.
    constexpr int kWork = Decimal::MaxScale + 1;
    BigUInt n = big(a);
    n.mulPow10(kWork + b.m_scale - a.m_scale);
    BigUInt q, r;
    BigUInt::divmod(n, big(b), q, r);
    const bool negative = a.m_negative != b.m_negative;
    const bool sticky = !r.isZero();
    int scale = kWork;
    // An exact quotient keeps the smallest scale that holds it, never below the dividend's scale
    // minus the divisor's (1.50 / 1 stays 1.50).
    const int least = std::max(a.m_scale - b.m_scale, 0);
    if (!sticky) {
        while (scale > least) {
            BigUInt t = q;
            if (t.divSmall(10) != 0)
                break;
            q = t;
            --scale;
        }
    }
    const Decimal quotient = fit(q, scale, sticky, negative, MidpointRounding::ToEven);
    // A quotient that needs more decimals than that scale, or was rounded, carries no scale of
    // its own: its trailing zeros go, down to a whole number (a quotient rounded to zero is 0).
    if (sticky || scale > least)
        return withoutTrailingZeros(quotient);
    return quotient;
}

int Decimal::Compare(const Decimal &a, const Decimal &b) noexcept
{
    const int sa = a.Sign(), sb = b.Sign();
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (sa == 0)
        return 0;
    // Mostly both mantissas fit 128 bits once aligned: no wide integer is needed then.
    const u128 ma = DecimalAccess::mantissa(a), mb = DecimalAccess::mantissa(b);
    const int gap = int(a.m_scale) - int(b.m_scale);
    const u128 &lower = gap < 0 ? ma : mb; // the mantissa of the smaller scale, to be raised
    const int raise = gap < 0 ? -gap : gap;
    const u128 power = pow10Wide(raise);
    if (bitsOf(lower) + bitsOf(power) <= 128) {
        const u128 xa = gap < 0 ? ma * power : ma;
        const u128 xb = gap > 0 ? mb * power : mb;
        const int magnitude = xa < xb ? -1 : (xa > xb ? 1 : 0);
        return sa > 0 ? magnitude : -magnitude;
    }
    const int scale = std::max(a.m_scale, b.m_scale);
    BigUInt na = big(a), nb = big(b);
    na.mulPow10(scale - a.m_scale);
    nb.mulPow10(scale - b.m_scale);
    const int magnitude = BigUInt::compare(na, nb);
    return sa > 0 ? magnitude : -magnitude;
}

std::size_t Decimal::hash() const noexcept
{
    u128 m = DecimalAccess::mantissa(*this);
    int scale = m_scale;
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    const std::uint64_t parts[3] = {std::uint64_t(m), std::uint64_t(m >> 64),
                                    std::uint64_t(scale) | (std::uint64_t(m_negative) << 8)};
    return qHashBits(parts, sizeof parts, 0);
}

} // namespace vintrell::core
