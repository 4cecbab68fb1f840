#include "fakedata/person.h"

#include "fakedata/database.h"
#include "fakedata/randomizer.h"

#include "core/textutil.h"

#include "datasettesting.h"
#include "onthreads.h"
#include "replacebycopy.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using vintrell::core::DateTime;
using vintrell::fakedata::testing::localeList;
using vintrell::fakedata::testing::runOnThreads;

namespace {

QStringList fieldsOf(const Person &p)
{
    return {QString::number(int(p.Gender)), p.FirstName, p.LastName, p.FullName, p.UserName, p.Avatar, p.Email,
            p.DateOfBirth.ToString(), p.Address.Street, p.Address.Suite, p.Address.City, p.Address.State,
            p.Address.ZipCode, QString::number(p.Address.Geo.Lat, 'g', 17), QString::number(p.Address.Geo.Lng, 'g', 17),
            p.Phone, p.Website, p.Company.Name, p.Company.CatchPhrase, p.Company.Bs};
}

// The person's draws, made by hand with the same data sets in the documented order over a
// randomizer of the same seed: any change of order or count shows as a different field.
QStringList drawnByHand(const QString &locale, int seed, DateTime reference)
{
    auto random = std::make_shared<Randomizer>(seed);
    Name name(locale);
    Internet internet(locale);
    Date date("en");
    date.SetLocale(locale);
    PhoneNumbers phone(locale);
    Address address(locale);
    Company company(locale);
    for (DataSet *ds : std::initializer_list<DataSet *>{&name, &internet, &date, &phone, &address, &company})
        ds->SetRandom(random);
    date.LocalSystemClock = [reference] { return reference; };

    const Name::Gender gender = random->Enum<Name::Gender>();
    const QString first = name.FirstName(gender);
    const QString last = name.LastName(gender);
    const QString user = internet.UserName(first, last);
    const QString email = internet.Email(first, last);
    const QString website = internet.DomainName();
    const QString avatar = internet.Avatar();
    const DateTime birth = date.Past(50, reference.AddYears(-20));
    const QString phoneNumber = phone.PhoneNumber();
    const QString street = address.StreetAddress(false);
    const QString suite = address.SecondaryAddress();
    const QString city = address.City();
    const QString state = address.State();
    const QString zip = address.ZipCode();
    const double lat = address.Latitude(-90, 90);
    const double lng = address.Longitude(-180, 180);
    const QString companyName = company.CompanyName();
    const QString catchPhrase = company.CatchPhrase();
    const QString bs = company.Bs();
    return {QString::number(int(gender)), first, last, first + ' ' + last, user, avatar, email, birth.ToString(),
            street, suite, city, state, zip, QString::number(lat, 'g', 17), QString::number(lng, 'g', 17),
            phoneNumber, website, companyName, catchPhrase, bs};
}

/// The person of a seed drawn by the general roads its fields were once built on: formats
/// picked as texts and expanded by `ParseTokens`, company names through their templates, phrases
/// and domain names joined from single picks, a phone format's symbols replaced by copies.
class GeneralRoads
{
public:
    explicit GeneralRoads(const QString &locale)
        : name(locale), internet(locale), date("en"), phone(locale), address(locale), company(locale)
    {
        date.SetLocale(locale);
    }

