/*
 * Turns the raw draws of a generator into bounded integers, fractions, decimals, bytes, picked
 * elements and filled-in text patterns. Whole-number and pattern draws mostly go through Number,
 * while the wider and fractional types scale a Double between 0 and 1. Both reach the generator
 * through underLock, which takes one mutex shared by all randomizers unless the thread already has
 * a Hold. Each draw advances the generator, so the number and order of draws made here decide what
 * a seeded randomizer yields next, and changing either changes the later values.
 */
#include "fakedata/randomizer.h"
#include "fakedata/wordfunctions.h"

#include "fakedata/detail/checkedconvert.h"
#include "fakedata/detail/exactdecimal.h"
#include "fakedata/seededgenerator.h"

#include <array>
#include <climits>
#include <optional>
#include <utility>

namespace vintrell::fakedata {

using detail::toInt32Checked;

namespace {

ArgumentOutOfRangeError rangeError(qint64 min, qint64 max)
{
    // Returned instead of thrown, so that the throw stays visible at the call and the caller's
    // control flow is plain. The 64-bit parameters take any int bound without loss.
    return ArgumentOutOfRangeError(
        QStringLiteral("max"),
        QStringLiteral("The min/max range is invalid. The minimum value '%1' is greater than the maximum value '%2'.")
            .arg(min)
            .arg(max),
        QString::number(max));
}

} // namespace

// Copies the pointer that Seed() holds at this moment, so randomizers built this way draw from one
// common sequence. Putting another generator into Seed() later affects only those built
// afterwards.
Randomizer::Randomizer() : m_localSeed(Seed()) {}

Randomizer::Randomizer(int seed) : m_localSeed(std::make_shared<SeededGenerator>(seed)) {}

Randomizer::Randomizer(std::shared_ptr<RandomSource> source) : m_localSeed(std::move(source))
{
    // Tests the member because the parameter has already been moved from and is empty by now.
    if (!m_localSeed)
        throw core::ArgumentError(QStringLiteral("source"), QStringLiteral("A randomizer needs a generator to draw from."));
}

std::shared_ptr<RandomSource> &Randomizer::Seed()
{
    // Returned by reference, so a caller can replace the generator as well as read it.
    static std::shared_ptr<RandomSource> seed = std::make_shared<SeededGenerator>(SeededGenerator::fromEntropy());
    return seed;
}

std::recursive_mutex &Randomizer::Locker()
{
    // Created once on first use; the language makes that creation thread-safe.
    static std::recursive_mutex locker;
    return locker;
}

namespace {

// How many holds this thread has; while above zero this thread owns `Locker()`, so no other
// thread can be drawing and the draws need not take it.
thread_local int t_holds = 0;

} // namespace

Randomizer::Hold::Hold()
{
    // The count rises only once the mutex is owned, since underLock takes a non-zero count as
    // proof of ownership. A Hold must end on the thread that began it, as both the count and the
    // mutex ownership belong to that thread.
    Locker().lock();
    ++t_holds;
}

Randomizer::Hold::~Hold()
{
    --t_holds;
    Locker().unlock();
}

template <typename F>
auto Randomizer::underLock(F &&draw)
{
    // Inside a Hold a draw costs only this test. Outside one, each draw locks separately, so draws
    // of other threads on the same generator may fall between two of them.
    if (t_holds > 0)
        return draw();
    std::lock_guard lock(Locker());
    return draw();
}

int Randomizer::nextIndex(int lo, int hiExclusive)
{
    return underLock([&] { return m_localSeed->nextIntInRange(lo, hiExclusive); });
}

int Randomizer::Number(int min, int max)
{
    if (max < INT_MAX) {
        // Compared in 64 bits so that max + 1 cannot overflow. A min exactly one above max passes
        // this test, which is how an empty list, asking for 0 to -1, gets through to the check in
        // ArrayElement.
        if (static_cast<qint64>(min) > static_cast<qint64>(max) + 1)
            throw rangeError(min, max);
        return underLock([&] { return m_localSeed->nextIntInRange(min, max + 1); });
    }
    // Here max + 1 would overflow, so the range is moved down by one, drawn and moved back up. For
    // 5 to INT_MAX the generator is asked for 4 up to but not including INT_MAX, and adding 1
    // gives 5 to INT_MAX. This needs min above INT_MIN, or min - 1 would overflow.
    if (min > INT_MIN)
        return underLock([&] { return m_localSeed->nextIntInRange(min - 1, max); }) + 1;
    // The full 32-bit range: sixteen bits from each of two draws.
    const auto [s1, s2] = underLock([&] {
        const int first = m_localSeed->nextInt();
        return std::pair{first, m_localSeed->nextInt()};
    });
    // Bits 8 to 23 of each draw are used: a first draw of 0x00123456 gives 0x1234 as the upper
    // half of the result.
    const auto high = static_cast<std::uint32_t>((s1 >> 8) & 0xFFFF);
    const auto low = static_cast<std::uint32_t>((s2 >> 8) & 0xFFFF);
    return static_cast<int>((high << 16) | low);
}

int Randomizer::Number(int max)
{
    return Number(0, max);
}

double Randomizer::Double(double min, double max)
{
    const double d = underLock([&] { return m_localSeed->nextDouble(); });
    // The unit range returns the draw untouched, which spares the scaling most callers here do
    // themselves.
    if (min == 0.0 && max == 1.0)
        return d;
    return d * (max - min) + min;
}

QByteArray Randomizer::Bytes(int count)
{
    if (count < 0)
        throw ArgumentOutOfRangeError(QStringLiteral("count"),
                                      QStringLiteral("The byte count %1 is negative.").arg(count),
                                      QString::number(count));
    QByteArray bytes(count, '\0');
    // The buffer is filled under a single lock, so no other thread's draw can split the block.
    underLock([&] {
        m_localSeed->fillBytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<std::size_t>(count));
    });
    return bytes;
}

