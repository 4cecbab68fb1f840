#include "fakedata/detail/localeshare.h"

#include "fakedata/database.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/transliterater.h"

#include <QtCore/QHash>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vintrell::fakedata::detail {

namespace {

/// a == b, deciding by the buffer first: the texts kept here share the callers' buffers.
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size()
           && (a.constData() == b.constData()
               || std::memcmp(a.constData(), b.constData(), std::size_t(a.size()) * sizeof(QChar)) == 0);
}

std::size_t hashOf(const QString &category, const QString &path)
{
    return qHash(path, qHash(category, 0x5bd1e995u));
}

/// The entry of (category, path), built outside the share's lock: the look-up in the documents,
/// then what a pick of the list needs.
std::unique_ptr<LocaleValue> makeValue(const QString &locale, const QString &category, const QString &path,
                                       std::size_t hash)
{
    // Database::Get(category, path, locale, "en"), telling whether the locale itself had it.
    BValuePtr value = Database::Select(category, path, Database::GetLocale(locale));
    const bool inLocale = value != nullptr;
    if (!value)
        value = Database::Select(category, path, Database::GetLocale(QStringLiteral("en")));
    auto made = LocaleValue::Of(category, path, std::move(value));
    made->inLocale = inLocale;
    made->hash = hash;
    return made;
}

} // namespace

std::unique_ptr<const Format> ParseFormat(const QString &text)
{
    if (!text.contains(TokenStart))
        return nullptr;
    QList<TokenPiece> split = SplitAtTokens(text);
    auto format = std::make_unique<Format>();
    format->count = split.size();
    format->pieces = std::make_unique<FormatPiece[]>(std::size_t(format->count));
    for (qsizetype i = 0; i < split.size(); ++i)
        static_cast<TokenPiece &>(format->pieces[std::size_t(i)]) = std::move(split[i]);
    return format;
}

std::unique_ptr<LocaleValue> LocaleValue::Of(const QString &category, const QString &path, BValuePtr value)
{
    auto made = std::make_unique<LocaleValue>();
    made->category = category;
    made->path = path;
    made->value = std::move(value);
    if (!made->List())
        return made;
    const auto list = std::static_pointer_cast<BArray>(made->value);
    made->texts = ListTexts::Of(list);
    made->packed = ListTexts::PackedOf(list);
    if (!made->texts)
        return made;
    const QStringList &texts = *made->texts;
    made->plain.resize(std::size_t(texts.size()));
    bool anyToken = false;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        made->plain[std::size_t(i)] = Transliterater::TranslatesToItself(texts[i]);
        anyToken = anyToken || texts[i].contains(TokenStart);
    }
    if (anyToken) {
        made->formats.resize(std::size_t(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i)
            made->formats[std::size_t(i)] = ParseFormat(texts[i]);
    }
    return made;
}

QString LocaleValue::TextAt(int index) const
{
    if (texts)
        return texts->at(index);
    return (*(List()->begin() + index))->StringValue();
}

std::shared_ptr<const LocaleShare> LocaleShare::For(const QString &locale)
{
    // Each thread keeps the share it was last given: a data set is mostly made for the locale
    // of the one before it, and this spares the shared lock.
    struct Last
    {
        QString locale;
        std::shared_ptr<const LocaleShare> share;
    };
    thread_local Last last;
    const quint64 generation = Database::Generation();
    if (last.share && last.share->m_generation == generation && last.locale == locale)
        return last.share;

    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const LocaleShare>> shares;
    std::shared_ptr<const LocaleShare> share;
    {
        const std::lock_guard guard(lock);
        const auto it = shares.constFind(locale);
        if (it != shares.cend() && (*it)->m_generation == generation)
            share = *it;
    }
    if (!share) {
        if (!Database::LocaleResourceExists(locale)) // any text: kept by its data sets only
            return std::make_shared<const LocaleShare>(locale, generation, false);
        auto made = std::make_shared<const LocaleShare>(locale, generation, true);
        const std::lock_guard guard(lock);
        // Two threads making the first share of a locale keep the first one stored.
        auto &stored = shares[locale];
        if (!stored || stored->m_generation < generation)
            stored = std::move(made);
        share = stored;
    }
    last = Last{locale, share};
    return share;
}

LocaleShare::LocaleShare(const QString &locale, quint64 generation, bool hasDocument)
    : m_locale(locale), m_generation(generation), m_hasDocument(hasDocument)
{
}

std::size_t LocaleShare::nextFactsSlot()
{
    static std::atomic<std::size_t> next{0};
    const std::size_t slot = next++;
    if (slot >= MaxFacts)
        throw std::logic_error("More classes of locale facts than LocaleShare keeps.");
    return slot;
}

