/*
 * Checks the Address, Company and Commerce data sets in two ways. With many seeds it tests the
 * shape and bounds of results against lists read from the locale documents; with a ScriptedSource
 * it fixes the draws and compares exact texts and recorded calls. The order of draws is therefore
 * part of what is tested: adding, dropping or moving one changes the results for a given seed. Two
 * tests run a pair of data sets side by side from equal seeds, to show that a direct method and
 * its template form use the same draws.
 */
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/commerce.h"
#include "fakedata/datasets/company.h"

#include "core/error.h"
#include "fakedata/errors.h"

#include "tests/fakedata/datasettesting.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using namespace vintrell::fakedata::testing;

namespace {

// Searches anywhere in the text, so a pattern has to carry its own ^ and $ to test the whole of
// it.
bool matches(const char *pattern, const QString &text)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

TEST(Address, EnglishCitiesHaveOneOfFourShapes)
{
    Address address;
    const QStringList prefixes = localeList("address", "city_prefix");
    const QStringList suffixes = localeList("address", "city_suffix");
    const QStringList firsts = localeList("name", "first_name");
    const QStringList lasts = localeList("name", "last_name");
    const auto isName = [&](const QString &n) { return firsts.contains(n) || lasts.contains(n); };
    for (int seed = 0; seed < 200; ++seed) {
        address.SetRandom(std::make_shared<Randomizer>(seed));
        const QString city = address.City();
        bool known = false;
        for (const QString &p : prefixes) {
            for (const QString &s : suffixes) {
                // Cuts away the prefix, its space and the suffix and looks up the rest. With
                // prefix North and suffix ville, "North Annaville" has 15 characters, so mid takes
                // 15 - 5 - 1 - 5 = 4 of them from position 6, which is Anna.
                known = known || (city.startsWith(p + ' ') && city.endsWith(s) &&
                                  isName(city.mid(p.size() + 1, city.size() - p.size() - 1 - s.size())));
            }
            known = known || (city.startsWith(p + ' ') && isName(city.mid(p.size() + 1)));
        }
        for (const QString &s : suffixes)
            known = known || (city.endsWith(s) && isName(city.left(city.size() - s.size())));
        EXPECT_TRUE(known) << city.toStdString();
    }
}

TEST(Address, ZipCodesFollowTheFormat)
{
    Address address;
    for (int seed = 0; seed < 100; ++seed) {
        address.SetRandom(std::make_shared<Randomizer>(seed));
        EXPECT_TRUE(matches("^\\d{5}(-\\d{4})?$", address.ZipCode()));
        // In a format each ? becomes a capital letter and each # a digit. The backslash keeps the
        // two question marks and the hyphen from being read as a trigraph.
        EXPECT_TRUE(matches("^[A-Z]{2}-\\d{3}$", address.ZipCode(QStringLiteral("?\?-###"))));
    }
}

TEST(Address, DirectionsKeepToTheirHalfOfTheList)
{
    Address address;
    const QStringList cardinal{"North", "East", "South", "West"};
    const QStringList ordinal{"Northeast", "Northwest", "Southeast", "Southwest"};
    std::shared_ptr<ScriptedSource> source;
    address.SetRandom(scriptedRandomizer(source));
    address.CardinalDirection();
    address.OrdinalDirection(true);
    // Both kinds of direction index one list: 0 to 3 and 4 to 7, the upper ends being excluded.
    // The second call asks for the short form, which must not move the range.
    EXPECT_EQ(source->calls, QStringList({"range(0,4)", "range(4,8)"}));
    for (int seed = 0; seed < 100; ++seed) {
        address.SetRandom(std::make_shared<Randomizer>(seed));
        EXPECT_TRUE(cardinal.contains(address.CardinalDirection()));
        EXPECT_TRUE(ordinal.contains(address.OrdinalDirection()));
        EXPECT_TRUE(matches("^(N|E|S|W)$", address.CardinalDirection(true)));
        EXPECT_TRUE(matches("^(NE|NW|SE|SW)$", address.OrdinalDirection(true)));
        const QString direction = address.Direction();
        EXPECT_TRUE(cardinal.contains(direction) || ordinal.contains(direction)) << direction.toStdString();
    }
}

TEST(Address, CoordinatesHaveAtMostFourDecimals)
{
    Address address;
    for (int seed = 0; seed < 300; ++seed) {
        address.SetRandom(std::make_shared<Randomizer>(seed));
        for (const double value : {address.Latitude(-90, 90), address.Longitude(-180, 180)}) {
            // A value with at most four decimals becomes a whole number here, up to the small
            // error of binary fractions that 1e-6 allows for.
            const double scaled = value * 10000.0;
            EXPECT_NEAR(scaled, std::nearbyint(scaled), 1e-6) << value;
        }
        const double lat = address.Latitude();
        EXPECT_TRUE(lat >= -90 && lat <= 90);
    }
    // Halves go to the even neighbour: 0.00025 and 0.00045 scale to exactly 2.5 and 4.5.
    std::shared_ptr<ScriptedSource> source;
    address.SetRandom(scriptedRandomizer(source));
    source->doubles = {0.00025, 0.00045, 0.00035};
    // Over the range 0 to 1 the result is the drawn double after rounding. The third draw shows
    // that halves are not simply cut off: 0.00035 scales to about 3.5 and goes up to 4, giving
    // 0.0004.
    EXPECT_EQ(address.Latitude(0, 1), 0.0002);
    EXPECT_EQ(address.Latitude(0, 1), 0.0004);
    EXPECT_EQ(address.Latitude(0, 1), 0.0004);
    EXPECT_EQ(source->calls, QStringList({"double", "double", "double"}));
}

TEST(Address, FullAddressDrawsStreetCityCountryAndCountryCodesCheckTheFormat)
{
    Address address;
    address.SetRandom(std::make_shared<Randomizer>(8));
    const QStringList countries = localeList("address", "country");
    for (int i = 0; i < 50; ++i) {
        const QStringList parts = address.FullAddress().split(QStringLiteral(", "));
        ASSERT_GE(parts.size(), 3);
        // A country name may itself contain a comma and a space, so the parts after the street and
        // the city are joined again before the lookup.
        EXPECT_TRUE(countries.contains(parts.mid(2).join(QStringLiteral(", "))));
        EXPECT_TRUE(matches("^[A-Z]{2}$", address.CountryCode(Iso3166Format::Alpha2)));
        EXPECT_TRUE(matches("^[A-Z]{3}$", address.CountryCode(Iso3166Format::Alpha3)));
        EXPECT_FALSE(address.StreetAddress(true).contains(u'#'));
    }
    try {
        // The cast makes a value that is not a known format. It has to be refused with an error
        // that names the argument, not answered with some code.
        address.CountryCode(static_cast<Iso3166Format>(4));
        FAIL() << "an unknown format was accepted";
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "Invalid country code");
        EXPECT_EQ(e.argument(), "format");
    }
}

