#pragma once

#include "core/decimal.h"
#include "core/guid.h"
#include "fakedata/bson/barray.h"
#include "fakedata/enummembers.h"
#include "fakedata/errors.h"
#include "fakedata/randomsource.h"
#include "fakedata/shufflesequence.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace vintrell::fakedata {

/// The one source of randomness of the fake-data library. Two randomizers built with the same
/// seed and asked the same sequence of operations give the same results on every run and
/// machine: every operation makes exactly the primitive draws (`Number`, `Double`, `Bytes`)
/// its documentation names, in that order. Each primitive draw holds `Locker()` for its
/// generator call only.
class WordFunctions;

class Randomizer
{
public:
    /// Digits and lower-case letters, the characters of `AlphaNumeric`.
    static constexpr std::u16string_view AlphaChars = u"0123456789abcdefghijklmnopqrstuvwxyz";
    /// Lower-case hexadecimal digits, the characters of `Hexadecimal`.
    static constexpr std::u16string_view HexChars = u"0123456789abcdef";

    /// Draws from the shared unseeded generator `Seed()` (copied when this object is built).
    Randomizer();
    /// Draws from a new generator built from seed.
    explicit Randomizer(int seed);
    /// Draws from the given generator (a counting or scripted one in tests).
    explicit Randomizer(std::shared_ptr<RandomSource> source);

    Randomizer(const Randomizer &) = delete;
    Randomizer &operator=(const Randomizer &) = delete;
    ~Randomizer();

    /// The shared unseeded generator of the process, created on first use. Assigning another
    /// generator affects only randomizers built afterwards.
    static std::shared_ptr<RandomSource> &Seed();
    /// The one re-entrant lock of the library, held around every generator call.
    static std::recursive_mutex &Locker();

    /// Holds `Locker()` on this thread for its lifetime, so that the draws made meanwhile (by any
    /// randomizer, on this thread) skip taking and releasing it one by one. For callers that
    /// make many draws at a time, such as one whole row or object: every value stays the same,
    /// only other threads' draws wait until the hold ends. Holds nest. Never wait on another
    /// thread that draws while holding one, and never hold one across a suspension point.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

    // Primitive draws.

    /// A uniform integer in [min, max], both ends included (one generator call; two for the
    /// full 32-bit range). As on the generator, min == max + 1 gives min.
    int Number(int min, int max);
    /// `Number(0, max)`.
    int Number(int max);
    /// The next double when min is 0 and max 1, else next double * (max - min) + min.
    double Double(double min = 0.0, double max = 1.0);
    /// count random bytes from one fill; a negative count is an argument error.
    QByteArray Bytes(int count);

    // Numbers built on the primitives.

