/*
 * Checks that a Faker hub hands its data sets one randomizer and one reference date, and that
 * contexts, picking, making, templates and the context store work on top of them. Tests that
 * depend on drawn values first set a seeded Randomizer, and the test of equal columns also pins
 * the reference date, so a run repeats exactly. Sharing is tested by comparing shared pointers
 * rather than drawn values, since two randomizers of the same seed would draw alike. The hub's
 * notifier registry holds one entry for each data set, and a setter has to swap that entry
 * together with the property.
 */
#include "fakedata/faker.h"

#include "fakedata/semblaexception.h"

#include "datasettesting.h"
#include "onthreads.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace vintrell::fakedata;
using vintrell::core::DateTime;
using vintrell::fakedata::testing::runOnThreads;

namespace {

// Gives plain pointers to the data sets in a fixed order, one for each hub property. The hub keeps
// the ownership, so a pointer is good only while the hub still holds that data set. The setter
// test compares two of these lists position by position, so a new data set belongs in this list
// and in the counts of 16 below.
std::vector<IHasRandomizer *> dataSetsOf(Faker &f)
{
    return {f.Hacker().get(), f.Phone().get(),    f.Name().get(),     f.Lorem().get(),    f.Image().get(),
            f.Finance().get(), f.Address().get(), f.Date().get(),     f.Company().get(),  f.Internet().get(),
            f.Commerce().get(), f.System().get(), f.Database().get(), f.Rant().get(),     f.Vehicle().get(),
            f.Music().get()};
}

// A new hub has no open context: its own counter starts at -1, so that the first NewContext brings
// it to 0.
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
    // These four report "en" although the hub was built for "de". The element type is spelled out
    // because the four pointers have different types, from which a braced list could not deduce a
    // common one.
    for (DataSet *ds : std::initializer_list<DataSet *>{faker.Database().get(), faker.Rant().get(),
                                                        faker.Vehicle().get(), faker.Music().get()})
        EXPECT_EQ(ds->Locale(), "en");
    // An unknown locale code fails in the constructor, before there is a hub to draw from.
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

    // Without a SetRandom call the hub supplies a randomizer itself. It must be kept and shared:
    // if each call gave a new one, the pointers compared here would differ.
    Faker fresh;
    const auto made = fresh.Random();
    ASSERT_TRUE(made);
    EXPECT_EQ(fresh.Random(), made);
    EXPECT_EQ(fresh.Address()->Random(), made);
    EXPECT_EQ(fresh.Date()->Random(), made);
}

TEST(Faker, SameSeedSameColumnValuesOnEveryThread)
{
    // Each call builds its own hub, randomizer and list, so the threads have only the library's
    // process-wide data in common. A value that depended on shared state would make the lists
    // differ.
    const auto run = [] {
        Faker faker("es");
        faker.SetRandom(std::make_shared<Randomizer>(4242));
        // Pins the date that Past(2) counts back from; otherwise the column could move with the
        // clock between two runs.
        faker.SetDateTimeReference(DateTime(2024, 5, 1));
        QStringList out;
        for (int i = 0; i < 50; ++i) {
            // The operands of a chain of << are evaluated from left to right, so the draws happen
            // in the order written. One pass adds ten strings, and fifty passes give 500 to
            // compare.
            out << faker.Name()->FirstName() << faker.Internet()->Email() << faker.Address()->City()
                << faker.Lorem()->Sentence() << faker.Date()->Past(2).ToString() << faker.Finance()->Iban()
                << faker.Company()->CompanyName() << faker.Phone()->PhoneNumber()
                << QString::number(faker.Random()->Number(0, 1000)) << faker.Person().Email;
            // The person belongs to the context, so without a new one each pass would add the same
            // e-mail address again.
            faker.NewContext();
        }
        return out;
    };
    // The calling thread's list is the standard that each of the three threads has to match.
    const QStringList expected = run();
    for (const QStringList &r : runOnThreads(3, run))
        EXPECT_EQ(r, expected);
}