TEST(Address, EngineValuesAreFilledForEveryLocale)
{
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Address address(code);
        address.SetRandom(std::make_shared<Randomizer>(2));
        for (int i = 0; i < 10; ++i) {
            const std::vector<std::function<QString()>> draws{
                [&] { return address.StreetAddress(); }, [&] { return address.SecondaryAddress(); },
                [&] { return address.City(); },          [&] { return address.ZipCode(); },
                [&] { return address.Country(); },       [&] { return address.State(); }};
            for (std::size_t k = 0; k < draws.size(); ++k) {
                QString value;
                try {
                    value = draws[k]();
                } catch (const std::exception &e) {
                    // An exception is recorded and the loop goes on, so one failing locale or
                    // method does not hide the others; k tells which draw it was.
                    ADD_FAILURE() << code.toStdString() << " value " << k << ": " << e.what();
                    continue;
                }
                EXPECT_FALSE(value.contains(QStringLiteral("#{"))) << code.toStdString() << " " << value.toStdString();
                EXPECT_FALSE(value.contains(u'#')) << code.toStdString() << " " << value.toStdString();
            }
        }
    }
}

TEST(Company, CompanyNameTemplatesDrawLastNamesLeftToRight)
{
    Company company;
    const QStringList lasts = localeList("name", "last_name");
    const QStringList suffixes = company.Suffixes();
    std::shared_ptr<ScriptedSource> source;
    company.SetRandom(scriptedRandomizer(source));
    // Template 2 is given, so nothing is drawn to choose it, and the three offsets go to the three
    // last names in reading order.
    source->rangeOffsets = {3, 4, 5};
    EXPECT_EQ(company.CompanyName(2), lasts.at(3) + ", " + lasts.at(4) + " and " + lasts.at(5));
    EXPECT_EQ(rangeDraws(source->calls), 3);

    source->calls.clear();
    // Without an argument the first draw picks among three templates: offset 1 means two names
    // with a dash, and 7 and 8 are the names. The calls were cleared so that first() belongs to
    // this company name.
    source->rangeOffsets = {1, 7, 8};
    EXPECT_EQ(company.CompanyName(), lasts.at(7) + " - " + lasts.at(8));
    EXPECT_EQ(source->calls.first(), "range(0,3)");

    source->rangeOffsets = {0, 9, 1};
    EXPECT_EQ(company.CompanyName(), lasts.at(9) + ' ' + suffixes.at(1));

    EXPECT_THROW(company.CompanyName(3), ArgumentOutOfRangeError);
    EXPECT_THROW(company.CompanyName(-1), ArgumentOutOfRangeError);
    EXPECT_TRUE(matches("^\\S+ - \\S+$", company.CompanyName(QStringLiteral("{{name.lastName}} - {{name.lastName}}"))));
}

