// National business, tax, bank and vehicle identifiers. Every check below is written from the
// published rule of the identifier, not from the code under test.

#include "fakedata/datasets/finance.h"
#include "fakedata/extensions/extensionsforbrazil.h"
#include "fakedata/extensions/extensionsforgreatbritainregistrationplate.h"
#include "fakedata/extensions/extensionsforpoland.h"
#include "fakedata/extensions/extensionsforportugal.h"
#include "fakedata/extensions/extensionsforunitedkingdom.h"
#include "fakedata/extensions/extensionsforunitedstates.h"
#include "fakedata/extensions/financeextensions.h"
#include "fakedata/extensions/taxnumbergenerator.h"
#include "fakedata/notimplementederror.h"

#include "fakedata/errors.h"

#include "tests/fakedata/datasettesting.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using namespace vintrell::fakedata::extensions;
using namespace vintrell::fakedata::testing;
using vintrell::core::DateTime;
using unitedkingdom::ExtensionsForGreatBritainRegistrationPlate;
using unitedkingdom::ExtensionsForUnitedKingdom;
using unitedkingdom::VatRegistrationNumberType;

namespace {

// The seeds run from 0 to 299 in each test that uses this bound, so the set of seeds tried does
// not change between runs.
constexpr int Seeds = 300;

// Skips whatever is not a digit, so the validators below take formatted and bare numbers alike:
// "11.222.333/0001-81" yields fourteen values.
std::vector<int> digitsOf(const QString &text)
{
    std::vector<int> digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.push_back(c.digitValue());
    }
    return digits;
}

// The loop runs over the weights, so digits past the last weight, such as a check digit, stay out
// of the sum. The caller must supply at least as many digits as weights, because the index is not
// checked.
int weighted(const std::vector<int> &digits, const std::vector<int> &weights)
{
    int sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i)
        sum += digits[i] * weights[i];
    return sum;
}

// Anchors the pattern at both ends, so a number embedded in longer text does not pass. The anchors
// are joined on without a group, so a pattern with a top-level alternative has to bring its own
// parentheses.
bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(text).hasMatch();
}

// UK VAT: digits weighted 8..2 plus the two check digits give a multiple of 97.
bool validUkVat(const QString &sevenDigits, int check)
{
    // For 0001234 the sum is 1*5 + 2*4 + 3*3 + 4*2 = 30, and 30 + 67 = 97 passes.
    return (weighted(digitsOf(sevenDigits), {8, 7, 6, 5, 4, 3, 2}) + check) % 97 == 0;
}

// Polish NIP: weights 6 5 7 2 3 4 5 6 7, remainder mod 11 is the tenth digit and never 10.
bool validNip(const QString &nip)
{
    const auto d = digitsOf(nip);
    // The length test comes first so that d[9] exists. A remainder of 10 equals no single digit,
    // so such a number is rejected without a case of its own.
    return d.size() == 10 && weighted(d, {6, 5, 7, 2, 3, 4, 5, 6, 7}) % 11 == d[9];
}

// Picks the weights by length, eight for nine digits and thirteen for fourteen, which leaves the
// last digit out of the sum for the comparison. Taking mod 10 after mod 11 turns a remainder of 10
// into check digit 0. Other lengths are invalid.
bool validRegon(const QString &regon)
{
    const auto d = digitsOf(regon);
    std::vector<int> weights;
    if (d.size() == 9)
        weights = {8, 9, 2, 3, 4, 5, 6, 7};
    else if (d.size() == 14)
        weights = {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};
    else
        return false;
    return weighted(d, weights) % 11 % 10 == d.back();
}