    int Int(int min = INT32_MIN, int max = INT32_MAX);
    std::uint8_t Byte(std::uint8_t min = 0, std::uint8_t max = UINT8_MAX);
    std::int8_t SByte(std::int8_t min = INT8_MIN, std::int8_t max = INT8_MAX);
    /// A uniformly chosen even number in [min, max].
    int Even(int min = 0, int max = 1);
    /// A uniformly chosen odd number in [min, max].
    int Odd(int min = 0, int max = 1);
    /// count digits, each `Number(minDigit, maxDigit)`.
    std::vector<int> Digits(int count, int minDigit = 0, int maxDigit = 9);
    float Float(float min = 0.0f, float max = 1.0f);
    /// d * (max - min) + min in decimal arithmetic, d being `Double(0, 1)` as a decimal of 15
    /// significant digits.
    core::Decimal Decimal(const core::Decimal &min = core::Decimal(0), const core::Decimal &max = core::Decimal(1));
    /// d * (max - min) + min in decimal arithmetic, rounded half to even to a 64-bit integer.
    std::int64_t Long(std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
    std::uint64_t ULong(std::uint64_t min = 0, std::uint64_t max = UINT64_MAX);
    std::uint32_t UInt(std::uint32_t min = 0, std::uint32_t max = UINT32_MAX);
    std::int16_t Short(std::int16_t min = INT16_MIN, std::int16_t max = INT16_MAX);
    std::uint16_t UShort(std::uint16_t min = 0, std::uint16_t max = UINT16_MAX);
    /// true when `Number(0, 1)` is 0.
    bool Bool();
    /// true when weight > `Float(0, 1)`.
    bool Bool(float weight);

    // Picks from collections.

    /// props[`Number(min or 0, (max or Count) - 1)`]; an index past the end is an argument
    /// error of the list.
    BValuePtr ArrayElement(const BArray &props, std::optional<int> min = std::nullopt,
                           std::optional<int> max = std::nullopt);

    /// The text form of a random element; an absent array stands for "a", "b", "c". An empty
    /// array draws once and then fails (there is no element at the drawn index).
    QString ArrayElement(const std::optional<QStringList> &array);

    /// A random element of a non-empty random-access container.
    template <typename C>
    typename C::value_type ArrayElement(const C &array)
    {
        if (std::size(array) == 0)
            throw core::ArgumentError(QStringLiteral("array"),
                                      QStringLiteral("The array is empty. There are no items to select."));
        return array[Number(0, static_cast<int>(std::size(array)) - 1)];
    }

    /// count distinct elements in random order: the first count of `Shuffle(array)`. An absent
    /// count is `Number(0, length - 1)`; a negative count gives none.
    template <typename C>
    C ArrayElements(const C &array, std::optional<int> count = std::nullopt)
    {
        return pickMany(array, count);
    }

    /// A random element of a non-empty list.
    template <typename C>
    typename C::value_type ListItem(const C &list)
    {
        if (std::size(list) == 0)
            throw core::ArgumentError(QStringLiteral("list"),
                                      QStringLiteral("The list is empty. There are no items to select."));
        return list[Number(0, static_cast<int>(std::size(list)) - 1)];
    }

    /// As `ArrayElements`, over a list.
    template <typename C>
    C ListItems(const C &list, std::optional<int> count = std::nullopt)
    {
        return pickMany(list, count);
    }

    /// The element reached by skipping `Number(0, size - 1)` elements in iteration order.
    template <typename C>
    auto CollectionItem(const C &collection)
    {
        const auto size = static_cast<int>(std::distance(std::begin(collection), std::end(collection)));
        if (size < 1)
            throw core::ArgumentError(QStringLiteral("collection"),
                                      QStringLiteral("The collection is empty. There are no items to select."));
        auto it = std::begin(collection);
        std::advance(it, Number(0, size - 1));
        return *it;
    }

    /// A lazy random permutation of source: each element once, one draw per element taken.
    template <typename C>
    ShuffleSequence<typename C::value_type> Shuffle(const C &source)
    {
        return ShuffleSequence<typename C::value_type>(
            std::vector<typename C::value_type>(std::begin(source), std::end(source)),
            [this](int lo, int hiExclusive) { return nextIndex(lo, hiExclusive); });
    }

    /// items[i] for the first weight interval that holds `Float(0, 1)`; the last item when none
    /// does, the empty value when there are no items.
    template <typename T>
    T WeightedRandom(const QList<T> &items, const QList<float> &weights)
    {
        if (items.size() != weights.size())
            throw ArgumentOutOfRangeError(QStringLiteral("items"),
                                          QStringLiteral("items.Length and weights.Length must be the same."));
        const float r = Float(0.0f, 1.0f);
        float before = 0.0f;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const float after = before + weights[i];
            if (before <= r && r <= after)
                return items[i];
            before = after;
        }
        return items.isEmpty() ? T{} : items.last();
    }