const LocaleShare::FactsHolder *LocaleShare::publishFacts(std::size_t slot, std::unique_ptr<FactsHolder> made) const
{
    const FactsHolder *expected = nullptr;
    if (m_facts[slot].compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release();
    return expected; // made by another thread first; ours goes
}

LocaleShare::~LocaleShare()
{
    for (auto &facts : m_facts)
        delete facts.load(std::memory_order_relaxed);
    for (auto &bucket : m_buckets) {
        const LocaleValue *value = bucket.load(std::memory_order_relaxed);
        while (value) {
            const LocaleValue *next = value->next;
            delete value;
            value = next;
        }
    }
}

const LocaleValue *LocaleShare::lookUp(std::size_t hash, const QString &category, const QString &path) const
{
    for (const LocaleValue *value = m_buckets[hash % BucketCount].load(std::memory_order_acquire); value;
         value = value->next) {
        if (value->hash == hash && value->path == path && value->category == category)
            return value;
    }
    return nullptr;
}

const LocaleValue &LocaleShare::Find(const QString &category, const QString &path) const
{
    // A value found before from the same texts is taken when its texts are still equal: the
    // place only chooses the slot, the comparison decides.
    const auto place = reinterpret_cast<std::uintptr_t>(path.constData()) * 31u
                       + reinterpret_cast<std::uintptr_t>(category.constData());
    std::atomic<const LocaleValue *> &recent = m_recent[(place >> 4) % RecentCount];
    if (const LocaleValue *seen = recent.load(std::memory_order_acquire);
        seen && sameText(seen->path, path) && sameText(seen->category, category))
        return *seen;
    const std::size_t hash = hashOf(category, path);
    if (const LocaleValue *found = lookUp(hash, category, path)) {
        recent.store(found, std::memory_order_release);
        return *found;
    }
    // Made outside the lock (decoding a document or packing a long list takes a while); a
    // value two threads made at once is kept once.
    std::unique_ptr<LocaleValue> made = makeValue(m_locale, category, path, hash);
    const std::lock_guard guard(m_insert);
    if (const LocaleValue *found = lookUp(hash, category, path))
        return *found;
    if (!made->value) {
        // The paths the documents hold are bounded by them, absent ones are not (tokens of
        // outside texts name any key): past a limit, absent values are not kept.
        if (m_absentKept >= MaxAbsentKept) {
            static const LocaleValue absent;
            return absent;
        }
        ++m_absentKept;
    }
    std::atomic<const LocaleValue *> &bucket = m_buckets[hash % BucketCount];
    made->next = bucket.load(std::memory_order_relaxed);
    const LocaleValue *value = made.release();
    bucket.store(value, std::memory_order_release);
    recent.store(value, std::memory_order_release);
    return *value;
}

const LocaleValue &LocaleShare::resolve(const FormatPiece &piece, const LocaleValue &list,
                                        const QString &ownCategory) const
{
    // A one-part key is kept only for the list's own category, by far the usual expander.
    const bool keep = !piece.own || ownCategory == list.category;
    if (keep) {
        if (const LocaleValue *found = piece.found.load(std::memory_order_acquire))
            return *found;
    }
    const LocaleValue &found = Find(piece.own ? ownCategory : piece.category, piece.key);
    if (keep)
        piece.found.store(&found, std::memory_order_release);
    return found;
}

void LocaleShare::ExpandElement(QString &out, const LocaleValue &list, int index, const QString &ownCategory,
                                Randomizer &random, int depth) const
{
    if (!list.formats.empty()) {
        if (const Format *format = list.formats[std::size_t(index)].get())
            expandPieces(out, *format, list, ownCategory, random, depth);
        else
            out += list.packed->At(index);
        return;
    }
    if (list.packed) {
        out += list.packed->At(index);
        return;
    }
    // An element that is not a text: taken apart on every use (no locale list has one).
    const QString text = list.TextAt(index);
    const std::unique_ptr<const Format> format = ParseFormat(text);
    if (format)
        expandPieces(out, *format, list, ownCategory, random, depth);
    else
        out += text;
}

void LocaleShare::expandPieces(QString &out, const Format &format, const LocaleValue &list,
                               const QString &ownCategory, Randomizer &random, int depth) const
{
    ExpandPieces(
        out, format.pieces.get(), format.count, depth, random,
        [&](const FormatPiece &piece) -> const LocaleValue & { return resolve(piece, list, ownCategory); },
        [&](const LocaleValue &found, int index, int next) {
            ExpandElement(out, found, index, ownCategory, random, next);
        });
}

} // namespace vintrell::fakedata::detail
