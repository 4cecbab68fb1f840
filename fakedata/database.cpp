#include "fakedata/database.h"

#include "fakedata/resourcehelper.h"

#include <QtCore/QHash>

#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string_view>

namespace vintrell::fakedata {

const QString Database::ResourceNameFormat = QStringLiteral("Sembla.data.{0}.locale.bson");

namespace {

// The locale codes, in the order of the resource list. A code from outside is only ever
// compared with these; the resource name is built from the table's own entry.
constexpr std::array<std::u16string_view, 50> LocaleCodes = {
    u"af_ZA", u"ar",    u"az",    u"cz",    u"de",          u"de_AT", u"de_CH", u"el",
    u"en",    u"en_AU", u"en_AU_ocker",     u"en_BORK",     u"en_CA", u"en_GB", u"en_IE",
    u"en_IND", u"en_NG", u"en_US", u"en_ZA", u"es",         u"es_MX", u"fa",    u"fi",
    u"fr",    u"fr_CA", u"fr_CH", u"ge",    u"hr",          u"id_ID", u"it",    u"ja",
    u"ko",    u"lv",    u"nb_NO", u"ne",    u"nl",          u"nl_BE", u"pl",    u"pt_BR",
    u"pt_PT", u"ro",    u"ru",    u"sk",    u"sv",          u"tr",    u"uk",    u"vi",
    u"zh_CN", u"zh_TW", u"zu_ZA",
};

QString codeAt(size_t index)
{
    return QStringView(LocaleCodes[index]).toString();
}

/// The table's own copy of the code, or a null text when the code is not in the table.
QString tableCode(const QString &locale)
{
    for (size_t i = 0; i < LocaleCodes.size(); ++i)
        if (QStringView(LocaleCodes[i]) == locale)
            return codeAt(i);
    return QString();
}

QString resourceNameOf(const QString &tableEntry)
{
    return QString(Database::ResourceNameFormat).replace(QStringLiteral("{0}"), tableEntry);
}

// The process-wide cache of decoded roots. Created with "en" in it on first use; entries are
// never evicted. The lock guards the map only: documents are never changed once stored, so
// reading them needs no lock.
struct LocaleCache
{
    LocaleCache() { map.insert(QStringLiteral("en"), Database::DeserializeLocale(QStringLiteral("en"))); }

    std::shared_mutex mutex;
    QHash<QString, BObjectPtr> map;
};

// Counts the replacements of cached documents; read without a lock by the data sets' caches.
std::atomic<quint64> generation{0};

/// The member of that name when value is an object, else null.
BValuePtr memberOf(const BValuePtr &value, const QString &name)
{
    const BObject *object = value->AsObject();
    return object ? (*object)[name] : nullptr;
}

LocaleCache &cache()
{
    // A failing first construction (a rejected "en") is retried by the next caller.
    static LocaleCache instance;
    return instance;
}

} // namespace

QStringList Database::GetAllLocales()
{
    QStringList codes;
    for (size_t i = 0; i < LocaleCodes.size(); ++i) {
        const QString code = codeAt(i);
        if (ResourceHelper::ResourceExists(resourceNameOf(code)))
            codes.append(code);
    }
    return codes;
}

bool Database::LocaleResourceExists(const QString &locale)
{
    const QString code = tableCode(locale);
    return !code.isNull() && ResourceHelper::ResourceExists(resourceNameOf(code));
}

QString Database::GetLocaleResourceName(const QString &locale)
{
    return resourceNameOf(locale);
}

BObjectPtr Database::DeserializeLocale(const QString &locale)
{
    const QString code = tableCode(locale);
    if (code.isNull())
        throw core::Error(QStringLiteral("The locale '%1' has no document.").arg(locale));
    return ResourceHelper::ReadBObjectResource(resourceNameOf(code));
}

BObjectPtr Database::GetLocale(const QString &locale)
{
    LocaleCache &c = cache();
    {
        std::shared_lock lock(c.mutex);
        const auto it = c.map.constFind(locale);
        if (it != c.map.cend())
            return *it;
    }
    // Decoded outside the lock: two first callers may both decode, but only the first result
    // is stored and both receive it.
    BObjectPtr decoded = DeserializeLocale(locale);
    std::unique_lock lock(c.mutex);
    const auto it = c.map.constFind(locale);
    if (it != c.map.cend())
        return *it;
    c.map.insert(locale, decoded);
    return decoded;
}

void Database::ResetLocale(const QString &locale)
{
    LocaleCache &c = cache();
    BObjectPtr decoded = DeserializeLocale(locale);
    std::unique_lock lock(c.mutex);
    c.map.insert(locale, std::move(decoded));
    generation.fetch_add(1, std::memory_order_release);
}

quint64 Database::Generation()
{
    return generation.load(std::memory_order_acquire);
}

BValuePtr Database::Select(const QString &category, const QString &path,
                           const BValuePtr &localeRoot)
{
    if (!localeRoot || !localeRoot->AsObject())
        return nullptr;
    BValuePtr current = (*localeRoot->AsObject())[category];
    if (!current)
        return nullptr;
    // Segments are used as they stand, empty ones included; a list is never walked into. Most
    // paths have one segment, which is looked up without copying it.
    qsizetype start = 0;
    for (qsizetype dot = path.indexOf(u'.'); dot >= 0; dot = path.indexOf(u'.', start)) {
        current = memberOf(current, path.mid(start, dot - start));
        if (!current)
            return nullptr;
        start = dot + 1;
    }
    return memberOf(current, start == 0 ? path : path.mid(start));
}

BValuePtr Database::Get(const QString &category, const QString &path, const QString &locale,
                        const QString &localeFallback)
{
    if (BValuePtr value = Select(category, path, GetLocale(locale)))
        return value;
    if (localeFallback.isNull())
        throw core::ArgumentError(QStringLiteral("localeFallback"),
                                  QStringLiteral("The value is missing in the locale and no "
                                                 "fallback locale was given."));
    return Select(category, path, GetLocale(localeFallback));
}

bool Database::HasKey(const QString &category, const QString &path, const QString &locale,
                      const QString &fallbackLocale)
{
    if (Select(category, path, GetLocale(locale)))
        return true;
    return !fallbackLocale.isNull() && Select(category, path, GetLocale(fallbackLocale));
}

} // namespace vintrell::fakedata
