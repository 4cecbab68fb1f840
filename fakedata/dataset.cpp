/*
 * Binds one locale and one category to the shared locale documents and draws random elements and
 * formatted texts from them. Reads go through SharedData(), which fetches the share again once the
 * database's generation has moved on, and Get notes the entry it found in m_last.
 * GetRandomArrayItem and GetFormattedValue fetch their list through the overridable Get, then
 * compare it with m_last to learn whether that entry's prepared texts belong to the list. m_last
 * points into m_share, so the two must be renewed together.
 */
#include "fakedata/dataset.h"

#include "fakedata/database.h"
#include "fakedata/detail/tokenexpansion.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

namespace vintrell::fakedata {

namespace {

// Called from the member initialisers, so for a locale without a document the throw ends
// construction and no data set comes into being.
std::shared_ptr<const detail::LocaleShare> requireLocale(const QString &locale)
{
    std::shared_ptr<const detail::LocaleShare> share = detail::LocaleShare::For(locale);
    if (!share->HasDocument()) {
        // The two-argument arg() fills both markers in one pass, so a locale text that itself
        // contains "%2" is not expanded again.
        throw SemblaException(QStringLiteral("The locale '%1' does not exist. To see all available locales visit %2.")
                                  .arg(locale, QString::fromUtf8(DataSet::LocalesPage.data(),
                                                                 static_cast<qsizetype>(DataSet::LocalesPage.size()))));
    }
    return share;
}

} // namespace

DataSet::DataSet(const QString &locale) : DataSet(locale, ResolveCategory<DataSet>()) {}

DataSet::DataSet(const QString &locale, const QString &category)
    : m_category(category), m_locale(locale), m_share(requireLocale(locale))
{
}

DataSet::~DataSet() = default;

void DataSet::SetLocale(const QString &locale)
{
    m_locale = locale;
    m_share = detail::LocaleShare::For(locale);
    // The entry belongs to the share just let go, so keeping the pointer could leave it dangling.
    m_last = nullptr;
    m_tokens.Clear();
}

const std::shared_ptr<Randomizer> &DataSet::Random()
{
    if (!m_randomizer) {
        m_randomizer = std::make_shared<Randomizer>();
        m_notifier.Notify(m_randomizer);
    }
    return m_randomizer;
}

// A null value is stored as it is; the next Random() call then makes a new source and hands that
// one on.
void DataSet::SetRandom(std::shared_ptr<Randomizer> value)
{
    m_randomizer = std::move(value);
    m_notifier.Notify(m_randomizer);
}

const std::shared_ptr<const detail::LocaleShare> &DataSet::SharedData() const
{
    // The number counts resets of any locale, so a difference may come from another one; the share
    // is fetched again either way.
    if (m_share->Generation() != Database::Generation()) {
        m_share = detail::LocaleShare::For(m_locale);
        m_last = nullptr;
    }
    return m_share;
}

BValuePtr DataSet::Get(const QString &path) const
{
    const detail::LocaleValue &found = SharedData()->Find(m_category, path);
    m_last = &found;
    return found.value;
}

BValuePtr DataSet::Get(const QString &category, const QString &path) const
{
    const detail::LocaleValue &found = SharedData()->Find(category, path);
    m_last = &found;
    return found.value;
}

// A value held only by "en" gives true by default and false when includeFallback is false. The
// look-up is not recorded in m_last.
bool DataSet::HasKey(const QString &path, bool includeFallback) const
{
    const detail::LocaleValue &found = SharedData()->Find(m_category, path);
    return includeFallback ? found.value != nullptr : found.inLocale;
}

// Lists, this class's own category included, are read through the two-argument Get, while
// GetObject uses the one-argument form. A derived class that overrides just one of them changes
// only the reads built on it.
BArrayPtr DataSet::GetArray(const QString &path) const
{
    return GetArray(m_category, path);
}

BArrayPtr DataSet::GetArray(const QString &category, const QString &path) const
{
    const BValuePtr value = Get(category, path);
    if (!value)
        return nullptr;
    if (value->ValueType() != BValueType::Array) {
        throw SemblaException(QStringLiteral("The locale value %1.%2 of the locale '%3' is not a list.")
                                  .arg(category, path, m_locale));
    }
    return std::static_pointer_cast<BArray>(value);
}

BObjectPtr DataSet::GetObject(const QString &path) const
{
    const BValuePtr value = Get(path);
    if (!value)
        return nullptr;
    if (value->ValueType() != BValueType::Object) {
        throw SemblaException(QStringLiteral("The locale value %1.%2 of the locale '%3' is not an object.")
                                  .arg(m_category, path, m_locale));
    }
    return std::static_pointer_cast<BObject>(value);
}

QString DataSet::GetRandomArrayItem(const QString &path, std::optional<int> min, std::optional<int> max)
{
    return GetRandomArrayItem(m_category, path, min, max);
}

QString DataSet::GetRandomArrayItem(const QString &category, const QString &path, std::optional<int> min,
                                    std::optional<int> max)
{
    const BArrayPtr list = GetArray(category, path);
    if (!list) {
        throw SemblaException(QStringLiteral("The locale data has no list %1.%2 in the locale '%3' or in 'en'.")
                                  .arg(category, path, m_locale));
    }
    // Returning here leaves the random sequence where it was and keeps the draw below from being
    // asked for the range 0 to -1.
    if (list->Count() == 0)
        return QStringLiteral("");
    if (!min && !max) {
        // The draw of Randomizer::ArrayElement(list), reading the element's text directly when
        // the list came from this data set's look-ups; the index is always in range.
        const int index = Random()->Number(0, static_cast<int>(list->Count()) - 1);
        // An overriding Get may return a list from elsewhere and leave m_last on an older entry,
        // so only the same list object proves that TextAt reads the right texts.
        if (m_last && m_last->value.get() == list.get())
            return m_last->TextAt(index);
        return (*(list->begin() + index))->StringValue();
    }
    return Random()->ArrayElement(*list, min, max)->StringValue();
}

BObjectPtr DataSet::GetRandomBObject(const QString &path)
{
    const BArrayPtr list = GetArray(path);
    if (!list) {
        throw SemblaException(QStringLiteral("The locale data has no list %1.%2 in the locale '%3' or in 'en'.")
                                  .arg(m_category, path, m_locale));
    }
    if (list->Count() == 0)
        return nullptr;
    const BValuePtr element = Random()->ArrayElement(*list);
    // The draw has already been spent here, unlike for an empty list, which returns null before
    // drawing.
    if (element->ValueType() != BValueType::Object)
        return nullptr;
    return std::static_pointer_cast<BObject>(element);
}

QString DataSet::GetFormattedValue(const QString &path)
{
    const BArrayPtr list = GetArray(m_category, path);
    // A non-null m_last belongs to the current m_share, which is why the share can be used below
    // without another SharedData() call. A missing, empty or foreign list takes the plain road,
    // where a missing one throws and an empty one gives the empty text.
    if (list && list->Count() > 0 && m_last && m_last->value.get() == list.get()) {
        // The draws of the plain road below, expanding the element from its format taken apart
        // once for the locale.
        Randomizer &random = *Random();
        const int index = random.Number(0, static_cast<int>(list->Count()) - 1);
        QString expanded;
        expanded.reserve(48);
        m_share->ExpandElement(expanded, *m_last, index, m_category, random);
        return random.Replace(expanded);
    }
    // The element is drawn first, then its tokens are expanded, then the symbols are replaced, so
    // symbols brought in by a token are replaced too.
    return Random()->Replace(ParseTokens(GetRandomArrayItem(m_category, path, std::nullopt, std::nullopt)));
}

QString DataSet::ParseTokens(const QString &value)
{
    // Tokens read the database directly (through this data set's cache of it), not through the
    // overridable Get.
    const auto lookup = [this](const QString &category, const QString &key) {
        return SharedData()->Find(category, key).value;
    };
    return m_tokens.Expand(value, m_category, lookup, *Random());
}

} // namespace vintrell::fakedata