TEST(Faker, PersonPerContextAndReferenceDate)
{
    Faker faker;
    faker.SetRandom(std::make_shared<Randomizer>(5));
    faker.SetDateTimeReference(DateTime(2020, 6, 15));
    Person &first = faker.Person();
    // Compares addresses: within one context the hub returns the same person object, not an equal
    // copy.
    EXPECT_EQ(&faker.Person(), &first);
    // The bounds are the reference date less 70 and less 20 years: 2020 gives 1950 and 2000, on
    // the same month and day.
    EXPECT_GE(first.DateOfBirth, DateTime(1950, 6, 15));
    EXPECT_LE(first.DateOfBirth, DateTime(2000, 6, 15));
    EXPECT_EQ(first.Random(), faker.Random());
    // Copied before the context changes, because first is a reference into the hub and the next
    // Person call is expected to yield another person.
    const QString firstEmail = first.Email;
    faker.NewContext();
    EXPECT_NE(faker.Person().Email, firstEmail);

    // The date data set follows the hub's reference, and forgets it when it is cleared.
    EXPECT_EQ(faker.Date()->GetTimeReference(), DateTime(2020, 6, 15));
    faker.SetDateTimeReference(DateTime(1999, 1, 1));
    EXPECT_EQ(faker.Date()->GetTimeReference(), DateTime(1999, 1, 1));
    // Clearing the reference must reach the date data set too, or it would go on reading the old
    // 1999 date.
    faker.SetDateTimeReference(std::nullopt);
    EXPECT_FALSE(faker.DateTimeReference());
    EXPECT_FALSE(faker.Date()->LocalSystemClock);
}