// Brazilian CNPJ with the usual left-to-right weights.
bool validCnpj(const QString &cnpj)
{
    const auto d = digitsOf(cnpj);
    if (d.size() != 14)
        return false;
    const int r1 = weighted(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    // The thirteenth weight brings the first check digit into the second sum. For
    // 11.222.333/0001-81 the sums are 102 and 120, the remainders 3 and 10, and the check digits
    // 11 - 3 = 8 and 11 - 10 = 1.
    const int r2 = weighted(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    return d[12] == (r1 < 2 ? 0 : 11 - r1) && d[13] == (r2 < 2 ? 0 : 11 - r2);
}

// Portuguese NIF/NIPC: weights 9..2 over eight digits, check 11 - r (0 for r < 2).
bool validPortugueseTaxNumber(const QString &number)
{
    const auto d = digitsOf(number);
    if (d.size() != 9)
        return false;
    const int r = weighted(d, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both map to 0.
    return d[8] == (r < 2 ? 0 : 11 - r);
}

// Gives each data set a generator of its own, so two data sets made from one seed do not consume
// each other's draws. The caller owns the result and must keep the pointer alive while it uses a
// reference to the object.
template <typename T>
std::unique_ptr<T> seeded(int seed)
{
    auto dataSet = std::make_unique<T>();
    dataSet->SetRandom(std::make_shared<Randomizer>(seed));
    return dataSet;
}

TEST(UkVat, ChecksumOfTheWorkedExample)
{
    EXPECT_EQ(ExtensionsForUnitedKingdom::CalculateChecksum(1234), 67);
    // The list includes both ends of the seven-digit range: 0 sums to 0 and needs check 0, while
    // 9999999 sums to 315, leaves 24 mod 97 and needs check 73.
    for (int n : {0, 1, 97, 1234, 4659513, 9999999}) {
        const int check = ExtensionsForUnitedKingdom::CalculateChecksum(n);
        // Padding to seven places matters because weighted() reads seven digits: 97 has to arrive
        // as 0000097.
        EXPECT_TRUE(validUkVat(QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0')), check)) << n;
        // The modulus alone would also accept a check that is 97 too high, such as 164 instead of
        // 67. The bounds keep the value within two digits.
        EXPECT_GE(check, 0);
        EXPECT_LT(check, 97);
    }
}

struct VatCase
{
    VatRegistrationNumberType type;
    bool separator;
    // Handed out in drawing order, each counted from the lower bound of the range being drawn.
    std::vector<long long> offsets;
    QString expected;
};

class UkVatNumber : public ::testing::TestWithParam<VatCase>
{
};

TEST_P(UkVatNumber, ReadsAsPublished)
{
    const VatCase &c = GetParam();
    std::shared_ptr<ScriptedSource> source;
    Finance finance;
    finance.SetRandom(scriptedRandomizer(source));
    // The pointer is empty until scriptedRandomizer fills it in, so the script can only be loaded
    // after that call.
    source->rangeOffsets.assign(c.offsets.begin(), c.offsets.end());
    EXPECT_EQ(ExtensionsForUnitedKingdom::VatNumber(finance, c.type, c.separator), c.expected);
}

// Branch traders take three more draws, one per digit of the suffix, so 0, 4, 2 gives 042.
// Government departments count from 000 and health authorities from 500: offset 499 yields 499 for
// the first and 999 for the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, UkVatNumber,
    ::testing::Values(VatCase{VatRegistrationNumberType::Standard, true, {1234}, QStringLiteral("GB 000 1234 67")},
                      VatCase{VatRegistrationNumberType::Standard, false, {1234}, QStringLiteral("GB000123467")},
                      VatCase{VatRegistrationNumberType::BranchTrader, true, {1234, 0, 4, 2},
                              QStringLiteral("GB 000 1234 67 042")},
                      VatCase{VatRegistrationNumberType::BranchTrader, false, {1234, 9, 9, 9},
                              QStringLiteral("GB000123467999")},
                      VatCase{VatRegistrationNumberType::GovernmentDepartment, false, {7}, QStringLiteral("GBGD007")},
                      VatCase{VatRegistrationNumberType::GovernmentDepartment, true, {499},
                              QStringLiteral("GB GD 499")},
                      VatCase{VatRegistrationNumberType::HealthAuthority, false, {0}, QStringLiteral("GBHA500")},
                      VatCase{VatRegistrationNumberType::HealthAuthority, true, {499}, QStringLiteral("GB HA 999")}));

TEST(UkVat, UndeclaredTypeFailsAfterDrawingTheNumber)
{
    std::shared_ptr<ScriptedSource> source;
    Finance finance;
    finance.SetRandom(scriptedRandomizer(source));
    try {
        ExtensionsForUnitedKingdom::VatNumber(finance, static_cast<VatRegistrationNumberType>(7));
        FAIL() << "an undeclared type was accepted";
    } catch (const NotImplementedError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("[7] is not a supported [VatRegistrationNumberType]."));
    }
    // The number is drawn before the type is examined. Rejecting the type earlier would leave this
    // log empty and fail the test, even with the same exception.
    EXPECT_EQ(source->calls, QStringList{QStringLiteral("range(0,10000000)")});
}

TEST(UkVat, GeneratedStandardNumbersPassModulus97)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        auto financeOwner = seeded<Finance>(seed);
        Finance &finance = *financeOwner;
        const QString vat = ExtensionsForUnitedKingdom::VatNumber(finance);
        // Stops at a wrong shape, because the next check cuts the text at fixed positions: three
        // digits from index 3, four from index 7 and the check from index 12.
        ASSERT_TRUE(matches(QStringLiteral("GB \\d{3} \\d{4} \\d{2}"), vat)) << vat.toStdString();
        EXPECT_TRUE(validUkVat(vat.mid(3, 3) + vat.mid(7, 4), vat.mid(12).toInt())) << vat.toStdString();
    }
}

TEST(UkBankAndInsurance, SortCodeAndNinoShapes)
{
    const QStringList forbidden{QStringLiteral("BG"), QStringLiteral("GB"), QStringLiteral("KN"),
                                QStringLiteral("NK"), QStringLiteral("NT"), QStringLiteral("TN"),
                                QStringLiteral("ZZ")};
    for (int seed = 0; seed < Seeds; ++seed) {
        auto financeOwner = seeded<Finance>(seed);
        Finance &finance = *financeOwner;
        EXPECT_TRUE(matches(QStringLiteral("\\d\\d-\\d\\d-\\d\\d"), ExtensionsForUnitedKingdom::SortCode(finance)));
        EXPECT_TRUE(matches(QStringLiteral("\\d{6}"), ExtensionsForUnitedKingdom::SortCode(finance, false)));
        // The spaced and plain forms come from successive draws on one data set. They are not two
        // spellings of one number, so each is checked on its own.
        const QString spaced = ExtensionsForUnitedKingdom::Nino(finance);
        ASSERT_TRUE(matches(QStringLiteral("[A-Z]{2} \\d\\d \\d\\d \\d\\d [A-D]"), spaced)) << spaced.toStdString();
        const QString plain = ExtensionsForUnitedKingdom::Nino(finance, false);
        ASSERT_TRUE(matches(QStringLiteral("[A-Z]{2}\\d{6}[A-D]"), plain)) << plain.toStdString();
        for (const QString &nino : {spaced, plain}) {
            const QString prefix = nino.left(2);
            EXPECT_FALSE(forbidden.contains(prefix)) << nino.toStdString();
            // O may open a prefix but not close it, which is why the alphabet below still contains
            // it.
            EXPECT_NE(prefix[1], u'O') << nino.toStdString();
            for (const QChar c : prefix)
                EXPECT_TRUE(QStringLiteral("ABCEGHJKLMNOPRSTWXYZ").contains(c)) << nino.toStdString();
        }
    }
}

// Scripts the two prefix letters and pins how unusable pairs are replaced. O in second place
// becomes X, and OO becomes XX, though O before another letter stays. A forbidden pair such as TN
// or ZZ is replaced as a whole by CE.
TEST(UkBankAndInsurance, NinoPrefixRules)
{
    struct Case
    {
        std::vector<long long> letters; // offsets into "ABCEGHJKLMNOPRSTWXYZ"
        QString prefix;
    };
    const QString alphabet = QStringLiteral("ABCEGHJKLMNOPRSTWXYZ");
    const auto at = [&](QChar c) { return static_cast<long long>(alphabet.indexOf(c)); };
    const std::vector<Case> cases{{{at(u'O'), at(u'O')}, QStringLiteral("XX")},
                                  {{at(u'A'), at(u'O')}, QStringLiteral("AX")},
                                  {{at(u'O'), at(u'A')}, QStringLiteral("OA")},
                                  {{at(u'T'), at(u'N')}, QStringLiteral("CE")},
                                  {{at(u'N'), at(u'T')}, QStringLiteral("CE")},
                                  {{at(u'Z'), at(u'Z')}, QStringLiteral("CE")},
                                  {{at(u'K'), at(u'N')}, QStringLiteral("CE")}};
    for (const Case &c : cases) {
        std::shared_ptr<ScriptedSource> source;
        Finance finance;
        finance.SetRandom(scriptedRandomizer(source));
        // After the two prefix letters comes the suffix, where offset 2 from A gives C, and only
        // then the six digits. The script follows this drawing order, not the order of the printed
        // text.
        source->rangeOffsets = {c.letters[0], c.letters[1], 2, 1, 2, 3, 4, 5, 6};
        const QString nino = ExtensionsForUnitedKingdom::Nino(finance);
        EXPECT_EQ(nino, c.prefix + QStringLiteral(" 12 34 56 C")) << nino.toStdString();
    }
}

TEST(UkCountry, ComesFromTheBritishListWhateverTheLocale)
{
    const QStringList countries = localeList(QStringLiteral("address"), QStringLiteral("uk_country"),
                                             QStringLiteral("en_GB"));
    // With an empty list each lookup below would fail and hide the real cause, so the test stops
    // here.
    ASSERT_FALSE(countries.isEmpty());
    for (const QString &locale : {QStringLiteral("de"), QStringLiteral("ja"), QStringLiteral("en")}) {
        Address address(locale);
        address.SetRandom(std::make_shared<Randomizer>(5));
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(countries.contains(ExtensionsForUnitedKingdom::CountryOfUnitedKingdom(address)));
    }
}

struct AgeCase
{
    DateTime date;
    QString age;
};

class PlateAge : public ::testing::TestWithParam<AgeCase>
{
};

// March to August gives the last two digits of the year, September to December adds 50, and
// January and February still count with the previous September. So 15 January 2005 belongs to
// 2004: 4 + 50 = 54. The same code must stand at positions 2 and 3 of generated plates, whatever
// else is drawn.
TEST_P(PlateAge, FollowsTheRegistrationHalfYear)
{
    EXPECT_EQ(ExtensionsForGreatBritainRegistrationPlate::AgeIdentifier(GetParam().date), GetParam().age);
    Vehicle vehicle;
    vehicle.SetRandom(std::make_shared<Randomizer>(11));
    for (int i = 0; i < 20; ++i) {
        const QString plate = ExtensionsForGreatBritainRegistrationPlate::GenerateCurrentStylePlates(vehicle, GetParam().date);
        EXPECT_EQ(plate.mid(2, 2), GetParam().age) << plate.toStdString();
    }
}

// Several dates sit right at the March and September changes. September 2050 gives 50 + 50 = 100,
// of which 00 remains, and that code lasts to the end of February 2051.
INSTANTIATE_TEST_SUITE_P(Dates, PlateAge,
                         ::testing::Values(AgeCase{DateTime(2005, 1, 15), QStringLiteral("54")},
                                           AgeCase{DateTime(2005, 9, 15), QStringLiteral("55")},
                                           AgeCase{DateTime(2005, 5, 15), QStringLiteral("05")},
                                           AgeCase{DateTime(2001, 9, 1), QStringLiteral("51")},
                                           AgeCase{DateTime(2002, 2, 28), QStringLiteral("51")},
                                           AgeCase{DateTime(2002, 3, 1), QStringLiteral("02")},
                                           AgeCase{DateTime(2049, 12, 31), QStringLiteral("99")},
                                           AgeCase{DateTime(2050, 1, 1), QStringLiteral("99")},
                                           AgeCase{DateTime(2050, 3, 1), QStringLiteral("50")},
                                           AgeCase{DateTime(2050, 9, 1), QStringLiteral("00")},
                                           AgeCase{DateTime(2051, 2, 28), QStringLiteral("00")}));

TEST(GbPlate, ShapeAndLettersForManySeeds)
{
    const auto &table = ExtensionsForGreatBritainRegistrationPlate::SecondaryLocations();
    for (int seed = 0; seed < Seeds; ++seed) {
        auto vehicleOwner = seeded<Vehicle>(seed);
        Vehicle &vehicle = *vehicleOwner;
        // These are the first and last dates the scheme accepts, so the draws are spread over its
        // whole span.
        const QString plate = ExtensionsForGreatBritainRegistrationPlate::GbRegistrationPlate(
            vehicle, DateTime(2001, 9, 1), DateTime(2051, 2, 28));
        ASSERT_TRUE(matches(QStringLiteral("[A-Z]{2}\\d\\d[A-Z]{3}"), plate)) << plate.toStdString();
        EXPECT_TRUE(QStringLiteral("ABCDEFGHKLMNOPRSVWXY").contains(plate[0]));
        // After X the second letter depends on the date and lies between A and F, so it is not
        // looked up in the table.
        if (plate[0] != u'X') {
            const auto allowed = table.at(plate[0].unicode());
            EXPECT_NE(allowed.find(plate[1].unicode()), std::u16string_view::npos) << plate.toStdString();
        } else {
            EXPECT_TRUE(QStringLiteral("ABCDEF").contains(plate[1]));
        }
        const QString sequence = plate.mid(4);
        // The three sequence letters must differ pairwise; comparing neighbours alone would let
        // ABA through.
        EXPECT_NE(sequence[0], sequence[1]);
        EXPECT_NE(sequence[0], sequence[2]);
        EXPECT_NE(sequence[1], sequence[2]);
        EXPECT_FALSE(sequence.contains(u'I') || sequence.contains(u'Q')) << plate.toStdString();
        EXPECT_FALSE(plate.startsWith(QStringLiteral("SN07")));
    }
}

TEST(GbPlate, XAreaLetterFollowsTheMonthAndSn07IsReplaced)
{
    const QString primaries = QStringLiteral("ABCDEFGHKLMNOPRSVWXY");
    // Indexed by month - 1. The letters restart at A in March and in September, in step with the
    // age code, so January and February carry E and F as the fifth and sixth months of the
    // half-year begun in September.
    const QString xLetters = QStringLiteral("EFABCDEFABCD");
    for (int month = 1; month <= 12; ++month) {
        std::shared_ptr<ScriptedSource> source;
        Vehicle vehicle;
        vehicle.SetRandom(scriptedRandomizer(source));
        source->rangeOffsets = {primaries.indexOf(u'X')};
        const QString plate =
            ExtensionsForGreatBritainRegistrationPlate::GenerateCurrentStylePlates(vehicle, DateTime(2010, month, 10));
        EXPECT_EQ(plate[1], xLetters[month - 1]) << month;
        // One draw for the area, none for the X letter, then the three sequence letters.
        EXPECT_EQ(source->calls.size(), 4) << source->calls.join(u' ').toStdString();
    }

    std::shared_ptr<ScriptedSource> source;
    Vehicle vehicle;
    vehicle.SetRandom(scriptedRandomizer(source));
    // Two draws steer the plate to SN: index 15 for S among the first letters, then 12 for N among
    // those that may follow S. April 2007 adds the age 07 and completes the combination that gets
    // replaced. Both strings must keep the order of the generator's own letter lists, or the
    // offsets pick other letters.
    source->rangeOffsets = {primaries.indexOf(u'S'), QStringLiteral("ABCDEFGHJKLMNOPRSTVWXY").indexOf(u'N')};
    const QString plate = ExtensionsForGreatBritainRegistrationPlate::GenerateCurrentStylePlates(vehicle, DateTime(2007, 4, 2));
    EXPECT_TRUE(plate.startsWith(QStringLiteral("TN07"))) << plate.toStdString();
}

TEST(GbPlate, RegistrationDatesOutsideTheSchemeFail)
{
    struct Case
    {
        DateTime from;
        DateTime to;
        QString argument;
    };
    // The second case lies one second before the lower limit. The last lies one second after
    // midnight on 28 February 2051, so the upper limit is the start of that day, not its end. Its
    // dates are also in reverse order, yet the error is still the range error for dateFrom.
    const std::vector<Case> cases{{DateTime(2000, 1, 1), DateTime(2010, 1, 1), QStringLiteral("dateFrom")},
                                  {DateTime(2001, 8, 31, 23, 59, 59), DateTime(2010, 1, 1), QStringLiteral("dateFrom")},
                                  {DateTime(2010, 1, 1), DateTime(2051, 3, 1), QStringLiteral("dateTo")},
                                  {DateTime(2051, 2, 28, 0, 0, 1), DateTime(2010, 1, 1), QStringLiteral("dateFrom")}};
    for (const Case &c : cases) {
        Vehicle vehicle;
        try {
            ExtensionsForGreatBritainRegistrationPlate::GbRegistrationPlate(vehicle, c.from, c.to);
            // Records the miss without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.argument.toStdString() << " accepted";
        } catch (const ArgumentOutOfRangeError &e) {
            EXPECT_EQ(e.argument(), c.argument);
            EXPECT_EQ(e.message(),
                      QStringLiteral("Can only accept registration dates between 2001-09-01 and 2051-02-28."));
        }
    }
}

TEST(GbPlate, RegistrationDateLiesBetweenTheDatesInEitherOrder)
{
    const DateTime a(2010, 5, 20, 13, 0, 0);
    const DateTime b(2010, 6, 3, 8, 0, 0);
    for (int seed = 0; seed < 50; ++seed) {
        auto vehicleOwner = seeded<Vehicle>(seed);
        Vehicle &vehicle = *vehicleOwner;
        for (const auto &[from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            const DateTime day = ExtensionsForGreatBritainRegistrationPlate::GenerateRegistrationDate(vehicle, from, to);
            EXPECT_EQ(day.Ticks() % vintrell::core::TimeSpan::TicksPerDay, 0);
            // The result is a midnight, so it may fall before the 13:00 of the earlier date. The
            // lower bound is therefore the start of 20 May.
            EXPECT_GE(day.Ticks(), DateTime(2010, 5, 20).Ticks());
            EXPECT_LE(day.Ticks(), DateTime(2010, 6, 3).Ticks());
        }
    }
    std::shared_ptr<ScriptedSource> source;
    Vehicle vehicle;
    vehicle.SetRandom(scriptedRandomizer(source));
    source->rangeOffsets = {14};
    EXPECT_EQ(ExtensionsForGreatBritainRegistrationPlate::GenerateRegistrationDate(vehicle, b, a).Ticks(),
              DateTime(2010, 6, 3).Ticks());
    // The days are counted between dates without their times: 20 May to 3 June is 14 days, and one
    // more includes the last day. The raw times are only 13 days and 19 hours apart and would lose
    // a day. The upper bound of the range is excluded, so 14 is the largest offset.
    EXPECT_EQ(source->calls, QStringList{QStringLiteral("range(0,15)")});
}

TEST(CompanyNumbers, PassTheirCheckDigitsForManySeeds)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        auto companyOwner = seeded<Company>(seed);
        Company &company = *companyOwner;
        const QString nip = poland::ExtensionsForPoland::Nip(company);
        EXPECT_TRUE(matches(QStringLiteral("\\d{10}"), nip) && validNip(nip)) << nip.toStdString();

        const QString regon9 = poland::ExtensionsForPoland::Regon(company);
        EXPECT_TRUE(regon9.size() == 9 && validRegon(regon9)) << regon9.toStdString();
        const QString regon14 = poland::ExtensionsForPoland::Regon(company, poland::ExtensionsForPoland::RegonType::Regon14);
        EXPECT_TRUE(regon14.size() == 14 && validRegon(regon14)) << regon14.toStdString();
        const QString regonAny = poland::ExtensionsForPoland::Regon(company, poland::ExtensionsForPoland::RegonType::Random);
        EXPECT_TRUE((regonAny.size() == 9 || regonAny.size() == 14) && validRegon(regonAny)) << regonAny.toStdString();

        const QString cnpj = brazil::ExtensionsForBrazil::Cnpj(company);
        // The block before the check digits is fixed at 0001; the eight digits in front of it are
        // what varies, and the two checks follow from them.
        ASSERT_TRUE(matches(QStringLiteral("\\d\\d\\.\\d{3}\\.\\d{3}/0001-\\d\\d"), cnpj)) << cnpj.toStdString();
        EXPECT_TRUE(validCnpj(cnpj)) << cnpj.toStdString();
        const QString bare = brazil::ExtensionsForBrazil::Cnpj(company, false);
        EXPECT_TRUE(matches(QStringLiteral("\\d{8}0001\\d\\d"), bare) && validCnpj(bare)) << bare.toStdString();

        const QString nipc = portugal::ExtensionsForPortugal::Nipc(company);
        EXPECT_TRUE(QStringLiteral("5689").contains(nipc[0])) << nipc.toStdString();
        EXPECT_TRUE(validPortugueseTaxNumber(nipc)) << nipc.toStdString();

        EXPECT_TRUE(matches(QStringLiteral("\\d\\d-\\d{7}"), unitedstates::ExtensionsForUnitedStates::Ein(company)));
    }
}

