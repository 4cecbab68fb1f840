#pragma once

#include "fakedata/bson/barray.h"
#include "fakedata/bson/bvalue.h"
#include "fakedata/detail/tokenexpansion.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vintrell::fakedata {
class Randomizer;
}

namespace vintrell::fakedata::detail {

class PackedTexts;
struct LocaleValue;

/// One piece of a format, with the value its token names once looked up: for a one-part key,
/// in the category of the list the format belongs to. Written once (by any thread), then only
/// read.
struct FormatPiece : TokenPiece
{
    mutable std::atomic<const LocaleValue *> found{nullptr};
};

/// A text taken apart at its "#{...}" tokens. Never changed once made, but for the look-ups its
/// pieces keep.
struct Format
{
    std::unique_ptr<FormatPiece[]> pieces;
    qsizetype count = 0;
};

/// text taken apart at its tokens (the shortest "#{...}" run without a line break), or null
/// when it holds no token at all.
std::unique_ptr<const Format> ParseFormat(const QString &text);

/// What a data set finds at (category, path) of one locale: the value of the locale document,
/// else that of "en", with everything a pick from it needs made once. Never changed once made,
/// but for the tokens' look-ups that its formats keep.
struct LocaleValue
{
    QString category;
    QString path;
    BValuePtr value;       // null when neither document has the path
    bool inLocale = false; // found in the locale's own document
    /// When value is a list of texts: its texts, packed, each element's format (empty when no
    /// element holds a token) and whether transliteration gives each element back unchanged.
    std::shared_ptr<const QStringList> texts;
    std::shared_ptr<const PackedTexts> packed;
    std::vector<std::unique_ptr<const Format>> formats;
    std::vector<bool> plain;

    /// The entry of value (a pick's texts, formats and flags made when it is a list), not found
    /// in the locale itself until told.
    static std::unique_ptr<LocaleValue> Of(const QString &category, const QString &path, BValuePtr value);

    /// The list, or null when value is something else (or nothing).
    const BArray *List() const
    {
        return value && value->ValueType() == BValueType::Array ? static_cast<const BArray *>(value.get()) : nullptr;
    }
    /// The text of element index of the list.
    QString TextAt(int index) const;
    /// Whether element index is known to be a text that transliteration gives back unchanged.
    bool PlainAt(int index) const { return !plain.empty() && plain[std::size_t(index)]; }

    std::size_t hash = 0;
    const LocaleValue *next = nullptr; // the next value of the same bucket
};

/// The data that every data set of one locale reads, made once per locale document and shared
/// by all of them on any thread: what each (category, path) of the locale holds, with the texts
/// of its lists and their formats taken apart. A value is found on its first look-up (under a
/// lock) and only read afterwards, without a lock. A replaced document (`Database::ResetLocale`)
/// gets a new share; data sets holding the old one keep it alive until they move on.
class LocaleShare
{
public:
    /// The share of locale for the current `Database::Generation`. Locales with a document share
    /// one per process; any other text gets a share of its own whose look-ups fail as
    /// `Database::Get` does.
    static std::shared_ptr<const LocaleShare> For(const QString &locale);

    LocaleShare(const QString &locale, quint64 generation, bool hasDocument);
    ~LocaleShare();
    LocaleShare(const LocaleShare &) = delete;
    LocaleShare &operator=(const LocaleShare &) = delete;

    const QString &Locale() const { return m_locale; }
    bool HasDocument() const { return m_hasDocument; }
    quint64 Generation() const { return m_generation; }

    /// What `Database::Get(category, path, locale, "en")` gives, with the rest of its entry.
    /// Never null; failures of the documents are thrown and not kept.
    const LocaleValue &Find(const QString &category, const QString &path) const;

    /// How many absent values (paths neither document has) a share keeps at most; later ones
    /// are looked up anew each time.
    static constexpr std::size_t MaxAbsentKept = 4096;
    /// How many absent values this share keeps.
    std::size_t AbsentKept() const
    {
        const std::lock_guard guard(m_insert);
        return m_absentKept;
    }

    /// Appends element index of list with its tokens expanded, left to right, from random
    /// elements of the lists they name (themselves expanded), as `TokenExpander::Expand` does
    /// for that element's text with ownCategory and this share's look-ups.
    void ExpandElement(QString &out, const LocaleValue &list, int index, const QString &ownCategory,
                       Randomizer &random, int depth = 0) const;

    /// What one data set class works out about the locale from its documents (which gendered
    /// lists it has, say): made by make() on the first call for this share, then shared. make
    /// must give the same for every data set of the class and locale.
    template <typename T, typename Make>
    const T &Facts(Make &&make) const
    {
        static const std::size_t slot = nextFactsSlot();
        const FactsHolder *held = m_facts[slot].load(std::memory_order_acquire);
        if (!held)
            held = publishFacts(slot, std::make_unique<FactsOf<T>>(make()));
        return static_cast<const FactsOf<T> *>(held)->facts;
    }

private:
    static constexpr std::size_t BucketCount = 1024;
    static constexpr std::size_t RecentCount = 512;
    static constexpr std::size_t MaxFacts = 8;

    struct FactsHolder
    {
        virtual ~FactsHolder() = default;
    };
    template <typename T>
    struct FactsOf : FactsHolder
    {
        explicit FactsOf(T made) : facts(std::move(made)) {}
        T facts;
    };
    /// The next slot of `m_facts`, once per class of facts.
    static std::size_t nextFactsSlot();
    /// Stores made in slot unless another thread stored first; gives what the slot holds.
    const FactsHolder *publishFacts(std::size_t slot, std::unique_ptr<FactsHolder> made) const;

    const LocaleValue *lookUp(std::size_t hash, const QString &category, const QString &path) const;
    const LocaleValue &resolve(const FormatPiece &piece, const LocaleValue &list, const QString &ownCategory) const;
    void expandPieces(QString &out, const Format &format, const LocaleValue &list, const QString &ownCategory,
                      Randomizer &random, int depth) const;

    QString m_locale;
    quint64 m_generation;
    bool m_hasDocument;
    mutable std::mutex m_insert;
    mutable std::size_t m_absentKept = 0; // guarded by m_insert
    mutable std::array<std::atomic<const LocaleValue *>, BucketCount> m_buckets{};
    mutable std::array<std::atomic<const FactsHolder *>, MaxFacts> m_facts{};
    // Values found lately, by where the caller's category and path texts lie: data sets pass
    // the same literals over and over, so most look-ups end here without hashing the texts.
    mutable std::array<std::atomic<const LocaleValue *>, RecentCount> m_recent{};
};

} // namespace vintrell::fakedata::detail