int Randomizer::Int(int min, int max)
{
    return Number(min, max);
}

std::uint8_t Randomizer::Byte(std::uint8_t min, std::uint8_t max)
{
    // The bounds widen to int on the way into Number, so a max of 255 can be raised by one there
    // without wrapping.
    return detail::narrowChecked<std::uint8_t>(Number(min, max), "Byte");
}

std::int8_t Randomizer::SByte(std::int8_t min, std::int8_t max)
{
    return detail::narrowChecked<std::int8_t>(Number(min, max), "SByte");
}

int Randomizer::Even(int min, int max)
{
    if (min > max)
        throw rangeError(min, max);
    if ((min & 1) != 0 && max == min)
        throw core::ArgumentError(QStringLiteral("max"),
                                  QStringLiteral("The specified range does not contain any even numbers."));
    // 64-bit so that min + 1 cannot overflow at the top of the range.
    const qint64 lo = (static_cast<qint64>(min) + 1) & ~qint64(1);
    // The lower bound goes up to an even number and the upper one up to an odd number, so each
    // even value owns exactly two draws. For 3 to 8 the draw runs from 4 to 9, and clearing the
    // last bit gives 4, 6 or 8 with equal weight.
    const qint64 hi = static_cast<qint64>(max) | 1;
    if (lo > hi)
        return static_cast<int>(lo);
    return Number(static_cast<int>(lo), static_cast<int>(hi)) & ~1;
}

int Randomizer::Odd(int min, int max)
{
    if (min > max)
        throw rangeError(min, max);
    if ((max & 1) == 0 && max == min)
        throw core::ArgumentError(QStringLiteral("max"),
                                  QStringLiteral("The specified range does not contain any odd numbers."));
    // The mirror of Even: the lower bound goes down to an even number and the upper one to the
    // largest odd number in range. For 3 to 8 the draw runs from 2 to 7, and setting the last bit
    // gives 3, 5 or 7, two draws each.
    const qint64 lo = static_cast<qint64>(min) & ~qint64(1);
    const qint64 hi = (static_cast<qint64>(max) - 1) | 1;
    if (lo > hi)
        return static_cast<int>(lo | 1);
    return Number(static_cast<int>(lo), static_cast<int>(hi)) | 1;
}

std::vector<int> Randomizer::Digits(int count, int minDigit, int maxDigit)
{
    if (maxDigit < 0 || maxDigit > 9)
        throw core::ArgumentError(QStringLiteral("maxDigit"),
                                  QStringLiteral("max digit can't be lager than 9 or smaller than 0"));
    if (minDigit < 0 || minDigit > 9)
        throw core::ArgumentError(QStringLiteral("minDigit"),
                                  QStringLiteral("min digit can't be lager than 9 or smaller than 0"));
    if (count < 0)
        throw ArgumentOutOfRangeError(QStringLiteral("count"),
                                      QStringLiteral("The digit count %1 is negative.").arg(count),
                                      QString::number(count));
    std::vector<int> digits;
    digits.reserve(static_cast<std::size_t>(count));
    // One draw per digit, so a count of zero leaves the generator where it was.
    for (int i = 0; i < count; ++i)
        digits.push_back(Number(minDigit, maxDigit));
    return digits;
}

