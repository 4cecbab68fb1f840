#include "fakedata/detail/listcache.h"

#include "fakedata/database.h"
#include "fakedata/dataset.h"
#include "fakedata/randomizer.h"

#include <mutex>
#include <cstring>

namespace vintrell::fakedata::detail {

namespace {

struct Texts
{
    std::shared_ptr<const QStringList> list;
    std::shared_ptr<const PackedTexts> packed;
};

// The texts of every list any data set picked from, made once per list for the process.
Texts textsOf(const BArrayPtr &list)
{
    // Keyed by the list's address; the entry keeps the list alive, so the address cannot be
    // reused by another list while the entry exists. Entries live as long as the process, as
    // the documents do.
    struct Entry
    {
        BArrayPtr list;
        Texts texts;
    };
    static std::mutex mutex;
    static QHash<const BArray *, Entry> made;
    {
        std::lock_guard lock(mutex);
        const auto it = made.constFind(list.get());
        if (it != made.cend())
            return it->texts;
    }
    Texts texts;
    bool allTexts = true;
    for (const BValuePtr &element : *list)
        allTexts = allTexts && element->ValueType() == BValueType::String;
    if (allTexts) {
        auto strings = std::make_shared<QStringList>();
        strings->reserve(list->Count());
        for (const BValuePtr &element : *list)
            strings->append(element->StringValue());
        texts.packed = std::make_shared<const PackedTexts>(*strings);
        texts.list = std::move(strings);
    }
    std::lock_guard lock(mutex);
    // A list made by two threads at once is kept once; both receive the kept texts.
    const auto it = made.constFind(list.get());
    if (it != made.cend())
        return it->texts;
    made.insert(list.get(), Entry{list, texts});
    return texts;
}

} // namespace

std::shared_ptr<const QStringList> ListTexts::Of(const BArrayPtr &list)
{
    return textsOf(list).list;
}

std::shared_ptr<const PackedTexts> ListTexts::PackedOf(const BArrayPtr &list)
{
    return textsOf(list).packed;
}

PackedTexts::PackedTexts(const QStringList &texts)
{
    qsizetype total = 0;
    for (const QString &text : texts)
        total += text.size();
    m_chars.reserve(total);
    m_starts.reserve(std::size_t(texts.size()) + 1);
    for (const QString &text : texts) {
        m_starts.push_back(m_chars.size());
        m_chars += text;
    }
    m_starts.push_back(m_chars.size());
}

BValuePtr LookupCache::Get(const QString &category, const QString &path, const QString &locale)
{
    const quint64 generation = Database::Generation();
    if (generation != m_generation) {
        Clear();
        m_generation = generation;
    }
    const auto inCategory = m_values.find(category);
    if (inCategory != m_values.end()) {
        const auto it = inCategory->find(path);
        if (it != inCategory->end()) {
            m_last = &*it;
            return it->value;
        }
    }
    BValuePtr value = Database::Get(category, path, locale, QStringLiteral("en"));
    m_last = &*m_values[category].insert(path, Entry{value, false, nullptr});
    return value;
}

const QStringList *LookupCache::LastTexts(const BArray *list)
{
    if (!m_last || !list || m_last->value.get() != list)
        return nullptr;
    if (!m_last->textsKnown) {
        m_last->texts = ListTexts::Of(std::static_pointer_cast<BArray>(m_last->value));
        m_last->textsKnown = true;
    }
    return m_last->texts.get();
}

void LookupCache::Clear()
{
    m_values.clear();
    m_last = nullptr;
}

const ListCache::Entry *ListCache::find(DataSet &owner, const QString &path)
{
    const QString &locale = owner.LocaleName();
    const quint64 generation = Database::Generation();
    // The locale is compared by its buffer first: this cache keeps a copy of the data set's.
    if (generation != m_generation || (locale.constData() != m_locale.constData() && locale != m_locale)) {
        m_lists.clear();
        m_recent = {};
        m_recentCount = 0;
        m_locale = locale;
        m_generation = generation;
    }
    for (int i = 0; i < m_recentCount; ++i) {
        const Recent &recent = m_recent[std::size_t(i)];
        // Paths are short: a size test, then the buffer (the same literal), then the texts.
        if (recent.path.size() == path.size()
            && (recent.path.constData() == path.constData()
                || std::memcmp(recent.path.constData(), path.constData(), std::size_t(path.size()) * sizeof(QChar)) == 0))
            return &recent.entry;
    }
    auto it = m_lists.constFind(path);
    if (it == m_lists.constEnd()) {
        BArrayPtr list = owner.GetArray(path);
        if (!list)
            return nullptr;
        Entry entry{list, ListTexts::Of(list), ListTexts::PackedOf(list)};
        it = m_lists.insert(path, std::move(entry));
    }
    Recent &slot = m_recent[std::size_t(m_recentNext)];
    slot = Recent{path, *it};
    m_recentNext = (m_recentNext + 1) % RecentSize;
    if (m_recentCount < RecentSize)
        ++m_recentCount;
    return &slot.entry;
}

QString ListCache::Pick(DataSet &owner, const QString &path, std::optional<int> min, std::optional<int> max)
{
    const Entry *entry = find(owner, path);
    if (!entry)
        return owner.GetRandomArrayItem(path, min, max); // fails with the data set's message
    const BArray &list = *entry->list;
    if (list.Count() == 0)
        return QStringLiteral("");
    if (!min && !max) {
        // The draw of Randomizer::ArrayElement(list), reading the element's text directly.
        const int index = owner.Random()->Number(0, static_cast<int>(list.Count()) - 1);
        return entry->texts ? entry->texts->at(index) : (*(list.begin() + index))->StringValue();
    }
    return owner.Random()->ArrayElement(list, min, max)->StringValue();
}

void ListCache::PickInto(DataSet &owner, const QString &path, QString &out)
{
    const Entry *entry = find(owner, path);
    if (!entry) {
        out += owner.GetRandomArrayItem(path); // fails with the data set's message
        return;
    }
    const BArray &list = *entry->list;
    if (list.Count() == 0)
        return;
    const int index = owner.Random()->Number(0, static_cast<int>(list.Count()) - 1);
    if (entry->packed)
        out += entry->packed->At(index);
    else
        out += (*(list.begin() + index))->StringValue();
}

} // namespace vintrell::fakedata::detail
