#include "fakedata/dataset.h"

#include "fakedata/database.h"
#include "fakedata/detail/tokenexpansion.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

namespace vintrell::fakedata {

namespace {

const QString fallbackLocale = QStringLiteral("en");

QString requireLocale(const QString &locale)
{
    if (!Database::LocaleResourceExists(locale)) {
        throw SemblaException(QStringLiteral("The locale '%1' does not exist. To see all available locales visit %2.")
                                  .arg(locale, QString::fromUtf8(DataSet::LocalesPage.data(),
                                                                 static_cast<qsizetype>(DataSet::LocalesPage.size()))));
    }
    return locale;
}

} // namespace

DataSet::DataSet(const QString &locale) : DataSet(locale, ResolveCategory<DataSet>()) {}

DataSet::DataSet(const QString &locale, const QString &category)
    : m_category(category), m_locale(requireLocale(locale))
{
}

DataSet::~DataSet() = default;

const std::shared_ptr<Randomizer> &DataSet::Random()
{
    if (!m_randomizer) {
        m_randomizer = std::make_shared<Randomizer>();
        m_notifier.Notify(m_randomizer);
    }
    return m_randomizer;
}

void DataSet::SetRandom(std::shared_ptr<Randomizer> value)
{
    m_randomizer = std::move(value);
    m_notifier.Notify(m_randomizer);
}

BValuePtr DataSet::Get(const QString &path) const
{
    return Database::Get(m_category, path, m_locale, fallbackLocale);
}

BValuePtr DataSet::Get(const QString &category, const QString &path) const
{
    return Database::Get(category, path, m_locale, fallbackLocale);
}

bool DataSet::HasKey(const QString &path, bool includeFallback) const
{
    return Database::HasKey(m_category, path, m_locale, includeFallback ? fallbackLocale : QString());
}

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
    if (list->Count() == 0)
        return QStringLiteral("");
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
    if (element->ValueType() != BValueType::Object)
        return nullptr;
    return std::static_pointer_cast<BObject>(element);
}

QString DataSet::GetFormattedValue(const QString &path)
{
    return Random()->Replace(ParseTokens(GetRandomArrayItem(m_category, path, std::nullopt, std::nullopt)));
}

QString DataSet::ParseTokens(const QString &value)
{
    // Tokens read the database directly, not through the overridable Get.
    const QString locale = m_locale;
    const auto lookup = [&locale](const QString &category, const QString &key) {
        return Database::Get(category, key, locale, fallbackLocale);
    };
    return detail::ExpandTokens(value, m_category, lookup, *Random());
}

} // namespace vintrell::fakedata