TEST(CompanyNumbers, NipMovesTheNinthDigitWhenTheCheckWouldBeTen)
{
    // 1 2 3 4 5 6 7 8 0: 6+10+21+8+15+24+35+48+0 = 167, 167 mod 11 = 2 (no change).
    // 0 0 0 0 0 0 0 0 3: 21 mod 11 = 10, so the ninth digit becomes 4: 28 mod 11 = 6.
    // 0 0 0 0 0 0 0 4 9: 24+63 = 87, mod 11 = 10; the nine wraps to 0: 24 mod 11 = 2.
    struct Case
    {
        std::vector<long long> digits;
        QString nip;
    };
    const std::vector<Case> cases{{{1, 2, 3, 4, 5, 6, 7, 8, 0}, QStringLiteral("1234567802")},
                                  {{0, 0, 0, 0, 0, 0, 0, 0, 3}, QStringLiteral("0000000046")},
                                  {{0, 0, 0, 0, 0, 0, 0, 4, 9}, QStringLiteral("0000000402")}};
    for (const Case &c : cases) {
        std::shared_ptr<ScriptedSource> source;
        Company company;
        company.SetRandom(scriptedRandomizer(source));
        // Only nine digits are scripted. The tenth is computed, after the ninth has been moved if
        // need be.
        source->rangeOffsets.assign(c.digits.begin(), c.digits.end());
        EXPECT_EQ(poland::ExtensionsForPoland::Nip(company), c.nip);
        // Runs the expected text through the independent formula, so a wrong entry in the table is
        // noticed too.
        EXPECT_TRUE(validNip(c.nip));
    }
}