    /// A random declared member of E, drawn over the declared names less those of the excluded
    /// values.
    template <DeclaredEnum E>
    E Enum(const std::vector<E> &exclude = {})
    {
        const auto &members = EnumMembers<E>::Members;
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < members.size(); ++i) {
            bool excluded = false;
            for (const E value : exclude)
                excluded = excluded || enumNameIndex<E>(value) == i;
            if (!excluded)
                kept.push_back(i);
        }
        if (kept.empty())
            throw core::ArgumentError(QStringLiteral("exclude"),
                                      QStringLiteral("There are no values after exclusion to choose from."));
        return members[ArrayElement(kept)].first;
    }

    /// count distinct member values of E (less the excluded) in random order; an absent count
    /// is drawn as for `ArrayElements`.
    template <DeclaredEnum E>
    std::vector<E> EnumValues(std::optional<int> count = std::nullopt, const std::vector<E> &exclude = {})
    {
        std::vector<E> values;
        for (const auto &member : EnumMembers<E>::Members) {
            bool excluded = false;
            for (const E value : exclude)
                excluded = excluded || value == member.first;
            if (!excluded)
                values.push_back(member.first);
        }
        const int n = static_cast<int>(values.size());
        if (count && (*count < 0 || *count > n)) {
            throw ArgumentOutOfRangeError(
                QStringLiteral("count"),
                QStringLiteral("The count parameter is %1 and the calculated set of enums has a length of %2. "
                               "It is impossible to pick %1 enums from a list of %2.")
                    .arg(*count)
                    .arg(n),
                QString::number(*count));
        }
        return ArrayElements(values, count);
    }

    // Masks.

    /// "#" becomes a digit, "?" an upper-case letter, "*" either (one coin draw first); other
    /// characters are copied.
    QString Replace(const QString &format);
    /// The draws and text of `Replace` of text from position from on, written over it: each
    /// symbol stands for one character, so a caller that owns the text needs no second one.
    void ReplaceInPlace(QString &text, qsizetype from = 0);
    /// Each symbol becomes a digit; other characters are copied.
    QString ReplaceNumbers(const QString &format, QChar symbol = u'#');
    /// Each symbol becomes the next result of func, left to right.
    QString ReplaceSymbols(const QString &format, QChar symbol, const std::function<QChar()> &func);
    /// The draws and text of `ReplaceSymbols` of text from position from on, written over it.
    void ReplaceSymbolsInPlace(QString &text, QChar symbol, const std::function<QChar()> &func, qsizetype from = 0);

    // Characters and strings.

    /// `Number(min, max)` as a UTF-16 unit.
    QChar Char(QChar min, QChar max);
    /// count characters, each `Char(min, max)`.
    QList<QChar> Chars(QChar min, QChar max, int count);
    /// length characters in [minChar, maxChar]; an absent length is `Number(40, 80)`.
    QString String(std::optional<int> length, QChar minChar, QChar maxChar);
    /// `String(Number(minLength, maxLength), minChar, maxChar)`.
    QString String(int minLength, int maxLength, QChar minChar, QChar maxChar);
    /// length characters, each chars[`Number(0, chars.size() - 1)`].
    QString String2(int length, const QString &chars);
    /// `String2(Number(minLength, maxLength), chars)`.
    QString String2(int minLength, int maxLength, const QString &chars);
    /// Letters and digits of many scripts, exactly length UTF-16 units long (length is
    /// `Number(minLength, maxLength)` unless both are equal); surrogate pairs are never split,
    /// and excludeSurrogates keeps to the Basic Multilingual Plane.
    QString Utf16String(int minLength = 40, int maxLength = 80, bool excludeSurrogates = false);
    /// length hexadecimal digits, upper or lower case.
    QString Hash(int length = 40, bool upperCase = false);
    /// length characters of `AlphaChars`.
    QString AlphaNumeric(int length);
    /// prefix and then length characters of `HexChars`.
    QString Hexadecimal(int length = 1, const QString &prefix = QStringLiteral("0x"));
    /// str cut to max (then trimmed) and padded to min with random upper-case letters.
    QString ClampString(QString str, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt);

    // Identifiers.

    /// 16 bytes from one `Bytes(16)` in the system's GUID byte order; no version bits are set.
    core::Guid Guid();
    /// The same as `Guid()`.
    core::Guid Uuid();
    /// One of the codes of the embedded locale documents.
    QString RandomLocale();

    // Words from the English data of six data sets, which draw from this randomizer.

    /// One word: `ListItem` over the 28 word sources, then that source's own draws.
    QString Word();
    /// count words in order.
    QStringList WordsArray(int count);
    /// `WordsArray(Number(min, max))`.
    QStringList WordsArray(int min, int max);
    /// count words (`Number(1, 3)` when absent) joined by single blanks.
    QString Words(std::optional<int> count = std::nullopt);

private:
    template <typename C>
    C pickMany(const C &array, std::optional<int> count)
    {
        const int length = static_cast<int>(std::size(array));
        if (count && *count > length)
            throw ArgumentOutOfRangeError(QStringLiteral("count"),
                                          QStringLiteral("The count %1 is larger than the %2 items to pick from.")
                                              .arg(*count)
                                              .arg(length),
                                          QString::number(*count));
        const int take = count ? *count : Number(0, length - 1);
        C result;
        if (take <= 0)
            return result;
        auto shuffled = Shuffle(array);
        int taken = 0;
        for (auto it = shuffled.begin(); it != shuffled.end(); ++it) {
            result.push_back(*it);
            if (++taken == take)
                break;
        }
        return result;
    }

    template <typename E>
    static std::size_t enumNameIndex(E value)
    {
        const auto &members = EnumMembers<E>::Members;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == value)
                return i;
        }
        return members.size();
    }

    /// One generator call under the lock: an integer in [lo, hiExclusive).
    int nextIndex(int lo, int hiExclusive);
    /// Runs draw with `Locker()` held: taken here unless a `Hold` of this thread holds it.
    template <typename F>
    static auto underLock(F &&draw);

    std::shared_ptr<RandomSource> m_localSeed;
    /// Made by the first `Word`, under `Locker()`.
    std::unique_ptr<WordFunctions> m_wordFunctions;
};

} // namespace vintrell::fakedata