/// A company whose suffixes hold a template call, as a document or a derived data set may.
class TemplateSuffixCompany : public Company
{
public:
    using Company::Get;
    // Replaces just the company suffix list and leaves other lookups to Company. The second entry
    // calls companySuffix again, so an expansion may nest several levels deep, and its last brace
    // belongs to no call. The using declaration keeps the other Get overloads visible, which this
    // override would otherwise hide.
    BValuePtr Get(const QString &category, const QString &path) const override
    {
        if (category == u"company" && path == u"suffix") {
            auto list = std::make_shared<BArray>();
            list->Add(std::make_shared<BValue>(QStringLiteral("{{name.lastName}} Group")));
            list->Add(std::make_shared<BValue>(QStringLiteral("& {{company.companySuffix}}s}")));
            return list;
        }
        return Company::Get(category, path);
    }
};

TEST(Company, ASuffixHoldingATemplateCallIsExpandedAsTheTemplateExpandsIt)
{
    // The fixed templates are built pick by pick only while no pick can hold another call; a
    // suffix that does is expanded (or refused) exactly as the template text would be.
    for (int seed = 0; seed < 40; ++seed) {
        TemplateSuffixCompany company;
        company.SetRandom(std::make_shared<Randomizer>(seed));
        TemplateSuffixCompany reference;
        reference.SetRandom(std::make_shared<Randomizer>(seed));
        QString name;
        QString expected;
        try {
            // A bare 0 is also a null pointer constant and could become a QString; the explicit
            // optional selects the overload that takes a template index.
            name = company.CompanyName(std::optional<int>(0));
        } catch (const std::exception &e) {
            name = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
        }
        try {
            expected = reference.CompanyName(QStringLiteral("{{name.lastName}} {{company.companySuffix}}"));
        } catch (const std::exception &e) {
            expected = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
        }
        EXPECT_EQ(name, expected) << seed;
        EXPECT_FALSE(name.contains(QStringLiteral("{{name"))) << name.toStdString();
        // Equal next numbers show that both sides consumed the same draws, even where both failed.
        // The wide range makes a chance match unlikely.
        EXPECT_EQ(company.Random()->Number(0, 1 << 30), reference.Random()->Number(0, 1 << 30)) << seed;
    }
}

TEST(Company, EveryLocaleHasCompanyNamesAndPhrases)
{
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Company company(code);
        company.SetRandom(std::make_shared<Randomizer>(3));
        for (int i = 0; i < 10; ++i) {
            const QString name = company.CompanyName();
            EXPECT_FALSE(name.trimmed().isEmpty() || name.contains(u'{')) << code.toStdString();
        }
        EXPECT_EQ(company.CatchPhrase().count(u' ') >= 2, true);
        EXPECT_EQ(company.Bs().count(u' ') >= 2, true);
    }
}

TEST(Company, PhrasesDrawTheirWordsInOrder)
{
    Company company;
    std::shared_ptr<ScriptedSource> source;
    company.SetRandom(scriptedRandomizer(source));
    // One script serves both calls: CatchPhrase uses 1 to 3 and Bs goes on with 4 to 6, which
    // fixes the order in which the lists are drawn from.
    source->rangeOffsets = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(company.CatchPhrase(), localeList("company", "adjective").at(1) + ' ' +
                                         localeList("company", "descriptor").at(2) + ' ' +
                                         localeList("company", "noun").at(3));
    EXPECT_EQ(company.Bs(), localeList("company", "bs_verb").at(4) + ' ' + localeList("company", "bs_adjective").at(5) +
                                ' ' + localeList("company", "bs_noun").at(6));
}

TEST(Commerce, DepartmentsJoinWithCommasAndAnAmpersand)
{
    Commerce commerce;
    const QStringList departments = localeList("commerce", "department");
    std::shared_ptr<ScriptedSource> source;
    commerce.SetRandom(scriptedRandomizer(source));
    // With false the number of departments is drawn first. Its range runs from 1 up to but not
    // including 2, so offset 0 gives one department, and 4 picks it.
    source->rangeOffsets = {0, 4};
    EXPECT_EQ(commerce.Department(1, false), departments.at(4));
    EXPECT_EQ(source->calls, QStringList({"range(1,2)", QStringLiteral("range(0,%1)").arg(departments.size())}));
    // With true the count is the given 3 and is not drawn, so the offsets all pick departments.
    source->rangeOffsets = {1, 2, 3};
    EXPECT_EQ(commerce.Department(3, true), departments.at(1) + ", " + departments.at(2) + " & " + departments.at(3));
    EXPECT_THROW(commerce.Department(0, true), ArgumentOutOfRangeError);
    for (int seed = 0; seed < 50; ++seed) {
        commerce.SetRandom(std::make_shared<Randomizer>(seed));
        EXPECT_TRUE(departments.contains(commerce.Department(1, false)));
    }
}