TEST(CompanyNumbers, RegonOfAnUnknownTypeIsAMissingKey)
{
    Company company;
    // An unknown type surfaces here as a failed lookup, unlike the undeclared VAT type above,
    // which raises NotImplementedError.
    EXPECT_THROW(poland::ExtensionsForPoland::Regon(company, static_cast<poland::ExtensionsForPoland::RegonType>(10)),
                 KeyNotFoundError);
}

TEST(CompanyNumbers, CnpjOfKnownDigits)
{
    // 11.222.333/0001-81 is the customary published example of a valid CNPJ.
    std::shared_ptr<ScriptedSource> source;
    Company company;
    company.SetRandom(scriptedRandomizer(source));
    // The first eight offsets form the leading digits. The four nines are drawn as well but do not
    // reach the text, where 0001 stands instead. The count of twelve calls pins these draws, since
    // dropping them would shift the later values obtained from the same seed.
    source->rangeOffsets = {1, 1, 2, 2, 2, 3, 3, 3, 9, 9, 9, 9};
    EXPECT_EQ(brazil::ExtensionsForBrazil::Cnpj(company), QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(source->calls.size(), 12);
}

TEST(TaxNumbers, CreateAppendsTheModulus11Check)
{
    struct Case
    {
        std::vector<int> digits;
        QString number;
    };
    // 50000000: 45 mod 11 = 1 -> 0. 12345678: 9+16+21+24+25+24+21+16 = 156, mod 11 = 2 -> 9.
    const std::vector<Case> cases{{{5, 0, 0, 0, 0, 0, 0, 0}, QStringLiteral("500000000")},
                                  {{1, 2, 3, 4, 5, 6, 7, 8}, QStringLiteral("123456789")},
                                  {{0, 0, 0, 0, 0, 0, 0, 0}, QStringLiteral("000000000")}};
    for (const Case &c : cases) {
        EXPECT_EQ(portugal::TaxNumberGenerator::Create(c.digits), c.number);
        EXPECT_TRUE(validPortugueseTaxNumber(c.number));
    }
    // The first list is too short. The second has the required eight entries but holds 10, which
    // is not a single digit.
    EXPECT_THROW(portugal::TaxNumberGenerator::Create({1, 2, 3}), vintrell::core::ArgumentError);
    EXPECT_THROW(portugal::TaxNumberGenerator::Create({1, 2, 3, 4, 5, 6, 7, 10}), vintrell::core::ArgumentError);
}

TEST(MaskedCards, ShowOnlyTheLastFourDigits)
{
    struct Case
    {
        QString separator;
        QString pattern;
    };
    const std::vector<Case> cases{{QStringLiteral("-"), QStringLiteral("\\*{4}-\\*{4}-\\*{4}-\\d{4}")},
                                  {QString(), QStringLiteral("\\*{12}\\d{4}")},
                                  {QStringLiteral(" "), QStringLiteral("\\*{4} \\*{4} \\*{4} \\d{4}")}};
    for (const Case &c : cases) {
        // Each case starts a fresh data set from the same seed, so none depends on draws made by
        // another.
        auto financeOwner = seeded<Finance>(3);
        Finance &finance = *financeOwner;
        EXPECT_TRUE(matches(c.pattern, extras::FinanceExtensions::CreditCardNumberObfuscated(finance, c.separator)));
    }
    auto financeOwner = seeded<Finance>(3);
    Finance &finance = *financeOwner;
    EXPECT_TRUE(matches(QStringLiteral("\\d{4}"), extras::FinanceExtensions::CreditCardNumberLastFourDigits(finance)));
}

TEST(Repeatability, SameSeedSameIdentifiers)
{
    const auto run = [](int seed) {
        auto companyOwner = seeded<Company>(seed);
        Company &company = *companyOwner;
        auto vehicleOwner = seeded<Vehicle>(seed);
        Vehicle &vehicle = *vehicleOwner;
        auto financeOwner = seeded<Finance>(seed);
        Finance &finance = *financeOwner;
        // Entries of a braced list are evaluated from left to right, so Nino draws from the shared
        // finance data set before VatNumber does. As ordinary function arguments they would have
        // no fixed order, and the two runs could not be relied on to match.
        return QStringList{poland::ExtensionsForPoland::Nip(company), brazil::ExtensionsForBrazil::Cnpj(company),
                           ExtensionsForGreatBritainRegistrationPlate::GbRegistrationPlate(vehicle, DateTime(2001, 9, 1),
                                                                                           DateTime(2030, 1, 1)),
                           ExtensionsForUnitedKingdom::Nino(finance), ExtensionsForUnitedKingdom::VatNumber(finance)};
    };
    EXPECT_EQ(run(42), run(42));
    // One differing entry is enough here; the test does not demand that each identifier changes
    // with the seed.
    EXPECT_NE(run(42), run(43));
}

} // namespace
