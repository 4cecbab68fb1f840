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

const LocaleValue *ListCache::find(DataSet &owner, const QString &path)
{
    const std::shared_ptr<const LocaleShare> &share = owner.SharedData();
    if (share != m_share) {
        m_own.clear();
        m_recent = {};
        m_recentCount = 0;
        m_share = share;
    }
    for (int i = 0; i < m_recentCount; ++i) {
        const Recent &recent = m_recent[std::size_t(i)];
        // Paths are short: a size test, then the buffer (the same literal), then the texts.
        if (recent.path.size() == path.size()
            && (recent.path.constData() == path.constData()
                || std::memcmp(recent.path.constData(), path.constData(), std::size_t(path.size()) * sizeof(QChar)) == 0))
            return recent.value;
    }
    const LocaleValue *value = nullptr;
    if (const auto own = m_own.constFind(path); own != m_own.cend()) {
        value = own->get();
    } else {
        const BArrayPtr list = owner.GetArray(path);
        if (!list)
            return nullptr;
        const LocaleValue *last = owner.LastLookup();
        if (last && last->value.get() == list.get()) {
            value = last;
        } else {
            std::shared_ptr<const LocaleValue> made = LocaleValue::Of(owner.Category(), path, list);
            value = made.get();
            m_own.insert(path, std::move(made));
        }
    }
    m_recent[std::size_t(m_recentNext)] = Recent{path, value};
    m_recentNext = (m_recentNext + 1) % RecentSize;
    if (m_recentCount < RecentSize)
        ++m_recentCount;
    return value;
}

QString ListCache::Pick(DataSet &owner, const QString &path, std::optional<int> min, std::optional<int> max)
{
    const LocaleValue *entry = find(owner, path);
    if (!entry)
        return owner.GetRandomArrayItem(path, min, max); // fails with the data set's message
    const BArray &list = *entry->List();
    if (list.Count() == 0)
        return QStringLiteral("");
    if (!min && !max) {
        // The draw of Randomizer::ArrayElement(list), reading the element's text directly.
        const int index = owner.Random()->Number(0, static_cast<int>(list.Count()) - 1);
        return entry->TextAt(index);
    }
    return owner.Random()->ArrayElement(list, min, max)->StringValue();
}

bool ListCache::PickInto(DataSet &owner, const QString &path, QString &out)
{
    const LocaleValue *entry = find(owner, path);
    if (!entry) {
        out += owner.GetRandomArrayItem(path); // fails with the data set's message
        return false;
    }
    const BArray &list = *entry->List();
    if (list.Count() == 0)
        return true;
    const int index = owner.Random()->Number(0, static_cast<int>(list.Count()) - 1);
    if (entry->packed)
        out += entry->packed->At(index);
    else
        out += (*(list.begin() + index))->StringValue();
    return entry->PlainAt(index);
}

void ListCache::PickManyInto(DataSet &owner, const QString &path, int count, QChar separator, QString &out)
{
    const LocaleValue *entry = count > 0 ? find(owner, path) : nullptr;
    if (!entry || !entry->packed) {
        // A missing list fails at the first pick, and a list of other elements reads each one.
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out += separator;
            PickInto(owner, path, out);
        }
        return;
    }
    const PackedTexts &texts = *entry->packed;
    const int last = static_cast<int>(entry->List()->Count()) - 1;
    Randomizer &random = *owner.Random();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += separator;
        if (last >= 0)
            out += texts.At(random.Number(0, last));
    }
}

QString ListCache::PickExpanded(DataSet &owner, const QString &path)
{
    QString out;
    out.reserve(48);
    PickExpandedInto(owner, path, out);
    return out;
}

void ListCache::PickExpandedInto(DataSet &owner, const QString &path, QString &out)
{
    const LocaleValue *entry = find(owner, path);
    if (!entry || entry->List()->Count() == 0) {
        out += owner.ParseTokens(Pick(owner, path)); // the failure, or the empty text
        return;
    }
    Randomizer &random = *owner.Random();
    const int index = random.Number(0, static_cast<int>(entry->List()->Count()) - 1);
    m_share->ExpandElement(out, *entry, index, owner.Category(), random);
}

} // namespace vintrell::fakedata::detail
