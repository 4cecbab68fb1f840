#pragma once

#include "core/datetime.h"
#include "core/textutil.h"
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/commerce.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/databasedataset.h"
#include "fakedata/datasets/date.h"
#include "fakedata/datasets/finance.h"
#include "fakedata/datasets/hacker.h"
#include "fakedata/datasets/images.h"
#include "fakedata/datasets/internet.h"
#include "fakedata/datasets/lorem.h"
#include "fakedata/datasets/music.h"
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/phonenumbers.h"
#include "fakedata/datasets/rant.h"
#include "fakedata/datasets/system.h"
#include "fakedata/datasets/vehicle.h"
#include "fakedata/errors.h"
#include "fakedata/extensions/hashids.h"
#include "fakedata/ihascontext.h"
#include "fakedata/ihasrandomizer.h"
#include "fakedata/person.h"
#include "fakedata/randomizer.h"
#include "fakedata/rules/lazysequence.h"
#include "fakedata/seednotifier.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintrell::fakedata {

/// The hub of the library: one of every data set for one locale, all drawing from one
/// `Randomizer`, a `Person` made on demand, a `Hashids` encoder, templates over all data sets,
/// and the counters that number the objects a rule-based faker makes. Setting `Random` reseeds
/// every data set at once. Used by one thread at a time; nothing is drawn while it is built.
class Faker : public ILocaleAware, public IHasRandomizer, public IHasContext
{
public:
    /// Read by rule sets that have no strict-mode setting of their own.
    static inline std::atomic<bool> DefaultStrictMode{false};
    /// The process-wide object counter; the first context of the process gets 0.
    static inline std::atomic<int> GlobalUniqueIndex{-1};

    /// Fails with SemblaException when locale has no document (in the first data set).
    explicit Faker(const QString &locale = QStringLiteral("en"));
    Faker(const Faker &) = delete;
    Faker &operator=(const Faker &) = delete;

    QString Locale() const override { return m_locale; }
    void SetLocale(const QString &locale) override { m_locale = locale; }
    SeedNotifier &GetNotifier() override { return m_notifier; }
    QHash<QString, std::any> &Context() override { return m_context; }

    /// The hub's randomizer; one over the shared unseeded source is made and handed to every
    /// data set on first read.
    const std::shared_ptr<Randomizer> &Random();
    /// Stores value and hands it to every data set.
    void SetRandom(std::shared_ptr<Randomizer> value) override;

    /// The person of the current context, made on first read from the hub's randomizer,
    /// reference date and locale.
    fakedata::Person &Person();

    std::optional<core::DateTime> DateTimeReference() const { return m_localDateTimeRef; }
    /// With a value, the date data set's clock returns the hub's reference from then on; without
    /// one, it uses the process clock again.
    void SetDateTimeReference(std::optional<core::DateTime> value);