// The global index is shared by the process, so its value depends on the tests that ran before.
// Only distances from the first reading are compared, which holds as long as nothing else opens a
// context meanwhile. With a first reading of n, the three contexts a, b, a get the global indexes
// n, n + 1 and n + 2, while the hubs' own counters read 0, 0 and 1.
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
        // Picking as many as there are must give each item once. After sorting, a pick with a
        // repeat such as 1, 1, 3 would not equal the list.
        std::vector<int> all = faker.PickRandom(three, 3);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, three);
        const int one = faker.PickRandom(three);
        EXPECT_TRUE(one >= 1 && one <= 3);
        const QString param = faker.PickRandomParam(QStringLiteral("x"), QStringLiteral("y"));
        EXPECT_TRUE(param == "x" || param == "y");
    }
    // Zero is a legal amount and gives an empty list; the error cases start just outside the range
    // 0 to 3.
    EXPECT_TRUE(faker.PickRandom(three, 0).empty());
    struct Case
    {
        int amount;
        const char *message;
    };
    for (const Case c : {Case{4, "amountToPick is greater than the number of items."},
                         Case{-1, "amountToPick needs to be a positive integer."}}) {
        // Written as try and catch because the message is checked as well as the type. ADD_FAILURE
        // is reached only if the call did not throw.
        try {
            faker.PickRandom(three, c.amount);
            ADD_FAILURE() << c.amount;
        } catch (const ArgumentOutOfRangeError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The form that returns a single item has nothing to return for an empty list, so it throws.
    EXPECT_THROW(faker.PickRandom(std::vector<int>{}), vintrell::core::ArgumentError);
}

TEST(Faker, MakeAndTemplates)
{
    Faker faker;
    faker.SetRandom(std::make_shared<Randomizer>(3));
    int calls = 0;
    // The index passed to the maker starts at 1, not 0: 1 to 4 give 10 to 40.
    const std::vector<int> numbered = faker.Make(4, [](int i) { return i * 10; });
    EXPECT_EQ(numbered, (std::vector<int>{10, 20, 30, 40}));
    const std::vector<int> counted = faker.Make(3, [&calls] { return ++calls; });
    EXPECT_EQ(counted, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(faker.Make(0, [] { return 1; }).empty());

    const QStringList last = vintrell::fakedata::testing::localeList("name", "last_name");
    // Splitting on the literal text between the two tokens shows that it was kept and that each
    // token was replaced by an entry of the list.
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
    // The first call stores what make returns and the second finds it, so the maker runs once and
    // both calls give the same pointer.
    const auto first = Faker::GetOrSet<datasets::Hacker>(faker, make);
    const auto again = Faker::GetOrSet<datasets::Hacker>(faker, make);
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(faker.Context().contains("__hacker"));
    // The key already holds a Hacker, so asking for Music under it gives null rather than a
    // pointer of the wrong type.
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

TEST(Faker, MakeLazyMakesOnlyWhileWalkingAndAgainOnEveryWalk)
{
    Faker faker;
    faker.SetRandom(std::make_shared<Randomizer>(6));
    int calls = 0;
    const auto counted = faker.MakeLazy(3, [&calls] { return ++calls; });
    EXPECT_EQ(calls, 0) << "nothing is made before the walk";
    // The counter is not reset between the walks, so the second one continues with 4, 5, 6. Six
    // calls in total show that copying a walk into a vector makes no element twice.
    EXPECT_EQ(std::vector<int>(counted.begin(), counted.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(counted.begin(), counted.end()), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(calls, 6);

    // A walk that stops early makes only what it reached.
    calls = 0;
    auto it = counted.begin();
    EXPECT_EQ(*it, 1);
    EXPECT_EQ(*it, 1) << "reading one element twice makes it once";
    // Moving on makes nothing by itself: the count stays at 1 until the second element is read.
    ++it;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*it, 2);

    const auto numbered = faker.MakeLazy(4, [](int i) { return QString::number(i * i); });
    EXPECT_EQ(QStringList(numbered.begin(), numbered.end()), QStringList({"1", "4", "9", "16"}));
    // The two sides come from different empty sequences, so an exhausted iterator must equal the
    // end of another sequence as well.
    EXPECT_EQ(faker.MakeLazy(0, [] { return 1; }).begin(), faker.MakeLazy(0, [] { return 1; }).end());

    // Each walk draws anew from the hub's randomizer: the walks of a lazy sequence of names are
    // the draws of two eager makes on a hub of the same seed.
    Faker eager;
    eager.SetRandom(std::make_shared<Randomizer>(6));
    // The maker captures the hub, not its randomizer, so it draws from whichever one is set when
    // the walk happens. That is why the seed can be set after the sequence is built.
    const auto names = faker.MakeLazy(5, [&faker] { return faker.Name()->FirstName(); });
    faker.SetRandom(std::make_shared<Randomizer>(6));
    // The first walk matches names 1 to 5 of the eager hub and the second matches names 6 to 10,
    // as neither hub is seeded again in between.
    for (int walk = 0; walk < 2; ++walk) {
        const QStringList lazy(names.begin(), names.end());
        const auto made = eager.Make(5, [&eager] { return eager.Name()->FirstName(); });
        EXPECT_EQ(lazy, QStringList(made.begin(), made.end())) << "walk " << walk;
    }
}

TEST(Faker, SettingADataSetPutsItInTheHub)
{
    Faker faker(QStringLiteral("de"));
    // Before the hub has a randomizer, a new data set keeps its own and follows the first one.
    auto name = std::make_shared<datasets::Name>(QStringLiteral("fr"));
    const auto own = name->Random();
    faker.SetName(name);
    EXPECT_EQ(faker.Name(), name);
    EXPECT_EQ(name->Random(), own);
    EXPECT_EQ(name->Locale(), "fr") << "a set data set keeps its own locale";
    const auto seeded = std::make_shared<Randomizer>(17);
    faker.SetRandom(seeded);
    EXPECT_EQ(name->Random(), seeded);

    // With a randomizer in place, a new data set draws from it at once.
    auto lorem = std::make_shared<datasets::Lorem>();
    faker.SetLorem(lorem);
    EXPECT_EQ(lorem->Random(), seeded);
    EXPECT_EQ(faker.GetNotifier().Registry().size(), 16) << "the new data set takes the old one's place";
    const auto later = std::make_shared<Randomizer>(18);
    faker.SetRandom(later);
    EXPECT_EQ(lorem->Random(), later);

    // Templates call the data set that is set now.
    const QStringList french = vintrell::fakedata::testing::localeList("name", "last_name", "fr");
    // The hub is "de" and its name data set is "fr", so French names prove that the template reads
    // the replaced one. Twenty rounds are used because a single name could be in both languages'
    // lists.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(french.contains(faker.Parse("{{name.lastName}}")));

    // A new date data set reads the hub's reference date.
    faker.SetDateTimeReference(DateTime(2001, 2, 3));
    auto date = std::make_shared<datasets::Date>();
    faker.SetDate(date);
    EXPECT_EQ(date->GetTimeReference(), DateTime(2001, 2, 3));

    // Null is refused, and the data set that was in place stays.
    EXPECT_THROW(faker.SetInternet(nullptr), vintrell::core::ArgumentError);
    ASSERT_TRUE(faker.Internet());
}

TEST(Faker, EverySetterReplacesItsOwnDataSet)
{
    Faker faker;
    const auto seeded = std::make_shared<Randomizer>(2);
    faker.SetRandom(seeded);
    // Hides the concrete types behind the base class so that one loop can test all the setters.
    // The property name serves only to label failures.
    struct Case
    {
        const char *property;
        std::function<std::shared_ptr<DataSet>()> replace; // sets a new data set and gives it
        std::function<DataSet *()> read;
    };
    const std::vector<Case> cases{
        {"Hacker", [&] { auto d = std::make_shared<datasets::Hacker>(); faker.SetHacker(d); return d; }, [&] { return faker.Hacker().get(); }},
        {"Phone", [&] { auto d = std::make_shared<datasets::PhoneNumbers>(); faker.SetPhone(d); return d; }, [&] { return faker.Phone().get(); }},
        {"Name", [&] { auto d = std::make_shared<datasets::Name>(); faker.SetName(d); return d; }, [&] { return faker.Name().get(); }},
        {"Lorem", [&] { auto d = std::make_shared<datasets::Lorem>(); faker.SetLorem(d); return d; }, [&] { return faker.Lorem().get(); }},
        {"Image", [&] { auto d = std::make_shared<datasets::Images>(); faker.SetImage(d); return d; }, [&] { return faker.Image().get(); }},
        {"Finance", [&] { auto d = std::make_shared<datasets::Finance>(); faker.SetFinance(d); return d; }, [&] { return faker.Finance().get(); }},
        {"Address", [&] { auto d = std::make_shared<datasets::Address>(); faker.SetAddress(d); return d; }, [&] { return faker.Address().get(); }},
        {"Date", [&] { auto d = std::make_shared<datasets::Date>(); faker.SetDate(d); return d; }, [&] { return faker.Date().get(); }},
        {"Company", [&] { auto d = std::make_shared<datasets::Company>(); faker.SetCompany(d); return d; }, [&] { return faker.Company().get(); }},
        {"Internet", [&] { auto d = std::make_shared<datasets::Internet>(); faker.SetInternet(d); return d; }, [&] { return faker.Internet().get(); }},
        {"Commerce", [&] { auto d = std::make_shared<datasets::Commerce>(); faker.SetCommerce(d); return d; }, [&] { return faker.Commerce().get(); }},
        {"System", [&] { auto d = std::make_shared<datasets::System>(); faker.SetSystem(d); return d; }, [&] { return faker.System().get(); }},
        {"Database", [&] { auto d = std::make_shared<datasets::Database>(); faker.SetDatabase(d); return d; }, [&] { return faker.Database().get(); }},
        {"Rant", [&] { auto d = std::make_shared<datasets::Rant>(); faker.SetRant(d); return d; }, [&] { return faker.Rant().get(); }},
        {"Vehicle", [&] { auto d = std::make_shared<datasets::Vehicle>(); faker.SetVehicle(d); return d; }, [&] { return faker.Vehicle().get(); }},
        {"Music", [&] { auto d = std::make_shared<datasets::Music>(); faker.SetMusic(d); return d; }, [&] { return faker.Music().get(); }},
    };
    for (const Case &c : cases) {
        // Taken before the swap for comparison by address alone, since the old data set may be
        // gone afterwards. The new one is made while the hub still holds the old one, so their
        // addresses cannot coincide. Replacements stay in place, and each case starts from what
        // the earlier ones left.
        const std::vector<IHasRandomizer *> before = dataSetsOf(faker);
        const auto made = c.replace();
        EXPECT_EQ(c.read(), made.get()) << c.property;
        EXPECT_EQ(made->Random(), seeded) << c.property;
        // Only this property changed, and the notifier holds the new data set in place of the old.
        const std::vector<IHasRandomizer *> after = dataSetsOf(faker);
        int changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            changed += before[i] != after[i] ? 1 : 0;
        // A setter that also touched another property would give 2, and one that did nothing would
        // give 0.
        EXPECT_EQ(changed, 1) << c.property;
        const auto &registry = faker.GetNotifier().Registry();
        EXPECT_EQ(registry.size(), 16) << c.property;
        EXPECT_TRUE(std::any_of(registry.begin(), registry.end(), [&](const auto &r) { return r.get() == made.get(); }))
            << c.property;
    }
}

TEST(SemblaException, HasTheThreeForms)
{
    EXPECT_EQ(SemblaException().message(), "Exception of type 'SemblaException' was thrown.");
    EXPECT_EQ(SemblaException(QStringLiteral("Broken.")).message(), "Broken.");
    const auto inner = std::make_exception_ptr(std::runtime_error("cause"));
    // Exception pointers are equal only when they refer to the same exception object, so this
    // shows that the cause is carried along and not thrown anew.
    const SemblaException outer(QStringLiteral("Outer."), inner);
    EXPECT_EQ(outer.inner(), inner);
    EXPECT_EQ(vintrell::core::typeNameOf(outer), "SemblaException");
}

} // namespace
