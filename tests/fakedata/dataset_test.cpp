/*
 * Exercises the base data set and SeedNotifier through small derived classes that read the real
 * locale documents, so the expected keys and lists come from there. A typical test builds a data
 * set, gives it a Randomizer through SetRandom, then checks the returned values or the calls its
 * scripted source recorded. The randomizer has to be set before values are drawn, because a
 * missing one is made on the first read of Random(). The last tests check that one randomizer
 * reaches nested and registered data sets.
 */
#include "fakedata/dataset.h"

#include "fakedata/database.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

#include "scriptedsource.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

// Small data sets over the real locale documents, named the way the library's data sets are.
class Address : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Address";
    explicit Address(const QString &locale = "en") : DataSet(locale, ResolveCategory<Address>()) {}
};

class Company : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Company";
    explicit Company(const QString &locale = "en") : DataSet(locale, ResolveCategory<Company>()) {}
};

class PhoneNumbers : public DataSet
{
public:
    static constexpr std::string_view ClassName = "PhoneNumbers";
    static constexpr std::string_view DataCategory = "phone_number";
    explicit PhoneNumbers(const QString &locale = "en") : DataSet(locale, ResolveCategory<PhoneNumbers>()) {}
};

class Name : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Name";
    explicit Name(const QString &locale = "en") : DataSet(locale, ResolveCategory<Name>()) {}
};

class Finance : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Finance";
    explicit Finance(const QString &locale = "en") : DataSet(locale, ResolveCategory<Finance>()) {}
};

// Returns the randomizer and hands back its source through the parameter. Both refer to the same
// object, so a test can still fill rangeOffsets after SetRandom and read calls afterwards.
std::shared_ptr<Randomizer> scripted(std::shared_ptr<ScriptedSource> &source)
{
    source = std::make_shared<ScriptedSource>();
    return std::make_shared<Randomizer>(source);
}

TEST(DataSet, IsBoundToAnExistingLocaleAndItsCategory)
{
    EXPECT_EQ(DataSet("en_US").Locale(), "en_US");
    EXPECT_EQ(DataSet().Category(), "dataset");
    EXPECT_EQ(Address().Category(), "address");
    EXPECT_EQ(PhoneNumbers().Category(), "phone_number");
    // An unknown code, a wrong letter case and a hyphen in place of the underscore are each
    // refused: a code is matched exactly, not folded to a near one.
    for (const char *code : {"xx", "EN", "en-US", ""}) {
        try {
            Address a(QString::fromLatin1(code));
            ADD_FAILURE() << code;
        } catch (const SemblaException &e) {
            EXPECT_EQ(e.message(), QString("The locale '%1' does not exist. To see all available locales visit "
                                           "https://vintrell.example/fake-data/locales.")
                                       .arg(code));
        }
    }
}

TEST(DataSet, ReadsValuesObjectsAndListsWithTheEnglishFallback)
{
    Name name("en");
    ASSERT_TRUE(name.GetArray("title.job"));
    EXPECT_GT(name.GetArray("title.job")->Count(), 0);
    ASSERT_TRUE(name.GetObject("title"));
    EXPECT_TRUE(name.GetObject("title")->ContainsKey("job"));
    // A missing key gives null, but a key of the wrong kind throws: title is an object, so
    // GetArray refuses it, and first_name is not one, so GetObject does.
    EXPECT_EQ(name.GetArray("no_such_key"), nullptr);
    EXPECT_EQ(name.GetObject("no_such_key"), nullptr);
    EXPECT_THROW(name.GetArray("title"), SemblaException);
    EXPECT_THROW(name.GetObject("first_name"), SemblaException);
    EXPECT_TRUE(Address("ja").Get("building_number")); // answered from en
    EXPECT_TRUE(name.Get("address", "city")->ValueType() == BValueType::Array);

    EXPECT_TRUE(Name("pt_PT").HasKey("male_prefix", false));
    // With false as the last argument only the locale itself is asked, and de has no male_prefix.
    // With true the answer must be the one en gives.
    EXPECT_FALSE(Name("de").HasKey("male_prefix", false));
    EXPECT_EQ(Name("de").HasKey("male_prefix", true), Database::HasKey("name", "male_prefix", "en"));
}

TEST(DataSet, EmptyListGivesEmptyTextWithoutADraw)
{
    std::shared_ptr<ScriptedSource> source;
    Address address("pt_BR");
    address.SetRandom(scripted(source));
    const BArrayPtr list = address.GetArray("city_prefix");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 0);
    EXPECT_EQ(address.GetRandomArrayItem("city_prefix"), "");
    // No recorded call proves that the empty list returned before an index was drawn. A missing
    // key is a different case and throws.
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_THROW(address.GetRandomArrayItem("no_such_key"), SemblaException);
    EXPECT_THROW(address.GetFormattedValue("no_such_key"), SemblaException);
}

TEST(DataSet, RandomArrayItemDrawsOneIndex)
{
    std::shared_ptr<ScriptedSource> source;
    Address address("en");
    address.SetRandom(scripted(source));
    // The offset counts from the lower end of the range, so 1 on range(0, n) picks index 1. The
    // upper end is excluded, which is why the bound is Count() itself.
    source->rangeOffsets = {1};
    const BArrayPtr suffixes = address.GetArray("street_suffix");
    ASSERT_TRUE(suffixes && suffixes->Count() > 2);
    EXPECT_EQ(address.GetRandomArrayItem("street_suffix"), (*suffixes)[1]->StringValue());
    EXPECT_EQ(source->calls, QStringList{QString("range(0,%1)").arg(suffixes->Count())});
}

