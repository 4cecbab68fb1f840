#include "fakedata/faker.h"

#include "fakedata/semblaexception.h"

#include "datasettesting.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <thread>

using namespace vintrell::fakedata;
using vintrell::core::DateTime;

namespace {

std::vector<IHasRandomizer *> dataSetsOf(Faker &f)
{
    return {f.Hacker().get(), f.Phone().get(),    f.Name().get(),     f.Lorem().get(),    f.Image().get(),
            f.Finance().get(), f.Address().get(), f.Date().get(),     f.Company().get(),  f.Internet().get(),
            f.Commerce().get(), f.System().get(), f.Database().get(), f.Rant().get(),     f.Vehicle().get(),
            f.Music().get()};
}

TEST(Faker, BuildsEveryDataSetRegisteredAndDrawsNothing)
{
    Faker faker("de");
    EXPECT_FALSE(faker.HasContext());
    EXPECT_EQ(faker.IndexFaker.load(), -1);
    EXPECT_EQ(faker.GetNotifier().Registry().size(), 16);
    for (IHasRandomizer *ds : dataSetsOf(faker))
        ASSERT_TRUE(ds);
    EXPECT_EQ(faker.Finance()->Locale(), "de");
    EXPECT_EQ(faker.Name()->Locale(), "de");
    for (DataSet *ds : std::initializer_list<DataSet *>{faker.Database().get(), faker.Rant().get(),
                                                        faker.Vehicle().get(), faker.Music().get()})
        EXPECT_EQ(ds->Locale(), "en");
    EXPECT_THROW(Faker("xx"), SemblaException);
}

TEST(Faker, OneRandomizerReachesEveryDataSet)
{
    Faker faker("fr");
    const auto seeded = std::make_shared<Randomizer>(99);
    faker.SetRandom(seeded);
    EXPECT_EQ(faker.Random(), seeded);
    EXPECT_EQ(faker.Name()->Random(), seeded);
    EXPECT_EQ(faker.Lorem()->Random(), seeded);
    EXPECT_EQ(faker.Finance()->Random(), seeded);
    EXPECT_EQ(faker.Music()->Random(), seeded);

    Faker fresh;
    const auto made = fresh.Random();
    ASSERT_TRUE(made);
    EXPECT_EQ(fresh.Random(), made);
    EXPECT_EQ(fresh.Address()->Random(), made);
    EXPECT_EQ(fresh.Date()->Random(), made);
}

TEST(Faker, SameSeedSameColumnValuesOnEveryThread)
{
    const auto run = [] {
        Faker faker("es");
        faker.SetRandom(std::make_shared<Randomizer>(4242));
        faker.SetDateTimeReference(DateTime(2024, 5, 1));
        QStringList out;
        for (int i = 0; i < 50; ++i) {
            out << faker.Name()->FirstName() << faker.Internet()->Email() << faker.Address()->City()
                << faker.Lorem()->Sentence() << faker.Date()->Past(2).ToString() << faker.Finance()->Iban()
                << faker.Company()->CompanyName() << faker.Phone()->PhoneNumber()
                << QString::number(faker.Random()->Number(0, 1000)) << faker.Person().Email;
            faker.NewContext();
        }
        return out;
    };
    const QStringList expected = run();
    std::vector<QStringList> results(3);
    std::vector<std::thread> threads;
    for (auto &r : results)
        threads.emplace_back([&r, &run] { r = run(); });
    for (auto &t : threads)
        t.join();
    for (const auto &r : results)
        EXPECT_EQ(r, expected);
}

TEST(Faker, PersonPerContextAndReferenceDate)
{
    Faker faker;
    faker.SetRandom(std::make_shared<Randomizer>(5));
    faker.SetDateTimeReference(DateTime(2020, 6, 15));
    Person &first = faker.Person();
    EXPECT_EQ(&faker.Person(), &first);
    EXPECT_GE(first.DateOfBirth, DateTime(1950, 6, 15));
    EXPECT_LE(first.DateOfBirth, DateTime(2000, 6, 15));
    EXPECT_EQ(first.Random(), faker.Random());
    const QString firstEmail = first.Email;
    faker.NewContext();
    EXPECT_NE(faker.Person().Email, firstEmail);

    // The date data set follows the hub's reference, and forgets it when it is cleared.
    EXPECT_EQ(faker.Date()->GetTimeReference(), DateTime(2020, 6, 15));
    faker.SetDateTimeReference(DateTime(1999, 1, 1));
    EXPECT_EQ(faker.Date()->GetTimeReference(), DateTime(1999, 1, 1));
    faker.SetDateTimeReference(std::nullopt);
    EXPECT_FALSE(faker.DateTimeReference());
    EXPECT_FALSE(faker.Date()->LocalSystemClock);
}

TEST(Faker, ContextCountersPerHubAndPerProcess)
{
    Faker a;
    Faker b;
    a.NewContext();
    const int first = a.IndexGlobal();
    EXPECT_EQ(a.IndexFaker.load(), 0);
    EXPECT_TRUE(a.HasContext());
    b.NewContext();
    EXPECT_EQ(b.IndexFaker.load(), 0);
    EXPECT_EQ(b.IndexGlobal(), first + 1);
    a.NewContext();
    EXPECT_EQ(a.IndexFaker.load(), 1);
    EXPECT_EQ(a.UniqueIndex(), first + 2);
    EXPECT_EQ(a.IndexVariable, 0);
}

TEST(Faker, PickRandomForms)
{
    Faker faker;
    faker.SetRandom(std::make_shared<Randomizer>(8));
    const std::vector<int> three{1, 2, 3};
    for (int i = 0; i < 20; ++i) {
        std::vector<int> all = faker.PickRandom(three, 3);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, three);
        const int one = faker.PickRandom(three);
        EXPECT_TRUE(one >= 1 && one <= 3);
        const QString param = faker.PickRandomParam(QStringLiteral("x"), QStringLiteral("y"));
        EXPECT_TRUE(param == "x" || param == "y");
    }
    EXPECT_TRUE(faker.PickRandom(three, 0).empty());
    struct Case
    {
        int amount;
        const char *message;
    };
    for (const Case c : {Case{4, "amountToPick is greater than the number of items."},
                         Case{-1, "amountToPick needs to be a positive integer."}}) {
        try {
            faker.PickRandom(three, c.amount);
            ADD_FAILURE() << c.amount;
        } catch (const ArgumentOutOfRangeError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_THROW(faker.PickRandom(std::vector<int>{}), vintrell::core::ArgumentError);
}

TEST(Faker, MakeAndTemplates)
{
    Faker faker;
    faker.SetRandom(std::make_shared<Randomizer>(3));
    int calls = 0;
    const std::vector<int> numbered = faker.Make(4, [](int i) { return i * 10; });
    EXPECT_EQ(numbered, (std::vector<int>{10, 20, 30, 40}));
    const std::vector<int> counted = faker.Make(3, [&calls] { return ++calls; });
    EXPECT_EQ(counted, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(faker.Make(0, [] { return 1; }).empty());

    const QStringList last = vintrell::fakedata::testing::localeList("name", "last_name");
    const QString parsed = faker.Parse("{{name.lastName}} & {{name.lastName}}");
    const QStringList parts = parsed.split(" & ");
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(last.contains(parts[0]));
    EXPECT_TRUE(last.contains(parts[1]));
}

TEST(Faker, ContextStoreMakesOnceAndChecksTheType)
{
    Faker faker;
    int made = 0;
    const auto make = [&made] {
        ++made;
        return std::make_shared<datasets::Hacker>();
    };
    const auto first = Faker::GetOrSet<datasets::Hacker>(faker, make);
    const auto again = Faker::GetOrSet<datasets::Hacker>(faker, make);
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(faker.Context().contains("__hacker"));
    EXPECT_EQ(Faker::GetOrSet<datasets::Music>("__hacker", faker, [] { return std::make_shared<datasets::Music>(); }),
              nullptr);
    // The key is the type's name, not its category, where the two differ.
    Faker::GetOrSet<datasets::PhoneNumbers>(faker, [] { return std::make_shared<datasets::PhoneNumbers>(); });
    Faker::GetOrSet<datasets::Images>(faker, [] { return std::make_shared<datasets::Images>(); });
    EXPECT_TRUE(faker.Context().contains("__phonenumbers"));
    EXPECT_TRUE(faker.Context().contains("__images"));
    // The stored data set follows the hub's next randomizer.
    const auto seeded = std::make_shared<Randomizer>(1);
    faker.SetRandom(seeded);
    EXPECT_EQ(first->Random(), seeded);
}

} // namespace