TEST(Commerce, PricesAndProducts)
{
    Commerce commerce;
    for (int seed = 0; seed < 200; ++seed) {
        commerce.SetRandom(std::make_shared<Randomizer>(seed));
        const QString price = commerce.Price(1, 1000, 2, QStringLiteral("$"));
        ASSERT_TRUE(matches("^\\$\\d+(\\.\\d{1,2})?$", price)) << price.toStdString();
        const double value = price.mid(1).toDouble();
        EXPECT_TRUE(value >= 1 && value <= 1000) << value;
        EXPECT_EQ(commerce.ProductName().count(u' ') >= 2, true);
        EXPECT_TRUE(localeList("commerce", "color").contains(commerce.Color()));
    }
    std::shared_ptr<ScriptedSource> source;
    commerce.SetRandom(scriptedRandomizer(source));
    source->doubles = {0.5};
    EXPECT_EQ(commerce.Price(0, 5, 0, QStringLiteral("€")), "€2"); // 2.5 goes to the even 2
}

TEST(Commerce, EanCodesCarryTheGs1CheckDigit)
{
    struct Case
    {
        std::vector<int> digits;
        const char *code;
    };
    // Each row holds the digits to draw and the finished code. In the first, weights 1 and 3
    // alternate from the left and the sum is 89, so the check digit is 1 to reach 90. The second
    // starts with weight 3, sums to 86 and needs 4.
    const std::vector<Case> cases{
        {{4, 0, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3}, "4006381333931"},
        {{9, 6, 3, 8, 5, 0, 7}, "96385074"},
    };
    for (const Case &c : cases) {
        Commerce commerce;
        std::shared_ptr<ScriptedSource> source;
        commerce.SetRandom(scriptedRandomizer(source));
        source->rangeOffsets.assign(c.digits.begin(), c.digits.end());
        EXPECT_EQ(c.digits.size() == 12 ? commerce.Ean13() : commerce.Ean8(), c.code);
        // The check digit is computed, not drawn: twelve draws for 13 digits, seven for 8.
        EXPECT_EQ(static_cast<std::size_t>(source->calls.size()), c.digits.size());
    }
    Commerce commerce;
    const auto gs1Valid = [](const QString &code) {
        int sum = 0;
        for (int i = 0; i < code.size(); ++i) {
            const int digit = code.at(code.size() - 1 - i).digitValue();
            // Counting from the right gives the check digit weight 1 at either length, so one
            // routine serves both. For 96385074 the sum is 4 + 86 = 90, which is valid.
            sum += digit * (i % 2 == 0 ? 1 : 3);
        }
        return sum % 10 == 0;
    };
    for (int seed = 0; seed < 200; ++seed) {
        commerce.SetRandom(std::make_shared<Randomizer>(seed));
        const QString ean13 = commerce.Ean13();
        const QString ean8 = commerce.Ean8();
        EXPECT_TRUE(ean13.size() == 13 && gs1Valid(ean13)) << ean13.toStdString();
        EXPECT_TRUE(ean8.size() == 8 && gs1Valid(ean8)) << ean8.toStdString();
    }
}

} // namespace

namespace {

TEST(Address, FormattedValuesMatchTheDataSetsOwnFormatting)
{
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("pt_BR"), QStringLiteral("ja")}) {
        Address cached(locale);
        Address plain(locale);
        cached.SetRandom(std::make_shared<Randomizer>(5));
        plain.SetRandom(std::make_shared<Randomizer>(5));
        for (int i = 0; i < 100; ++i) {
            // Both sets have seed 5 and must make the same calls in the same order. One extra draw
            // would shift the values after it, so ASSERT stops at the first difference.
            ASSERT_EQ(cached.City(), plain.GetFormattedValue(QStringLiteral("city")));
            ASSERT_EQ(cached.StreetAddress(), plain.GetFormattedValue(QStringLiteral("street_address")));
            ASSERT_EQ(cached.ZipCode(), plain.GetFormattedValue(QStringLiteral("postcode")));
            ASSERT_EQ(cached.Country(), plain.GetRandomArrayItem(QStringLiteral("country")));
        }
    }
}

} // namespace