    // The data sets. Setting one puts it in the place of the old one: it follows the hub's
    // randomizer (at once when the hub has one, and on every later `SetRandom`), `Parse` calls
    // it, and a new `Date` reads the hub's reference date when one is set. Its locale is its
    // own. A null data set is an argument error.
    const std::shared_ptr<datasets::Hacker> &Hacker() const { return m_hacker; }
    void SetHacker(std::shared_ptr<datasets::Hacker> value) { replace(m_hacker, std::move(value), "Hacker"); }
    const std::shared_ptr<datasets::PhoneNumbers> &Phone() const { return m_phone; }
    void SetPhone(std::shared_ptr<datasets::PhoneNumbers> value) { replace(m_phone, std::move(value), "Phone"); }
    const std::shared_ptr<datasets::Name> &Name() const { return m_name; }
    void SetName(std::shared_ptr<datasets::Name> value) { replace(m_name, std::move(value), "Name"); }
    const std::shared_ptr<datasets::Lorem> &Lorem() const { return m_lorem; }
    void SetLorem(std::shared_ptr<datasets::Lorem> value) { replace(m_lorem, std::move(value), "Lorem"); }
    const std::shared_ptr<datasets::Images> &Image() const { return m_image; }
    void SetImage(std::shared_ptr<datasets::Images> value) { replace(m_image, std::move(value), "Image"); }
    const std::shared_ptr<datasets::Finance> &Finance() const { return m_finance; }
    void SetFinance(std::shared_ptr<datasets::Finance> value) { replace(m_finance, std::move(value), "Finance"); }
    const std::shared_ptr<datasets::Address> &Address() const { return m_address; }
    void SetAddress(std::shared_ptr<datasets::Address> value) { replace(m_address, std::move(value), "Address"); }
    const std::shared_ptr<datasets::Date> &Date() const { return m_date; }
    void SetDate(std::shared_ptr<datasets::Date> value);
    const std::shared_ptr<datasets::Company> &Company() const { return m_company; }
    void SetCompany(std::shared_ptr<datasets::Company> value) { replace(m_company, std::move(value), "Company"); }
    const std::shared_ptr<datasets::Internet> &Internet() const { return m_internet; }
    void SetInternet(std::shared_ptr<datasets::Internet> value) { replace(m_internet, std::move(value), "Internet"); }
    const std::shared_ptr<datasets::Commerce> &Commerce() const { return m_commerce; }
    void SetCommerce(std::shared_ptr<datasets::Commerce> value) { replace(m_commerce, std::move(value), "Commerce"); }
    const std::shared_ptr<datasets::System> &System() const { return m_system; }
    void SetSystem(std::shared_ptr<datasets::System> value) { replace(m_system, std::move(value), "System"); }
    const std::shared_ptr<datasets::Database> &Database() const { return m_database; }
    void SetDatabase(std::shared_ptr<datasets::Database> value) { replace(m_database, std::move(value), "Database"); }
    const std::shared_ptr<datasets::Rant> &Rant() const { return m_rant; }
    void SetRant(std::shared_ptr<datasets::Rant> value) { replace(m_rant, std::move(value), "Rant"); }
    const std::shared_ptr<datasets::Vehicle> &Vehicle() const { return m_vehicle; }
    void SetVehicle(std::shared_ptr<datasets::Vehicle> value) { replace(m_vehicle, std::move(value), "Vehicle"); }
    const std::shared_ptr<datasets::Music> &Music() const { return m_music; }
    void SetMusic(std::shared_ptr<datasets::Music> value) { replace(m_music, std::move(value), "Music"); }

    const fakedata::Hashids &Hashids() const { return m_hashids; }
    void SetHashids(const fakedata::Hashids &value) { m_hashids = value; }

    /// str with its double-brace templates expanded over the hub's data sets and randomizer.
    QString Parse(const QString &str);

    /// A random element of a non-empty container.
    template <typename C>
    typename C::value_type PickRandom(const C &items)
    {
        return Random()->ArrayElement(items);
    }
    /// One of the arguments.
    template <typename T, typename... Rest>
    T PickRandomParam(T first, Rest... rest)
    {
        const std::vector<T> items{first, static_cast<T>(rest)...};
        return Random()->ArrayElement(items);
    }
    /// amountToPick distinct items in random order; a negative amount or one past the number of
    /// items is an out-of-range error.
    template <typename C>
    std::vector<typename C::value_type> PickRandom(const C &items, int amountToPick)
    {
        if (amountToPick < 0)
            throw ArgumentOutOfRangeError(QStringLiteral("amountToPick"),
                                          QStringLiteral("amountToPick needs to be a positive integer."),
                                          QString::number(amountToPick));
        if (static_cast<std::size_t>(amountToPick) > static_cast<std::size_t>(std::size(items)))
            throw ArgumentOutOfRangeError(QStringLiteral("amountToPick"),
                                          QStringLiteral("amountToPick is greater than the number of items."),
                                          QString::number(amountToPick));
        std::vector<typename C::value_type> picked;
        if (amountToPick == 0)
            return picked;
        auto shuffled = Random()->Shuffle(items);
        for (auto it = shuffled.begin(); it != shuffled.end(); ++it) {
            picked.push_back(*it);
            if (static_cast<int>(picked.size()) == amountToPick)
                break;
        }
        return picked;
    }

    /// count results of make, in order.
    template <typename F>
    auto Make(int count, F make)
    {
        if constexpr (std::is_invocable_v<F, int>) {
            std::vector<std::invoke_result_t<F, int>> made;
            for (int i = 1; i <= count; ++i)
                made.push_back(make(i));
            return made;
        } else {
            std::vector<std::invoke_result_t<F>> made;
            for (int i = 0; i < count; ++i)
                made.push_back(make());
            return made;
        }
    }