TEST(DataSet, FormattedValuesHaveEveryTokenAndPlaceholderReplaced)
{
    Address address("en");
    Company company("en");
    address.SetRandom(std::make_shared<Randomizer>(21));
    company.SetRandom(std::make_shared<Randomizer>(22));
    for (int i = 0; i < 40; ++i) {
        for (const QString &value : {address.GetFormattedValue("street_address"), address.GetFormattedValue("city"),
                                     address.GetFormattedValue("postcode"), address.GetFormattedValue("secondary_address"),
                                     company.GetFormattedValue("name")}) {
            EXPECT_FALSE(value.isEmpty());
            EXPECT_FALSE(value.contains("#{")) << value.toStdString();
            EXPECT_FALSE(value.contains(u'#')) << value.toStdString();
            EXPECT_FALSE(value.contains(u'?')) << value.toStdString();
        }
    }
}

TEST(DataSet, TokenCategoryIsCaseInsensitive)
{
    Address upper("en"), lower("en");
    // Both sets start from seed 5, so the texts can differ only if the letter case of the category
    // changes the lookup or the draws.
    upper.SetRandom(std::make_shared<Randomizer>(5));
    lower.SetRandom(std::make_shared<Randomizer>(5));
    const QString a = upper.ParseTokens("#{Name.last_name} lives at #{building_number}");
    const QString b = lower.ParseTokens("#{name.last_name} lives at #{building_number}");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.contains("#{"));
    EXPECT_THROW(upper.ParseTokens("#{name.title.job}"), SemblaException); // "title" is an object
}

TEST(DataSet, RandomBObjectGivesObjectsOnly)
{
    Finance finance("en");
    finance.SetRandom(std::make_shared<Randomizer>(3));
    const BObjectPtr currency = finance.GetRandomBObject("currency");
    ASSERT_TRUE(currency);
    EXPECT_TRUE(currency->ContainsKey("code"));
    EXPECT_EQ(finance.GetRandomBObject("account_type"), nullptr); // a list of texts
}

TEST(DataSet, SameSeedSameValues)
{
    auto run = [](int seed) {
        Address address("de");
        address.SetRandom(std::make_shared<Randomizer>(seed));
        QStringList out;
        for (int i = 0; i < 10; ++i)
            out << address.GetFormattedValue("street_address") << address.GetFormattedValue("postcode");
        return out;
    };
    EXPECT_EQ(run(8), run(8));
    EXPECT_NE(run(8), run(9));
}

TEST(DataSet, ValuesDoNotDependOnTheDefaultLocale)
{
    auto run = [] {
        Address address("tr");
        address.SetRandom(std::make_shared<Randomizer>(14));
        return QStringList{address.ParseTokens("#{NAME.FIRST_NAME} #{Name.Last_Name}"), address.GetFormattedValue("city"),
                           address.GetFormattedValue("postcode")};
    };
    // A default-constructed QLocale copies the current default. It is put back before the
    // comparison so that later tests do not inherit the German one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QStringList turkish = run();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = run();
    QLocale::setDefault(saved);
    EXPECT_EQ(turkish, german);
}

// A data set that owns another, as a hub's data sets do.
class Outer : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Outer";
    // m_notifier is inherited and so already exists when inner is initialised. Flow registers the
    // new Name and returns it, which lets the registration happen inside the initialiser.
    Outer() : DataSet("en", ResolveCategory<Outer>()), inner(m_notifier.Flow(std::make_shared<Name>("en"))) {}
    std::shared_ptr<Name> inner;
};

TEST(SeedNotifier, SetRandomReachesEveryRegisteredDataSet)
{
    auto outer = std::make_shared<Outer>();
    SeedNotifier hub;
    EXPECT_EQ(hub.Flow(outer), outer);
    auto extra = hub.Flow(std::make_shared<Address>("en"));
    hub.Flow(extra); // twice is allowed
    // The second Flow of extra adds another entry, so the count is outer plus extra twice. inner
    // is not counted: it is registered with outer, not with the hub.
    EXPECT_EQ(hub.Registry().size(), 3);

    auto r = std::make_shared<Randomizer>(1);
    hub.Notify(r);
    EXPECT_EQ(outer->Random(), r);
    EXPECT_EQ(outer->inner->Random(), r);
    EXPECT_EQ(extra->Random(), r);
}

TEST(SeedNotifier, FirstReadOfRandomMakesOneRandomizerAndPassesItOn)
{
    Outer outer;
    // Nothing has called SetRandom, so this read creates the randomizer. Later reads must return
    // the same pointer and inner must share it, or the two would follow separate random sequences.
    const std::shared_ptr<Randomizer> made = outer.Random();
    ASSERT_TRUE(made);
    EXPECT_EQ(outer.Random(), made);
    EXPECT_EQ(outer.inner->Random(), made);
    auto replacement = std::make_shared<Randomizer>(4);
    outer.SetRandom(replacement);
    EXPECT_EQ(outer.inner->Random(), replacement);
}

} // namespace