    QStringList Draw(int seed, DateTime reference)
    {
        auto random = std::make_shared<Randomizer>(seed);
        for (DataSet *ds : std::initializer_list<DataSet *>{&name, &internet, &date, &phone, &address, &company})
            ds->SetRandom(random);
        date.LocalSystemClock = [reference] { return reference; };
        Randomizer &r = *random;
        const auto formatted = [&](const char *path) {
            return vintrell::fakedata::testing::ReplacedByCopy(r, address.ParseTokens(address.GetRandomArrayItem(QString::fromLatin1(path))));
        };

        const Name::Gender gender = r.Enum<Name::Gender>();
        const QString first = name.FirstName(gender);
        const QString last = name.LastName(gender);
        const QString user = internet.UserName(first, last);
        const QString email = internet.Email(first, last);
        QString word = vintrell::core::ToLowerInvariant(name.FirstName());
        static const QRegularExpression unsafe(QStringLiteral("[\\\\ ~#&*{}/:<>?|\"']|[^\\p{L}\\p{M}\\p{Nd}-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        word.remove(unsafe);
        const QString website = word + u'.' + internet.DomainSuffix();
        const QString avatar = QStringLiteral("https://ipfs.io/ipfs/Qmd3W5DuhgHirLHGVixi6V76LhCkZUz6pnFt5AJBiyvHye/avatar/")
                               + QString::number(r.Number(0, 1249)) + QStringLiteral(".jpg");
        const DateTime birth = date.Past(50, reference.AddYears(-20));
        const QString phoneNumber = vintrell::fakedata::testing::ReplacedByCopy(r, phone.ReplaceExclamChar(phone.PhoneFormat()));
        const QString street = formatted("street_address");
        const QString suite = formatted("secondary_address");
        const QString city = formatted("city");
        const QString state = address.State();
        const QString zip = formatted("postcode");
        const double lat = address.Latitude(-90, 90);
        const double lng = address.Longitude(-180, 180);
        static const QStringList templates{QStringLiteral("{{name.lastName}} {{company.companySuffix}}"),
                                           QStringLiteral("{{name.lastName}} - {{name.lastName}}"),
                                           QStringLiteral("{{name.lastName}}, {{name.lastName}} and {{name.lastName}}")};
        const QString companyName = company.CompanyName(templates[r.Number(0, 2)]);
        const QString adjective = company.CatchPhraseAdjective();
        const QString descriptor = company.CatchPhraseDescriptor();
        const QString catchPhrase = adjective + u' ' + descriptor + u' ' + company.CatchPhraseNoun();
        const QString buzz = company.BsBuzz();
        const QString bsAdjective = company.BsAdjective();
        const QString bs = buzz + u' ' + bsAdjective + u' ' + company.BsNoun();
        return {QString::number(int(gender)), first, last, first + ' ' + last, user, avatar, email, birth.ToString(),
                street, suite, city, state, zip, QString::number(lat, 'g', 17), QString::number(lng, 'g', 17),
                phoneNumber, website, companyName, catchPhrase, bs};
    }

private:
    Name name;
    Internet internet;
    Date date;
    PhoneNumbers phone;
    Address address;
    Company company;
};

TEST(Person, ReseededFieldsAreThoseOfTheGeneralRoadsOverManySeeds)
{
    // Every field is built on a faster road (formats expanded and replaced in place, templates
    // and phrases appended pick by pick); each must give the text and draws of the road it
    // replaced, seed after seed, in locales of many scripts and shapes of formats.
    const DateTime reference(2022, 2, 28);
    for (const QString &locale : Database::GetAllLocales()) {
        const bool deep = QStringList{"en", "de", "fr", "ja", "ru", "el", "pt_BR", "ar", "ko", "zh_CN"}.contains(locale);
        GeneralRoads roads(locale);
        Person person(locale, 0, reference);
        // The texts are written anew into the person's own; those a caller still holds from the
        // seed before (every other seed here) must stay as they were.
        QStringList held;
        QStringList heldExpected;
        for (int seed = 1; seed <= (deep ? 2000 : 150); ++seed) {
            person.Reseed(seed * 7919);
            const QStringList expected = roads.Draw(seed * 7919, reference);
            ASSERT_EQ(held, heldExpected) << locale.toStdString() << " " << seed;
            QStringList fields{person.FirstName, person.LastName, person.FullName, person.UserName,
                               person.Avatar, person.Email, person.Address.Street, person.Address.Suite,
                               person.Address.City, person.Address.ZipCode, person.Phone, person.Website,
                               person.Company.Name, person.Company.CatchPhrase, person.Company.Bs};
            ASSERT_EQ(fieldsOf(person), expected) << locale.toStdString() << " " << seed;
            held = seed % 2 == 0 ? fields : QStringList();
            heldExpected = seed % 2 == 0 ? QStringList{expected[1], expected[2], expected[3], expected[4],
                                                       expected[5], expected[6], expected[8], expected[9],
                                                       expected[10], expected[12], expected[15], expected[16],
                                                       expected[17], expected[18], expected[19]}
                                         : QStringList();
        }
    }
}

TEST(Person, DrawsEachFieldInTheDocumentedOrder)
{
    const DateTime reference(2020, 6, 15);
    for (const char *locale : {"en", "de", "fr", "ja", "ru", "pt_BR"}) {
        for (const int seed : {1, 42, 90210}) {
            const Person person(QString::fromLatin1(locale), seed, reference);
            EXPECT_EQ(fieldsOf(person), drawnByHand(QString::fromLatin1(locale), seed, reference))
                << locale << " " << seed;
        }
    }
}

TEST(Person, SameLocaleSeedAndReferenceGiveTheSamePersonOnEveryThread)
{
    const DateTime reference(2024, 1, 31);
    const QStringList expected = fieldsOf(Person("nl", 777, reference));
    for (const QStringList &r : runOnThreads(4, [reference] { return fieldsOf(Person("nl", 777, reference)); }))
        EXPECT_EQ(r, expected);
    EXPECT_NE(fieldsOf(Person("nl", 778, reference)), expected);
}

TEST(Person, FieldsFitTogetherInEveryLocale)
{
    const DateTime reference(2020, 6, 15);
    for (const QString &locale : Database::GetAllLocales()) {
        for (int seed = 0; seed < 15; ++seed) {
            const Person p(locale, seed, reference);
            EXPECT_TRUE(p.Gender == Name::Gender::Male || p.Gender == Name::Gender::Female);
            EXPECT_EQ(p.FullName, p.FirstName + " " + p.LastName);
            EXPECT_GE(p.DateOfBirth, DateTime(1950, 6, 15)) << locale.toStdString();
            EXPECT_LE(p.DateOfBirth, DateTime(2000, 6, 15)) << locale.toStdString();
            EXPECT_GE(p.Address.Geo.Lat, -90.0);
            EXPECT_LE(p.Address.Geo.Lat, 90.0);
            EXPECT_GE(p.Address.Geo.Lng, -180.0);
            EXPECT_LE(p.Address.Geo.Lng, 180.0);
            for (const double v : {p.Address.Geo.Lat, p.Address.Geo.Lng})
                EXPECT_NEAR(v * 10000, std::nearbyint(v * 10000), 1e-6) << v;
            EXPECT_TRUE(p.Email.contains(u'@')) << p.Email.toStdString();
            EXPECT_FALSE(p.Address.Street.isNull());
            EXPECT_FALSE(p.Company.Name.isNull());
            EXPECT_FALSE(p.Phone.isNull());
        }
    }
}

TEST(Person, EnglishFirstNamesComeFromTheGenderedList)
{
    const QStringList male = localeList("name", "male_first_name");
    const QStringList female = localeList("name", "female_first_name");
    const QStringList last = localeList("name", "last_name");
    ASSERT_FALSE(male.isEmpty());
    ASSERT_FALSE(female.isEmpty());
    int males = 0;
    for (int seed = 0; seed < 200; ++seed) {
        const Person p("en", seed, DateTime(2020, 6, 15));
        const QStringList &expected = p.Gender == Name::Gender::Male ? male : female;
        males += p.Gender == Name::Gender::Male;
        EXPECT_TRUE(expected.contains(p.FirstName)) << p.FirstName.toStdString();
        EXPECT_TRUE(last.contains(p.LastName)) << p.LastName.toStdString();
    }
    EXPECT_GT(males, 50);
    EXPECT_LT(males, 150);
}

TEST(Person, TheCallersRandomizerIsUsedAndKept)
{
    auto shared = std::make_shared<Randomizer>(31337);
    Person fromRandomizer(shared, DateTime(2020, 6, 15), "en");
    EXPECT_EQ(fromRandomizer.Random(), shared);
    const Person fromSeed("en", 31337, DateTime(2020, 6, 15));
    EXPECT_EQ(fieldsOf(fromRandomizer), fieldsOf(fromSeed));

    // Without a seed or randomizer, one is made on first use and reading it again gives it back.
    Person unseeded("en");
    const auto first = unseeded.Random();
    EXPECT_TRUE(first);
    EXPECT_EQ(unseeded.Random(), first);
}

} // namespace

TEST(Person, ReseedGivesThePersonOfThatSeed)
{
    // One person drawn anew seed after seed over its warmed data sets is, each time, the person
    // a new object of that seed is.
    const DateTime reference(2020, 6, 15);
    for (const char *locale : {"en", "de", "ja", "pt_BR"}) {
        Person reused(QString::fromLatin1(locale), 7, reference);
        for (const int seed : {1, 42, 7, 90210, -3, 1}) {
            reused.Reseed(seed);
            const Person fresh(QString::fromLatin1(locale), seed, reference);
            EXPECT_EQ(fieldsOf(reused), fieldsOf(fresh)) << locale << " " << seed;
            EXPECT_TRUE(reused.Context().isEmpty());
        }
    }
}

TEST(Person, FreshAndReseededPersonsOnManyThreadsAtOnceAreThePersonsMadeAlone)
{
    // Every data set of a locale reads one store of that locale that the first look-ups fill,
    // whichever thread makes them. Threads that make new persons and reseed old ones at once,
    // over stores emptied by replaced documents (and replaced again while they draw), must each
    // get exactly the persons made alone on this thread.
    const DateTime reference(2021, 3, 9);
    const QStringList locales{"en", "de", "ru", "ja", "pt_BR"};
    const QList<int> seeds{3, 141, 59, 26535, 8979};
    QList<QStringList> alone; // by locale
    for (const QString &locale : locales) {
        alone.append(QStringList());
        for (const int seed : seeds)
            alone.back() += fieldsOf(Person(locale, seed, reference));
    }
    // New persons go through the locales in order, reseeded ones backwards: most reseeded
    // persons then still hold the store that new persons of their locale have replaced.
    const auto localeAt = [&](int worker, int step) {
        return worker % 2 == 0 ? step : int(locales.size()) - 1 - step;
    };

    // Persons made before the documents are replaced keep their old stores until they reseed.
    std::vector<std::unique_ptr<Person>> kept;
    for (int i = 0; i < 4; ++i) {
        for (const QString &locale : locales)
            kept.push_back(std::make_unique<Person>(locale, 1, reference));
    }
    for (const QString &locale : locales)
        Database::ResetLocale(locale);

    constexpr int workers = 8;
    std::vector<QStringList> results(workers);
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            while (!go.load())
                std::this_thread::yield();
            for (int step = 0; step < locales.size(); ++step) {
                const int l = localeAt(w, step);
                for (const int seed : seeds) {
                    if (w % 2 == 0) {
                        results[std::size_t(w)] += fieldsOf(Person(locales[l], seed, reference));
                    } else {
                        Person &person = *kept[std::size_t(w / 2 * locales.size() + l)];
                        person.Reseed(seed);
                        results[std::size_t(w)] += fieldsOf(person);
                    }
                }
            }
            ++finished;
        });
    }
    // One more thread replaces documents while the others draw.
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 3 && finished.load() < workers; ++i)
            Database::ResetLocale(locales[i % locales.size()]);
    });
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    for (int w = 0; w < workers; ++w) {
        QStringList expected;
        for (int step = 0; step < locales.size(); ++step)
            expected += alone[localeAt(w, step)];
        EXPECT_EQ(results[std::size_t(w)], expected) << "thread " << w << (w % 2 == 0 ? " (new)" : " (reseeded)");
    }
}
