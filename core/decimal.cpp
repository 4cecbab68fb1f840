#include "core/decimal.h"

#include "core/detail/biguint.h"
#include "core/error.h"
#include "core/valueerrors.h"

#include <QtCore/QHashFunctions>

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

// Builds a decimal from the significant digits of a correctly rounded scientific text
// ("d.ddddde±x", from to_chars): the value digits × 10^(exp − (digits − 1)).
Decimal fromScientific(const char *begin, const char *end, bool negative)
{
    // The usual case first, in one 64-bit integer: at most 19 digits and a scale of 0..28, where
    // `fit` changes nothing. Anything else takes the general road below.
    {
        std::uint64_t digitsValue = 0;
        int count = 0;
        const char *p = begin;
        for (; p != end && *p != 'e'; ++p) {
            if (*p == '.')
                continue;
            digitsValue = digitsValue * 10 + std::uint64_t(*p - '0');
            ++count;
        }
        if (p != end && count <= 19) {
            const char *q = p + 1;
            const bool minus = q != end && *q == '-';
            if (q != end && (*q == '-' || *q == '+'))
                ++q;
            int exponent = 0;
            bool plain = q != end && end - q <= 4;
            for (; plain && q != end; ++q) {
                if (*q < '0' || *q > '9')
                    plain = false;
                else
                    exponent = exponent * 10 + (*q - '0');
            }
            const int scale = count - 1 - (minus ? -exponent : exponent);
            if (plain && scale >= 0 && scale <= Decimal::MaxScale)
                return withoutTrailingZeros(DecimalAccess::make(u128(digitsValue), scale, negative));
        }
    }
    BigUInt n;
    int digits = 0;
    const char *p = begin;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        n.mulSmall(10);
        n.addSmall(std::uint32_t(*p - '0'));
        ++digits;
    }
    const int exponent = std::atoi(std::string(p + 1, end).c_str());
    int scale = digits - 1 - exponent;
    if (scale < 0) {
        if (-scale > 29)
            throwOverflow();
        n.mulPow10(-scale);
        scale = 0;
    }
    // Drop trailing zeros: the binary value carries no decimals of its own.
    return withoutTrailingZeros(fit(n, scale, false, negative, MidpointRounding::ToEven));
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
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    return fromScientific(buf, res.ptr, value < 0);
}

Decimal Decimal::FromFloat(float value)
{
    if (!std::isfinite(value) || std::fabs(double(value)) >= kTwoTo96)
        throwOverflow();
    if (value == 0)
        return Decimal();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 6);
    return fromScientific(buf, res.ptr, value < 0);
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
