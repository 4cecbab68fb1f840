#pragma once

#include "fakedata/bson/barray.h"
#include "fakedata/bson/bobject.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/detail/localeshare.h"
#include "fakedata/detail/tokenexpansion.h"
#include "fakedata/ihasrandomizer.h"
#include "fakedata/seednotifier.h"

#include "core/textutil.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string_view>

namespace vintrell::fakedata {

class Randomizer;

/// A data set class names its category with `static constexpr std::string_view DataCategory`
/// ("phone_number"), or else its class name with `static constexpr std::string_view ClassName`
/// ("Address"), whose lower case is the category.
template <typename T>
concept HasDataCategory = requires { T::DataCategory; };
template <typename T>
concept HasClassName = requires { T::ClassName; };

/// The base of every data set: bound to one locale and one category of the locale documents,
/// with a random source that can be replaced from outside and reads of values, random list
/// elements and formats. Not safe for concurrent use.
class DataSet : public IHasRandomizer, public ILocaleAware
{
public:
    static constexpr std::string_view ClassName = "DataSet";
    /// Where the list of locales is published; named in the message for an unknown locale.
    static constexpr std::string_view LocalesPage = "https://vintrell.example/fake-data/locales";

    /// A data set of the category "dataset". Fails with SemblaException when locale has no
    /// document.
    explicit DataSet(const QString &locale = QStringLiteral("en"));
    ~DataSet() override;

    /// The category of the data set class T.
    template <typename T>
    static QString ResolveCategory()
    {
        // Made once per class: every data set of the class shares the text.
        static const QString category = [] {
            if constexpr (HasDataCategory<T>)
                return QString::fromUtf8(T::DataCategory.data(), static_cast<qsizetype>(T::DataCategory.size()));
            else
                return core::ToLowerInvariant(
                    QString::fromUtf8(T::ClassName.data(), static_cast<qsizetype>(T::ClassName.size())));
        }();
        return category;
    }

    /// The first component of every path this data set reads.
    const QString &Category() const { return m_category; }
    QString Locale() const override { return m_locale; }
    /// The locale without a copy, for the lookups every draw makes.
    const QString &LocaleName() const noexcept { return m_locale; }
    void SetLocale(const QString &locale) override;

    /// The random source; made on first use over the shared unseeded generator and handed to
    /// the registered data sets.
    const std::shared_ptr<Randomizer> &Random();
    /// Replaces the random source and hands it to the registered data sets.
    void SetRandom(std::shared_ptr<Randomizer> value) override;
    SeedNotifier &GetNotifier() override { return m_notifier; }

    // Reads of the locale documents, "en" being the fallback everywhere. Data sets build their
    // public methods on these; the fill engine reads formatted address values with them.

    /// The value at category.path, or null.
    virtual BValuePtr Get(const QString &path) const;
    virtual BValuePtr Get(const QString &category, const QString &path) const;
    /// Whether the path exists in the locale (or in "en" when includeFallback).
    bool HasKey(const QString &path, bool includeFallback = true) const;
    /// The list at the path, or null; a value of another kind fails.
    BArrayPtr GetArray(const QString &path) const;
    BArrayPtr GetArray(const QString &category, const QString &path) const;
    /// The object at the path, or null; a value of another kind fails.
    BObjectPtr GetObject(const QString &path) const;
    /// The data every data set of this locale shares (what the documents hold at each path, the
    /// lists' texts and formats), renewed when `Database::ResetLocale` replaced a document.
    const std::shared_ptr<const detail::LocaleShare> &SharedData() const;
    /// The share's entry that the last call of this class's own `Get` gave, or null; another
    /// `Get` of a derived data set may have given something else since.
    const detail::LocaleValue *LastLookup() const { return m_last; }

    /// A random element of the list as text (min and max bound the index as
    /// `Randomizer::ArrayElement` does); the empty text without a draw for an empty list. A
    /// missing list fails.
    QString GetRandomArrayItem(const QString &path, std::optional<int> min = std::nullopt,
                               std::optional<int> max = std::nullopt);
    QString GetRandomArrayItem(const QString &category, const QString &path, std::optional<int> min,
                               std::optional<int> max);
    /// A random element of the list when it is an object; null for an empty list or another kind.
    BObjectPtr GetRandomBObject(const QString &path);
    /// A random format of the list with its tokens expanded and then "#", "?" and "*" replaced.
    QString GetFormattedValue(const QString &path);
    /// value with every "#{...}" token expanded from the locale lists.
    QString ParseTokens(const QString &value);

protected:
    /// For a derived data set: its locale and its category (`ResolveCategory<Derived>()`).
    DataSet(const QString &locale, const QString &category);

    SeedNotifier m_notifier;

private:
    QString m_category;
    QString m_locale;
    std::shared_ptr<Randomizer> m_randomizer;
    // The locale's shared data, and the entry of the last look-up; a const read renews them,
    // which is sound because a data set is used by one thread at a time.
    mutable std::shared_ptr<const detail::LocaleShare> m_share;
    mutable const detail::LocaleValue *m_last = nullptr;
    // The outside texts that `ParseTokens` took apart.
    detail::TokenExpander m_tokens;
};

} // namespace vintrell::fakedata