float Randomizer::Float(float min, float max)
{
    const double d = Double(0.0, 1.0);
    const float span = max - min;
    return detail::narrowToFloat(d * static_cast<double>(span) + static_cast<double>(min));
}

std::uint64_t Randomizer::ULong(std::uint64_t min, std::uint64_t max)
{
    const double d = Double(0.0, 1.0);
    const double range = static_cast<double>(max - min);
    const std::uint64_t r = detail::toUInt64Checked(d * range);
    // Unsigned arithmetic: a reversed range wraps, as the drawn span did.
    return min + r;
}

std::uint32_t Randomizer::UInt(std::uint32_t min, std::uint32_t max)
{
    const double d = Double(0.0, 1.0);
    const std::uint32_t span = max - min;
    return detail::toUInt32Checked(d * static_cast<double>(span) + static_cast<double>(min));
}

std::int16_t Randomizer::Short(std::int16_t min, std::int16_t max)
{
    const double d = Double(0.0, 1.0);
    // The span is taken in int because it can reach 65535, which a 16-bit signed type cannot hold.
    const int span = static_cast<int>(max) - static_cast<int>(min);
    const int r = toInt32Checked(d * span + min);
    return detail::narrowChecked<std::int16_t>(r, "Int16");
}

std::uint16_t Randomizer::UShort(std::uint16_t min, std::uint16_t max)
{
    const double d = Double(0.0, 1.0);
    const int span = static_cast<int>(max) - static_cast<int>(min);
    const int r = toInt32Checked(d * span + min);
    return detail::narrowChecked<std::uint16_t>(r, "UInt16");
}

core::Decimal Randomizer::Decimal(const core::Decimal &min, const core::Decimal &max)
{
    const core::Decimal d = core::Decimal::FromDouble(Double(0.0, 1.0));
    // In 128-bit integers where every decimal step is exact, which gives the same decimal.
    using detail::ExactDecimal;
    const ExactDecimal low = ExactDecimal::Of(min);
    const ExactDecimal high = ExactDecimal::Of(max);
    // Computes d × (max − min) + min one step at a time; a step that has no exact result ends the
    // chain and leaves the work to the decimal arithmetic below. Both use the same d, so falling
    // back costs no further draw.
    if (const auto range = detail::ExactAdd(high, ExactDecimal{-low.mantissa, low.scale}))
        if (const auto product = detail::ExactMultiply(ExactDecimal::Of(d), *range))
            if (const auto sum = detail::ExactAdd(*product, low))
                if (const auto made = sum->ToDecimal())
                    return *made;
    return d * (max - min) + min;
}