    /// count results of make, made only as the sequence is walked, again on every walk. make
    /// takes nothing, or the position 1..count.
    template <typename F>
    auto MakeLazy(int count, F make)
    {
        if constexpr (std::is_invocable_v<F, int>) {
            return LazySequence<std::invoke_result_t<F, int>>(count, std::move(make));
        } else {
            using T = std::invoke_result_t<F>;
            return LazySequence<T>(count, [make = std::move(make)](int) mutable { return make(); });
        }
    }

    /// Starts the next object: a new person, the next process-wide and hub indices.
    void NewContext();
    bool HasContext() const { return IndexFaker != -1; }
    int IndexGlobal() const { return m_capturedGlobalIndex; }
    int UniqueIndex() const { return m_capturedGlobalIndex; }

    /// The object stored under key in f's context; otherwise one made by make, registered with
    /// f's notifier and stored. Null when the stored object is of another type.
    template <typename T>
    static std::shared_ptr<T> GetOrSet(const QString &key, Faker &f, const std::function<std::shared_ptr<T>()> &make)
    {
        const auto found = f.m_context.constFind(key);
        if (found != f.m_context.constEnd()) {
            const auto *stored = std::any_cast<std::shared_ptr<T>>(&found.value());
            return stored ? *stored : nullptr;
        }
        std::shared_ptr<T> made = f.m_notifier.Flow(make());
        f.m_context.insert(key, made);
        return made;
    }
    /// The same, keyed by "__" and the data set's type name in lower case ("__phonenumbers"),
    /// which differs from its category where the class names one ("phone_number").
    template <typename T>
        requires HasClassName<T>
    static std::shared_ptr<T> GetOrSet(Faker &f, const std::function<std::shared_ptr<T>()> &make)
    {
        const QString typeName = QString::fromUtf8(T::ClassName.data(), static_cast<qsizetype>(T::ClassName.size()));
        return GetOrSet<T>(QStringLiteral("__") + core::ToLowerInvariant(typeName), f, make);
    }

    /// -1 until the first `NewContext`, then counts the hub's contexts from 0.
    std::atomic<int> IndexFaker{-1};
    /// Left to the hub's users; the hub never changes it.
    int IndexVariable = 0;

private:
    /// Puts value in slot and in the notifier's place of the old data set, handing it the hub's
    /// randomizer when there is one.
    template <typename T>
    void replace(std::shared_ptr<T> &slot, std::shared_ptr<T> value, const char *property)
    {
        if (!value)
            throw core::ArgumentError(QString::fromLatin1(property),
                                      QStringLiteral("The %1 data set of a Faker cannot be null.").arg(QLatin1String(property)));
        m_notifier.Replace(slot, value);
        if (m_random)
            value->SetRandom(m_random);
        slot = std::move(value);
    }

    QHash<QString, std::any> m_context;
    SeedNotifier m_notifier;
    std::shared_ptr<Randomizer> m_random;
    std::unique_ptr<fakedata::Person> m_person;
    std::shared_ptr<datasets::Hacker> m_hacker;
    std::shared_ptr<datasets::PhoneNumbers> m_phone;
    std::shared_ptr<datasets::Name> m_name;
    std::shared_ptr<datasets::Lorem> m_lorem;
    std::shared_ptr<datasets::Images> m_image;
    std::shared_ptr<datasets::Finance> m_finance;
    std::shared_ptr<datasets::Address> m_address;
    std::shared_ptr<datasets::Date> m_date;
    std::shared_ptr<datasets::Company> m_company;
    std::shared_ptr<datasets::Internet> m_internet;
    std::shared_ptr<datasets::Commerce> m_commerce;
    std::shared_ptr<datasets::System> m_system;
    std::shared_ptr<datasets::Database> m_database;
    std::shared_ptr<datasets::Rant> m_rant;
    std::shared_ptr<datasets::Vehicle> m_vehicle;
    std::shared_ptr<datasets::Music> m_music;
    QString m_locale;
    fakedata::Hashids m_hashids;
    int m_capturedGlobalIndex = 0;
    std::optional<core::DateTime> m_localDateTimeRef;
};

} // namespace vintrell::fakedata
