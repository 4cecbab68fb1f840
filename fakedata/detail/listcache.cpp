#include "fakedata/detail/listcache.h"

#include "fakedata/database.h"
#include "fakedata/dataset.h"
#include "fakedata/randomizer.h"

#include <mutex>

namespace vintrell::fakedata::detail {

std::shared_ptr<const QStringList> ListTexts::Of(const BArrayPtr &list)
{
    // Keyed by the list's address; the entry keeps the list alive, so the address cannot be
    // reused by another list while the entry exists. Entries live as long as the process, as
    // the documents do.
    struct Entry
    {
        BArrayPtr list;
        std::shared_ptr<const QStringList> texts;
    };
    static std::mutex mutex;
    static QHash<const BArray *, Entry> made;
    {
        std::lock_guard lock(mutex);
        const auto it = made.constFind(list.get());
        if (it != made.cend())
            return it->texts;
    }
    std::shared_ptr<QStringList> texts;
    bool allTexts = true;
    for (const BValuePtr &element : *list)
        allTexts = allTexts && element->ValueType() == BValueType::String;
    if (allTexts) {
        texts = std::make_shared<QStringList>();
        texts->reserve(list->Count());
        for (const BValuePtr &element : *list)
            texts->append(element->StringValue());
    }
    std::lock_guard lock(mutex);
    // A list made by two threads at once is kept once; both receive the kept texts.
    const auto it = made.constFind(list.get());
    if (it != made.cend())
        return it->texts;
    made.insert(list.get(), Entry{list, texts});
    return texts;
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

QString ListCache::Pick(DataSet &owner, const QString &path, std::optional<int> min, std::optional<int> max)
{
    const QString &locale = owner.LocaleName();
    const quint64 generation = Database::Generation();
    if (generation != m_generation || locale != m_locale) {
        m_lists.clear();
        m_locale = locale;
        m_generation = generation;
    }
    auto it = m_lists.constFind(path);
    if (it == m_lists.constEnd()) {
        BArrayPtr list = owner.GetArray(path);
        if (!list)
            return owner.GetRandomArrayItem(path, min, max); // fails with the data set's message
        std::shared_ptr<const QStringList> texts = ListTexts::Of(list);
        it = m_lists.insert(path, Entry{std::move(list), std::move(texts)});
    }
    const BArray &list = *it->list;
    if (list.Count() == 0)
        return QStringLiteral("");
    if (!min && !max) {
        // The draw of Randomizer::ArrayElement(list), reading the element's text directly.
        const int index = owner.Random()->Number(0, static_cast<int>(list.Count()) - 1);
        return it->texts ? it->texts->at(index) : (*(list.begin() + index))->StringValue();
    }
    return owner.Random()->ArrayElement(list, min, max)->StringValue();
}

} // namespace vintrell::fakedata::detail