namespace {

using Wide = __int128;
constexpr Wide DecimalLimit = Wide(1) << 96; // every decimal mantissa is below this

// min + d × (max − min) rounded half to even, in 128-bit integers, when every step of the decimal
// road is exact there (no product or sum reaches the 96-bit mantissa, so no step rounds); then
// both roads give the same whole number. None otherwise.
std::optional<std::int64_t> exactLong(const core::Decimal &d, std::int64_t min, std::int64_t max)
{
    const int scale = d.Scale();
    // A mantissa above 64 bits would be cut by Low64, and a scale above 27 would index past the
    // table of powers below.
    if (d.Hi() != 0 || d.IsNegative() || scale > 27)
        return std::nullopt;
    static constexpr auto powers = [] {
        std::array<Wide, 28> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    const Wide mantissa = Wide(d.Low64());
    const Wide range = Wide(max) - Wide(min);
    const Wide unit = powers[std::size_t(scale)];
    // d < 1 has a mantissa below 10^scale, and |min| < 2^63, so neither product overflows 128 bits
    // before the checks against the decimal limit.
    const Wide product = mantissa * range;
    const Wide shifted = Wide(min) * unit;
    const Wide sum = product + shifted;
    const auto magnitude = [](Wide v) { return v < 0 ? -v : v; };
    if (product >= DecimalLimit || magnitude(shifted) >= DecimalLimit || magnitude(sum) >= DecimalLimit)
        return std::nullopt;
    // Dividing by the unit removes the scale. With d = 0.25, min = 10 and max = 20, the sum is 25
    // × 10 + 10 × 100 = 1250, and 1250 / 100 = 12.5 rounds to the even 12.
    return std::int64_t(detail::DivideToEven(sum, unit));
}

} // namespace

std::int64_t Randomizer::Long(std::int64_t min, std::int64_t max)
{
    const core::Decimal d = core::Decimal::FromDouble(Double(0.0, 1.0));
    // The draw is made once, before the roads part, so the generator advances equally whichever
    // one gives the result.
    if (const std::optional<std::int64_t> fast = exactLong(d, min, max))
        return *fast;
    const core::Decimal range = core::Decimal(static_cast<long long>(max)) - core::Decimal(static_cast<long long>(min));
    const core::Decimal r = d * range + core::Decimal(static_cast<long long>(min));
    return core::Decimal::Round(r, 0, core::MidpointRounding::ToEven).ToInt64();
}

bool Randomizer::Bool()
{
    return Number(0, 1) == 0;
}

bool Randomizer::Bool(float weight)
{
    // The comparison is strict, so a weight of 0 never gives true, while 0.3 gives true for draws
    // below 0.3.
    return weight > Float(0.0f, 1.0f);
}

BValuePtr Randomizer::ArrayElement(const BArray &props, std::optional<int> min, std::optional<int> max)
{
    // Here max is exclusive, unlike in Number: min 1 and max 3 pick index 1 or 2. Without max the
    // last element is included.
    const int upper = max ? *max - 1 : static_cast<int>(props.Count()) - 1;
    const int lower = min ? *min : 0;
    return props[Number(lower, upper)];
}

QString Randomizer::ArrayElement(const std::optional<QStringList> &array)
{
    static const QStringList placeholder{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Only an absent list falls back to the placeholder; a list that is present but empty goes on
    // to the index check below.
    const QStringList &items = array ? *array : placeholder;
    const int index = Number(0, static_cast<int>(items.size()) - 1);
    if (index >= items.size())
        throw ArgumentOutOfRangeError(QStringLiteral("index"),
                                      QStringLiteral("The array is empty. There is no item at index %1.").arg(index),
                                      QString::number(index));
    return items[index];
}

QString Randomizer::Replace(const QString &format)
{
    // A copy shares the format's buffer until the first symbol is written.
    QString result = format;
    ReplaceInPlace(result);
    return result;
}

void Randomizer::ReplaceInPlace(QString &text, qsizetype from)
{
    QChar *data = nullptr; // writable once the first symbol is met (the text may be shared)
    const qsizetype size = text.size();
    for (qsizetype i = from; i < size; ++i) {
        QChar c = text.at(i);
        if (c != u'*' && c != u'#' && c != u'?')
            continue;
        // A star first becomes a letter or digit symbol and is then filled like one, so it costs
        // two draws where the others cost one.
        if (c == u'*')
            c = Number(0, 1) == 1 ? u'?' : u'#';
        if (!data)
            data = text.data();
        // Symbols are filled from left to right and the length never changes, so the cached
        // pointer and size stay valid: "#?" becomes a digit followed by a capital letter.
        data[i] = c == u'#' ? QChar(u'0' + Number(0, 9)) : QChar(u'A' + Number(0, 25));
    }
}

QString Randomizer::ReplaceNumbers(const QString &format, QChar symbol)
{
    QString result;
    result.reserve(format.size());
    for (const QChar c : format)
        result.append(c == symbol ? QChar(u'0' + Number(0, 9)) : c);
    return result;
}

QString Randomizer::ReplaceSymbols(const QString &format, QChar symbol, const std::function<QChar()> &func)
{
    // A copy shares the format's buffer until the first symbol is written.
    QString result = format;
    ReplaceSymbolsInPlace(result, symbol, func);
    return result;
}

void Randomizer::ReplaceSymbolsInPlace(QString &text, QChar symbol, const std::function<QChar()> &func, qsizetype from)
{
    QChar *data = nullptr; // writable once the first symbol is met (the text may be shared)
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i) != symbol)
            continue;
        if (!data)
            data = text.data();
        // The function runs once per symbol, from left to right. It must not change the text
        // itself, because the cached pointer would then be stale. A returned symbol is kept as it
        // is, since the loop has moved past it.
        data[i] = func();
    }
}

} // namespace vintrell::fakedata
