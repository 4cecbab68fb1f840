// National personal identity numbers. The checks are written from each number's published rule,
// independently of the code under test.

#include "fakedata/extensions/codicefiscalegenerator.h"
#include "fakedata/extensions/extensionsforbrazil.h"
#include "fakedata/extensions/extensionsforpoland.h"
#include "fakedata/extensions/extensionsforportugal.h"
#include "fakedata/extensions/extensionsforunitedstates.h"
#include "fakedata/extensions/personalidentityextensions.h"
#include "fakedata/extensions/personalnumbers.h"

#include "fakedata/datasets/finance.h"
#include "fakedata/detail/keptvalue.h"
#include "fakedata/errors.h"
#include "fakedata/person.h"

#include "tests/fakedata/datasettesting.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::extensions;
using namespace vintrell::fakedata::testing;
using vintrell::core::DateTime;

namespace {

// Number of seeds per generator loop. It exceeds the longest span of years handed to birthFor with
// it (250), so each year of such a span comes up at least once.
constexpr int Seeds = 300;

// Keeps the digits and drops separators such as dashes, dots and spaces, so the check rules can
// index digits by position whatever the printed form.
std::vector<int> digitsOf(const QString &text)
{
    std::vector<int> digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.push_back(c.digitValue());
    }
    return digits;
}

// Sums digit times weight for as many digits as there are weights; digits past the last weight are
// ignored, which is how a trailing check digit is left out. The index is not checked, so the
// vector must hold at least as many digits as weights.
int weighted(const std::vector<int> &digits, std::initializer_list<int> weights)
{
    int sum = 0;
    std::size_t i = 0;
    for (const int w : weights)
        sum += digits[i++] * w;
    return sum;
}

// The Luhn check: from the right, every second digit doubled (less 9 above 9); sum mod 10 is 0.
bool passesLuhn(const std::vector<int> &digits)
{
    int sum = 0;
    bool doubled = false;
    // The flag starts false, so the rightmost digit, the check digit itself, counts once. For
    // 9007143739 the terms from the right are 9+6+7+6+4+2+7+0+0+9 = 50, which passes.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, doubled = !doubled) {
        int v = *it * (doubled ? 2 : 1);
        sum += v > 9 ? v - 9 : v;
    }
    return sum % 10 == 0;
}

// Anchors the pattern at both ends so that extra characters around a number fail the match. The
// pattern is not wrapped in a group, so one with a top-level alternation would bind each anchor to
// a single branch.
bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(text).hasMatch();
}

/// Birth dates spread over 1900..2035 with a time of day, one per seed.
DateTime birthFor(int seed, int firstYear = 1900, int years = 136)
{
    // The day stays within 1..28, so it exists in whichever month the seed picks. Seed 299 with
    // the default span gives 1927-12-20 11:59:59.093: 299 % 136 = 27, 299 % 12 = 11, 299 % 28 = 19
    // and 2093 % 1000 = 93.
    return DateTime(firstYear + seed % years, 1 + seed % 12, 1 + seed % 28, seed % 24, seed % 60, seed % 60,
                    (seed * 7) % 1000);
}

// Even seeds are male and odd seeds female, so a loop over consecutive seeds alternates both
// parity rules.
Gender genderFor(int seed)
{
    return seed % 2 == 0 ? Gender::Male : Gender::Female;
}

// Runs the call and requires an ArgumentOutOfRangeError naming the given argument. Another
// exception type is not caught here and fails the test through the framework; an empty message
// means that only the argument name is compared.
template <typename F>
void expectOutOfRange(F &&call, const QString &argument, const QString &message)
{
    try {
        call();
        // Reached when the call returns normally. The failure is non-fatal, so the remaining
        // checks of the test still run.
        ADD_FAILURE() << "accepted; expected a failure on " << argument.toStdString();
    } catch (const ArgumentOutOfRangeError &e) {
        EXPECT_EQ(e.argument(), argument);
        if (!message.isEmpty()) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST(UnitedStatesSsn, ShapeAndTheSkippedArea)
{
    std::shared_ptr<ScriptedSource> source;
    auto random = scriptedRandomizer(source);
    // A scripted offset counts from the lower bound of the requested range: 1 + 665 = 666. The
    // generator has to step over that area, hence 667 in the result, while the two zero offsets
    // give the lowest group and serial, 01 and 0001.
    source->rangeOffsets = {665, 0, 0};
    EXPECT_EQ(unitedstates::GenerateSsn(*random), QStringLiteral("667-01-0001"));
    // Pins the number, order and bounds of the draws. Changing any of them would alter the numbers
    // a given seed produces even if their shape stayed right.
    EXPECT_EQ(source->calls,
              (QStringList{QStringLiteral("range(1,899)"), QStringLiteral("range(1,100)"), QStringLiteral("range(1,10000)")}));
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const QString ssn = unitedstates::GenerateSsn(r);
        EXPECT_TRUE(matches(QStringLiteral("\\d{3}-\\d\\d-\\d{4}"), ssn)) << ssn.toStdString();
        EXPECT_FALSE(ssn.startsWith(QStringLiteral("666")) || ssn.startsWith(QStringLiteral("000")));
        // In the dashed form the group sits at positions 4 and 5 and the serial starts at 7;
        // neither may be all zeros.
        EXPECT_FALSE(ssn.mid(4, 2) == QStringLiteral("00") || ssn.mid(7) == QStringLiteral("0000"));
    }
}

TEST(SwedenNumbers, LuhnOverTheLastTenDigitsAndTheCoordinationDay)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const DateTime born = birthFor(seed);
        // Offset 0 gives the ordinary number and 60 the coordination number, whose day field is
        // the birth day plus 60. Both are drawn from the same randomizer, one after the other.
        for (const int offset : {0, 60}) {
            const QString number = sweden::GenerateIndividualNumber(r, genderFor(seed), born, offset);
            ASSERT_TRUE(matches(QStringLiteral("\\d{12}"), number)) << number.toStdString();
            // The number is written with a four-digit year, but the Luhn rule covers the ten
            // digits after the century, so the first two are cut off.
            EXPECT_TRUE(passesLuhn(digitsOf(number.mid(2)))) << number.toStdString();
            EXPECT_EQ(number.left(6), QStringLiteral("%1%2").arg(born.Year()).arg(born.Month(), 2, 10, QLatin1Char('0')));
            EXPECT_EQ(number.mid(6, 2).toInt(), born.Day() + offset);
            // The eleventh digit, just before the Luhn digit, carries the gender: odd for male,
            // even for female.
            EXPECT_EQ(number.mid(10, 1).toInt() % 2, genderFor(seed) == Gender::Male ? 1 : 0) << number.toStdString();
            if (offset == 60) {
                // Days 1..31 moved up by 60 span 61..91, so a coordination day cannot be mistaken
                // for a calendar day.
                EXPECT_GE(number.mid(6, 2).toInt(), 61);
                EXPECT_LE(number.mid(6, 2).toInt(), 91);
            }
        }
    }
}

TEST(SwedenNumbers, KnownNumberAndUnknownGender)
{
    // 1990-07-14 12:00:00.370, gender digit 3: base "19900714373"; the Luhn digit of
    // "900714373" is 9 (9+0+0+7+2+4+6+7+6 = 41).
    std::shared_ptr<ScriptedSource> source;
    auto random = scriptedRandomizer(source);
    source->rangeOffsets = {2};
    const QString number =
        sweden::GenerateIndividualNumber(*random, Gender::Male, DateTime(1990, 7, 14, 12, 0, 0, 370));
    // The two digits after the date are the milliseconds divided by ten: 370 gives 37. Then come
    // the gender digit 3 and the check digit 9, since 41 + 9 = 50.
    EXPECT_EQ(number, QStringLiteral("199007143739"));
    EXPECT_TRUE(passesLuhn(digitsOf(number.mid(2))));
    // GetLuhn takes the nine digits without a check digit and returns the missing one. Here the
    // doubled and reduced terms are 7+1+2+2+2+8+9+8+5 = 44, and 6 brings them to 50.
    EXPECT_EQ(sweden::GetLuhn(QStringLiteral("811218987")), 6); // the common published example 811218-9876
    // The cast builds a value that is neither Male nor Female, to reach the branch that refuses
    // it.
    expectOutOfRange([&] { sweden::GenerateIndividualNumber(*random, static_cast<Gender>(5), DateTime(1990, 1, 1)); },
                     QStringLiteral("gender"), QStringLiteral("Gender not handled."));
}

// The first twelve digits are weighted and taken modulo 11; a remainder of 10 does not fit one
// digit and is written as 1. For 190010101001 the sum is 2+63+4+3+8+9 = 89, 89 % 11 = 1, so the
// thirteenth digit is 1.
bool validCnp(const QString &cnp)
{
    const auto d = digitsOf(cnp);
    // The length is tested first because weighted reads twelve digits and the next line a
    // thirteenth, without bounds checks.
    if (d.size() != 13)
        return false;
    const int r = weighted(d, {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9}) % 11;
    return d[12] == (r == 10 ? 1 : r);
}

TEST(RomaniaCnp, CenturyDigitAndCheck)
{
    struct Case
    {
        int year;
        Gender gender;
        QChar first;
    };
    // The first digit encodes century and gender together: 1 and 2 for the 1900s, 3 and 4 for the
    // 1800s, 5 and 6 for the 2000s, odd for male. The years sit on the edges of the centuries,
    // where an off-by-one comparison would show.
    const std::vector<Case> cases{{1899, Gender::Male, u'3'}, {1800, Gender::Female, u'4'}, {1900, Gender::Male, u'1'},
                                  {1999, Gender::Female, u'2'}, {2000, Gender::Male, u'5'}, {2099, Gender::Female, u'6'}};
    for (const Case &c : cases) {
        for (int seed = 0; seed < 40; ++seed) {
            Randomizer r(seed);
            const DateTime born(c.year, 1 + seed % 12, 1 + seed % 28);
            const QString cnp = romania::GenerateCnp(r, c.gender, born);
            ASSERT_EQ(cnp.size(), 13);
            EXPECT_EQ(cnp[0], c.first) << cnp.toStdString();
            EXPECT_EQ(cnp.mid(1, 6), born.toQDateTime().toString(QStringLiteral("yyMMdd")));
            // Characters 7 and 8 are the county code, accepted as 1..46 or 51 and 52. The three
            // digits after it are a serial that starts at 001, so 000 must not appear.
            const int county = cnp.mid(7, 2).toInt();
            EXPECT_TRUE((county >= 1 && county <= 46) || county == 51 || county == 52) << county;
            EXPECT_GE(cnp.mid(9, 3).toInt(), 1);
            EXPECT_TRUE(validCnp(cnp)) << cnp.toStdString();
        }
    }
    Randomizer r(1);
    // The years 1799 and 2100 lie just outside the accepted 1800..2099. The argument name is
    // compared exactly, with its capital letter, unlike the "year" that Norway and Denmark report;
    // the empty braces leave the message unchecked.
    expectOutOfRange([&] { romania::GenerateCnp(r, Gender::Male, DateTime(2100, 1, 1)); }, QStringLiteral("Year"), {});
    expectOutOfRange([&] { romania::GenerateCnp(r, Gender::Male, DateTime(1799, 12, 31)); }, QStringLiteral("Year"), {});
}

bool validPesel(const QString &pesel)
{
    // The last weight is 1 and falls on the check digit, so the full sum must be divisible by 10.
    // For 05231500008 it is 15+14+27+1+15+8 = 80. The size test comes first and short-circuits,
    // which keeps weighted within the vector.
    const auto d = digitsOf(pesel);
    return d.size() == 11 && weighted(d, {1, 3, 7, 9, 1, 3, 7, 9, 1, 3, 1}) % 10 == 0;
}

TEST(PolandPesel, CenturyInTheMonthAndCheckDigit)
{
    struct Case
    {
        DateTime born;
        QString start;
    };
    // The century is folded into the month: 1800s add 80, 1900s nothing, 2000s 20, 2100s 40 and
    // 2200s 60. So March 2005 reads 23, March 1850 reads 83, November 2150 reads 51 and January
    // 2299 reads 61.
    const std::vector<Case> cases{{DateTime(2005, 3, 15), QStringLiteral("052315")},
                                  {DateTime(1850, 3, 15), QStringLiteral("508315")},
                                  {DateTime(1999, 12, 31), QStringLiteral("991231")},
                                  {DateTime(2150, 11, 2), QStringLiteral("505102")},
                                  {DateTime(2299, 1, 9), QStringLiteral("996109")}};
    for (const Case &c : cases) {
        for (int seed = 0; seed < 40; ++seed) {
            Randomizer r(seed);
            const QString pesel = poland::GeneratePesel(r, genderFor(seed), c.born);
            EXPECT_TRUE(pesel.startsWith(c.start)) << pesel.toStdString();
            EXPECT_TRUE(validPesel(pesel)) << pesel.toStdString();
            // The tenth digit, right before the check digit, is odd for male and even for female.
            EXPECT_EQ(pesel[9].digitValue() % 2, genderFor(seed) == Gender::Male ? 1 : 0);
        }
    }
    Randomizer r(1);
    // The day before 1800 and the first day of 2300 are refused, while 1850 and 2299 are accepted
    // above. Both failures name the same argument and are told apart by their exact message.
    expectOutOfRange([&] { poland::GeneratePesel(r, Gender::Male, DateTime(1799, 12, 31)); },
                     QStringLiteral("dateOfBirth"), QStringLiteral("PESEL for the year below 1800 is invalid."));
    expectOutOfRange([&] { poland::GeneratePesel(r, Gender::Male, DateTime(2300, 1, 1)); },
                     QStringLiteral("dateOfBirth"), QStringLiteral("PESEL for year above 2300 is invalid."));
}

// The first sum covers nine digits plus the first check digit, the second all eleven; each
// includes its own check digit with weight 1, so both must be multiples of 11. For 01019050269
// they are 104 + 6 = 110 and 112 + 9 = 121.
bool validFodselsnummer(const QString &number)
{
    const auto d = digitsOf(number);
    return d.size() == 11 && weighted(d, {3, 7, 6, 1, 8, 9, 4, 5, 2, 1}) % 11 == 0
           && weighted(d, {5, 4, 3, 2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
}

TEST(NorwayFodselsnummer, BothWeightingsAndTheIndividualRange)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        // Years 1854..2039, the whole range the generator accepts.
        const DateTime born = birthFor(seed, 1854, 186);
        const QString number = norway::GenerateFodselsnummer(r, genderFor(seed), born);
        ASSERT_TRUE(validFodselsnummer(number)) << number.toStdString();
        EXPECT_EQ(number.left(6), born.toQDateTime().toString(QStringLiteral("ddMMyy")));
        const int individual = number.mid(6, 3).toInt();
        EXPECT_EQ(individual % 2, genderFor(seed) == Gender::Male ? 1 : 0);
        const int year = born.Year();
        // The date part has a two-digit year, so the individual number has to tell the century.
        // 1890 and 1990 both print 90, but the first needs 500..749 and the second at most 499.
        // Births from 2000 on also start at 500 without clashing, because their years end in
        // 00..39 and those of the 1800s in 54..99.
        if (year < 1900) {
            EXPECT_TRUE(individual >= 500 && individual <= 749) << year << ' ' << individual;
        } else if (year < 2000) {
            EXPECT_LE(individual, 499);
        } else {
            EXPECT_GE(individual, 500);
        }
    }
    Randomizer r(1);
    // The first year below and the first year above the accepted range.
    for (const int year : {1853, 2040})
        expectOutOfRange([&] { norway::GenerateFodselsnummer(r, Gender::Female, DateTime(year, 5, 5)); },
                         QStringLiteral("year"), QStringLiteral("year must be between 1854 and 2039."));
}

TEST(ItalyCodiceFiscale, SqueezedNames)
{
    struct Case
    {
        QString name;
        bool first;
        QString squeezed;
    };
    // Consonants come first, then vowels, then X as padding: Mario gives M, R and A, Ugo gives G,
    // U and O, Fo gives FOX. A first name with more than three consonants takes the first, third
    // and fourth, so Francesco (F R N C S C) is FNC as a first name but FRN as a surname. The
    // apostrophe in d'Amico is skipped.
    const std::vector<Case> cases{{QStringLiteral("Francesco"), true, QStringLiteral("FNC")},
                                  {QStringLiteral("Francesco"), false, QStringLiteral("FRN")},
                                  {QStringLiteral("Fo"), false, QStringLiteral("FOX")},
                                  {QStringLiteral("Rossi"), false, QStringLiteral("RSS")},
                                  {QStringLiteral("Mario"), true, QStringLiteral("MRA")},
                                  {QStringLiteral("Ugo"), true, QStringLiteral("GUO")},
                                  {QStringLiteral("d'Amico"), false, QStringLiteral("DMC")},
                                  {QStringLiteral(""), true, QStringLiteral("XXX")}};
    for (const Case &c : cases)
        EXPECT_EQ(italy::CodiceFiscaleGenerator::GetFiscalCodeSqueezedName(c.name, c.first), c.squeezed)
            << c.name.toStdString();
}

TEST(ItalyCodiceFiscale, CheckLetterAndFields)
{
    // The customary published example: RSSMRA85T10A562 has the check letter S.
    EXPECT_EQ(italy::CodiceFiscaleGenerator::ComputeChecksumCodiceFiscale(QStringLiteral("RSSMRA85T10A562"), true), u'S');
    // The last argument selects how the check letter is formed: the same fifteen characters give S
    // with true and T with false.
    EXPECT_EQ(italy::CodiceFiscaleGenerator::ComputeChecksumCodiceFiscale(QStringLiteral("RSSMRA85T10A562"), false), u'T');

    const QString man = italy::CodiceFiscaleGenerator::Generate(QStringLiteral("Rossi"), QStringLiteral("Mario"),
                                                                DateTime(1985, 12, 10), true);
    ASSERT_EQ(man.size(), 16);
    // Surname, first name, year 85, T for December, day 10 and the letter that opens the place
    // code. The three digits after it derive from the birth ticks and are checked in the next
    // test.
    EXPECT_TRUE(man.startsWith(QStringLiteral("RSSMRA85T10R"))) << man.toStdString();
    // The check letter covers the first fifteen characters. Generate was called without its last
    // argument, so this also shows that its default is true.
    EXPECT_EQ(man[15], italy::CodiceFiscaleGenerator::ComputeChecksumCodiceFiscale(man.left(15), true));
    const QString woman = italy::CodiceFiscaleGenerator::Generate(QStringLiteral("Bianchi"), QStringLiteral("Anna"),
                                                                  DateTime(2001, 2, 3), false, false);
    // B stands for February, and a woman's day is raised by 40, so the 3rd reads 43.
    EXPECT_TRUE(woman.startsWith(QStringLiteral("BNCNNA01B43B"))) << woman.toStdString();
    EXPECT_EQ(woman[15], italy::CodiceFiscaleGenerator::ComputeChecksumCodiceFiscale(woman.left(15), false));
    EXPECT_THROW(italy::CodiceFiscaleGenerator::Generate(QString(), QStringLiteral("Anna"), DateTime(2001, 2, 3), false),
                 vintrell::core::ArgumentError);
}

TEST(ItalyCodiceFiscale, PlaceCodeFromTheBirthTicks)
{
    for (int seed = 0; seed < 100; ++seed) {
        const DateTime born = birthFor(seed, 1920, 90);
        const auto ticks = static_cast<unsigned long long>(born.Ticks());
        // Folds the 64-bit tick count into a signed 32-bit value: the low half XORed with the high
        // half, whose top two bits are masked off. The work is done on unsigned types, and the
        // cast to a signed type comes last because the sign matters in the next step.
        const auto h = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>((ticks >> 32) & 0x3FFFFFFF));
        // Widened before negation, since the most negative 32-bit value has no positive
        // counterpart in 32 bits. A fold of -1234567 gives 567; a result below 100 is zero-padded
        // in the code, and toInt drops that padding again.
        const long long expected = (h < 0 ? -static_cast<long long>(h) : h) % 1000;
        const QString code = italy::CodiceFiscaleGenerator::Generate(QStringLiteral("Verdi"), QStringLiteral("Luca"), born, true);
        EXPECT_EQ(code.mid(12, 3).toInt(), expected) << code.toStdString();
    }
}

TEST(IranNationalNumber, CheckDigit)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const QString number = iran::GenerateIranianNationalNumber(r);
        const auto d = digitsOf(number);
        ASSERT_EQ(d.size(), 10u);
        const int rem = weighted(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        // A remainder of 0 or 1 is itself the check digit; otherwise it is 11 minus the remainder,
        // so 7 gives 4. This differs from the Portuguese and Brazilian rules below, where a
        // remainder of 1 gives 0.
        EXPECT_EQ(d[9], rem < 2 ? rem : 11 - rem) << number.toStdString();
    }
}

TEST(FinlandHenkilotunnus, CenturySignAndCheckCharacter)
{
    // The 31 check characters in order, indexed by the remainder modulo 31. G, I, O, Q and Z are
    // absent, so the order must not be rebuilt from a plain alphabet.
    const QString checks = QStringLiteral("0123456789ABCDEFHJKLMNPRSTUVWXY");
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const DateTime born = birthFor(seed, 1850, 250);
        const QString id = finland::GenerateHenkilotunnus(r, genderFor(seed), born);
        ASSERT_TRUE(matches(QStringLiteral("\\d{6}[-+A]\\d{3}[0-9A-Y]"), id)) << id.toStdString();
        // The sign replaces the century missing from the six-digit date: plus for the 1800s, minus
        // for the 1900s, A for the 2000s.
        const QChar sign = born.Year() < 1900 ? u'+' : (born.Year() < 2000 ? u'-' : u'A');
        EXPECT_EQ(id[6], sign);
        const int individual = id.mid(7, 3).toInt();
        EXPECT_TRUE(individual >= 4 && individual <= 899);
        EXPECT_EQ(individual % 2, genderFor(seed) == Gender::Male ? 1 : 0);
        // Date and individual number are read as one nine-digit number, leaving out the sign. For
        // 131052308 the remainder modulo 31 is 25, and character 25 is T.
        EXPECT_EQ(id[10], checks[(id.left(6) + id.mid(7, 3)).toLongLong() % 31]) << id.toStdString();
    }
    // The published example 131052-308T.
    std::shared_ptr<ScriptedSource> source;
    auto random = scriptedRandomizer(source);
    // The draw starts at 2 and is doubled for a woman: 2 + 152 = 154, and twice that is the even
    // individual number 308.
    source->rangeOffsets = {154 - 2};
    EXPECT_EQ(finland::GenerateHenkilotunnus(*random, Gender::Female, DateTime(1952, 10, 13)), QStringLiteral("131052-308T"));
}

TEST(DenmarkCpr, ModulusElevenAndGenderParity)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        // Years 1858..2057, the full range that GenerateCpr accepts.
        const DateTime born = birthFor(seed, 1858, 200);
        const Gender gender = genderFor(seed);
        const QString cpr = denmark::GenerateCpr(r, gender, born, true, true);
        ASSERT_TRUE(matches(QStringLiteral("\\d{6}-\\d{4}"), cpr)) << cpr.toStdString();
        const auto d = digitsOf(cpr);
        // The tenth digit has weight 1 and closes the sum to a multiple of 11, yet the same digit
        // carries the gender by its parity. A sequence therefore fits only if its check digit also
        // has the right parity.
        EXPECT_EQ(weighted(d, {4, 3, 2, 7, 6, 5, 4, 3, 2, 1}) % 11, 0) << cpr.toStdString();
        EXPECT_EQ(d[9] % 2, gender == Gender::Male ? 1 : 0);
        // With both flags false the dash is gone and only length and parity are checked; the
        // modulus 11 rule is not expected of this form.
        const QString plain = denmark::GenerateCpr(r, gender, born, false, false);
        ASSERT_TRUE(matches(QStringLiteral("\\d{10}"), plain)) << plain.toStdString();
        EXPECT_EQ(plain.back().digitValue() % 2, gender == Gender::Male ? 1 : 0);
    }
    Randomizer r(1);
    for (const int year : {1857, 2058})
        expectOutOfRange([&] { denmark::GenerateCpr(r, Gender::Male, DateTime(year, 1, 1), true, true); },
                         QStringLiteral("year"), QStringLiteral("year must be between 1858 and 2057."));
}

TEST(CanadaSin, PassesLuhn)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const QString sin = canada::GenerateSin(r);
        ASSERT_TRUE(matches(QStringLiteral("\\d{3} \\d{3} \\d{3}"), sin)) << sin.toStdString();
        EXPECT_TRUE(passesLuhn(digitsOf(sin))) << sin.toStdString();
    }
}

TEST(BrazilCpf, CheckDigitsAndFormat)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const auto digits = brazil::GenerateCpfDigits(r);
        ASSERT_EQ(digits.size(), 11u);
        // The first check digit comes from nine digits, the second from ten, the first check digit
        // included, so they must be computed in this order. For 529982247 the sums are 295 and
        // 347, the remainders 9 and 6, and the check digits 2 and 5.
        const int r1 = weighted(digits, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        const int r2 = weighted(digits, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        EXPECT_EQ(digits[9], r1 < 2 ? 0 : 11 - r1);
        EXPECT_EQ(digits[10], r2 < 2 ? 0 : 11 - r2);
        const QString formatted = brazil::FormatCpf(digits, true);
        EXPECT_TRUE(matches(QStringLiteral("\\d{3}\\.\\d{3}\\.\\d{3}-\\d\\d"), formatted));
        // Both forms hold the same digits and differ only in separators. The copy is needed
        // because remove changes the string it is called on.
        EXPECT_EQ(QString(formatted).remove(u'.').remove(u'-'), brazil::FormatCpf(digits, false));
    }
    // The published example 529.982.247-25.
    std::shared_ptr<ScriptedSource> source;
    auto random = scriptedRandomizer(source);
    // Nine offsets for nine drawn digits; the last two digits are computed and use up no draw.
    source->rangeOffsets = {5, 2, 9, 9, 8, 2, 2, 4, 7};
    EXPECT_EQ(brazil::FormatCpf(brazil::GenerateCpfDigits(*random), true), QStringLiteral("529.982.247-25"));
}

TEST(BelgiumNationalNumber, Modulus97WithTheOffsetFrom2000)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const DateTime born = birthFor(seed, 1920, 100);
        const QString number = belgium::GenerateNationalNumber(r, genderFor(seed), born, true);
        ASSERT_TRUE(matches(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d-\\d{3}\\.\\d\\d"), number)) << number.toStdString();
        const QString digits = QString(number).remove(u'.').remove(u'-');
        // Read as a 64-bit number because the base plus the offset can reach nearly three billion,
        // beyond a 32-bit int.
        long long base = digits.left(9).toLongLong();
        if (born.Year() >= 2000)
            base += 2000000000LL;
        // The check is 97 minus the base modulo 97, so base and check together are a multiple of
        // 97.
        EXPECT_EQ((base + digits.mid(9).toLongLong()) % 97, 0) << number.toStdString();
        EXPECT_EQ(digits.mid(6, 3).toInt() % 2, genderFor(seed) == Gender::Male ? 1 : 0);
    }
    // Born 2001-01-01, sequence 001: 97 - (2010101001 mod 97) = 97 - 71 = 26; without the offset
    // the check would be 97 - (10101001 mod 97) = 97 - 3 = 94.
    std::shared_ptr<ScriptedSource> source;
    auto random = scriptedRandomizer(source);
    source->rangeOffsets = {0};
    EXPECT_EQ(belgium::GenerateNationalNumber(*random, Gender::Male, DateTime(2001, 1, 1), false),
              QStringLiteral("01010100126"));
    // The digits 010101001 are the same for 1901 and 2001, so the birth date must be passed along
    // to choose the base: 94 here against 26 above.
    EXPECT_EQ(belgium::CalculateCheckNumber(QStringLiteral("010101001"), DateTime(1901, 1, 1)), 94);
}

TEST(PortugalNif, FirstDigitAndCheck)
{
    for (int seed = 0; seed < Seeds; ++seed) {
        Randomizer r(seed);
        const QString nif = portugal::GenerateNif(r);
        const auto d = digitsOf(nif);
        ASSERT_EQ(d.size(), 9u);
        EXPECT_TRUE(d[0] == 1 || d[0] == 2);
        const int rem = weighted(d, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        // Remainders 0 and 1 both give 0. For 12345678 the sum is 9+16+21+24+25+24+21+16 = 156,
        // 156 % 11 = 2, so the check digit is 9.
        EXPECT_EQ(d[8], rem < 2 ? 0 : 11 - rem) << nif.toStdString();
    }
}

/// A real person of the "en" locale whose birth date, gender and names are then set for the case.
std::unique_ptr<Person> personBorn(int seed, DateTime born, Gender gender = Gender::Female)
{
    // The fixed reference date keeps the person independent of the day the test runs. The fields
    // are overwritten after construction and before any number is asked for, so the numbers are
    // made from these values.
    auto person = std::make_unique<Person>(QStringLiteral("en"), seed, DateTime(2020, 6, 15));
    person->DateOfBirth = born;
    person->Gender = gender;
    person->FirstName = QStringLiteral("Anna");
    person->LastName = QStringLiteral("Bianchi");
    return person;
}

// Pairs an operation that stores its text result in the person's context with the exact key it
// stores it under.
struct KeptCase
{
    const char *key;
    std::function<QString(Person &)> call;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid. An
// entry added here is picked up by the tests that loop over the list. The Brazilian number is
// stored as digits rather than text, and the Italian and Belgian ones are not stored, so they are
// tested separately.
const std::vector<KeptCase> &keptCases()
{
    static const std::vector<KeptCase> cases{
        {"ExtensionsForUnitedStatesSSN", [](Person &p) { return unitedstates::ExtensionsForUnitedStates::Ssn(p); }},
        {"ExtensionsForSwedenPersonnummer", [](Person &p) { return sweden::ExtensionsForSweden::Personnummer(p); }},
        {"ExtensionsForSwedenSamordningsnummer", [](Person &p) { return sweden::ExtensionsForSweden::Samordningsnummer(p); }},
        {"ExtensionsForRomaniaCNP", [](Person &p) { return romania::ExtensionsForRomania::Cnp(p); }},
        {"ExtensionsForPortugalNIF", [](Person &p) { return portugal::ExtensionsForPortugal::Nif(p); }},
        {"ExtensionsForPolandPesel", [](Person &p) { return poland::ExtensionsForPoland::Pesel(p); }},
        {"ExtensionsForNorwayFødselsnummer", [](Person &p) { return norway::ExtensionsForNorway::Fodselsnummer(p); }},
        {"ExtensionsForIranIranianNationalNumber", [](Person &p) { return iran::ExtensionsForIran::IranianNationalNumber(p); }},
        {"ExtensionsForFinlandHenkilötunnus", [](Person &p) { return finland::ExtensionsForFinland::Henkilotunnus(p); }},
        {"ExtensionsForDenmarkCPR", [](Person &p) { return denmark::ExtensionsForDenmark::Cpr(p); }},
        {"ExtensionsForCanadaSIN", [](Person &p) { return canada::ExtensionsForCanada::Sin(p); }},
    };
    return cases;
}

TEST(PersonNumbers, KeptOperationsReturnTheFirstNumber)
{
    for (const KeptCase &c : keptCases()) {
        auto person = personBorn(9, DateTime(1984, 6, 30, 10, 20, 30, 450));
        // Two of the keys contain non-ASCII letters, so the bytes must be decoded as UTF-8 to find
        // the entry.
        const QString key = QString::fromUtf8(c.key);
        const QString first = c.call(*person);
        EXPECT_FALSE(first.isEmpty()) << c.key;
        // Fatal on purpose: without an entry the any_cast below would throw instead of naming the
        // missing key.
        ASSERT_TRUE(person->Context().contains(key)) << c.key;
        EXPECT_EQ(std::any_cast<QString>(person->Context().value(key)), first);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.call(*person), first) << c.key;

        // A number stored by the caller is what the person has.
        auto given = personBorn(9, DateTime(1984, 6, 30));
        given->Context().insert(key, QStringLiteral("given"));
        EXPECT_EQ(c.call(*given), QStringLiteral("given")) << c.key;

        // A value of another type under the key is a conversion failure.
        auto spoiled = personBorn(9, DateTime(1984, 6, 30));
        spoiled->Context().insert(key, std::any(42));
        EXPECT_THROW(c.call(*spoiled), InvalidCastError) << c.key;
    }
}

TEST(PersonNumbers, EachPersonKeepsItsOwnNumbers)
{
    auto first = personBorn(9, DateTime(1984, 6, 30));
    auto second = personBorn(10, DateTime(1984, 6, 30));
    for (const KeptCase &c : keptCases())
        c.call(*first);
    // Only the first person was asked, so an entry here would mean that the storage is shared
    // between persons.
    EXPECT_TRUE(second->Context().isEmpty());
    // One entry per operation: two operations using the same key, or one storing something extra,
    // would change the count.
    EXPECT_EQ(first->Context().size(), static_cast<qsizetype>(keptCases().size()));
}

TEST(PersonNumbers, CprAndCpfKeepTheFirstForm)
{
    auto person = personBorn(4, DateTime(1990, 2, 3), Gender::Male);
    const QString cpr = denmark::ExtensionsForDenmark::Cpr(*person);
    ASSERT_TRUE(matches(QStringLiteral("030290-\\d{4}"), cpr)) << cpr.toStdString();
    // Once a number is stored, later arguments have no effect: the dashed text comes back although
    // the plain form is asked for.
    EXPECT_EQ(denmark::ExtensionsForDenmark::Cpr(*person, false, false), cpr);

    // Unlike the Danish text, this number is kept as a vector of digits and formatted on each
    // call, so the form can change while the digits stay the same.
    const QString cpf = brazil::ExtensionsForBrazil::Cpf(*person);
    EXPECT_EQ(brazil::ExtensionsForBrazil::Cpf(*person, false), QString(cpf).remove(u'.').remove(u'-'));
    EXPECT_EQ(brazil::ExtensionsForBrazil::Cpf(*person), cpf);
    EXPECT_EQ(brazil::ExtensionsForBrazil::FormatCpf(
                  std::any_cast<std::vector<int>>(person->Context().value(QStringLiteral("ExtensionsForBrazilCPF"))), true),
              cpf);

    // The first call's form decides: a plain number stays plain.
    auto plain = personBorn(4, DateTime(1990, 2, 3), Gender::Male);
    const QString plainCpr = denmark::ExtensionsForDenmark::Cpr(*plain, true, false);
    EXPECT_TRUE(matches(QStringLiteral("030290\\d{4}"), plainCpr)) << plainCpr.toStdString();
    EXPECT_EQ(denmark::ExtensionsForDenmark::Cpr(*plain), plainCpr);
}

TEST(PersonNumbers, FailedYearChecksStoreNothing)
{
    // The year 2100 lies beyond the limits of all three countries: 2039 in Norway, 2099 in Romania
    // and 2057 in Denmark.
    auto person = personBorn(4, DateTime(2100, 2, 3));
    // The second round shows that a failed call leaves nothing behind that the next call would
    // return as a number.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(norway::ExtensionsForNorway::Fodselsnummer(*person), ArgumentOutOfRangeError);
        EXPECT_THROW(romania::ExtensionsForRomania::Cnp(*person), ArgumentOutOfRangeError);
        EXPECT_THROW(denmark::ExtensionsForDenmark::Cpr(*person), ArgumentOutOfRangeError);
    }
    EXPECT_TRUE(person->Context().isEmpty());
}

TEST(PersonNumbers, DrawnAnewEachCall)
{
    auto person = personBorn(4, DateTime(1975, 8, 9));
    const QString first = belgium::ExtensionsForBelgium::NationalNumber(*person);
    bool changed = false;
    // Two draws may happen to be equal, so up to ten more are tried and the loop stops at the
    // first difference.
    for (int i = 0; i < 10 && !changed; ++i)
        changed = belgium::ExtensionsForBelgium::NationalNumber(*person) != first;
    EXPECT_TRUE(changed);
    // The tax code reads the person's names, birth date and gender.
    EXPECT_TRUE(italy::ExtensionsForItaly::CodiceFiscale(*person).startsWith(QStringLiteral("BNCNNA75M49B")));
    EXPECT_TRUE(person->Context().isEmpty());

    datasets::Finance finance;
    // The overload on Finance takes all its input as arguments and must give the same code as the
    // person's own data, check letter included.
    EXPECT_EQ(italy::ExtensionsForItaly::CodiceFiscale(finance, QStringLiteral("Bianchi"), QStringLiteral("Anna"),
                                                       DateTime(1975, 8, 9), false),
              italy::ExtensionsForItaly::CodiceFiscale(*person));
    // Same data with the last flag false: the check letter is formed differently, so the codes
    // must differ.
    EXPECT_NE(italy::ExtensionsForItaly::CodiceFiscale(finance, QStringLiteral("Bianchi"), QStringLiteral("Anna"),
                                                       DateTime(1975, 8, 9), false, false),
              italy::ExtensionsForItaly::CodiceFiscale(*person));
}

// Every operation on persons as the library makes them: each number agrees with the person's own
// birth date and gender and passes its check-digit rule. The reference dates put the births
// between 1930 and 2025, across the century rules.
TEST(PersonNumbers, NumbersOfGeneratedPersonsAgreeWithThePerson)
{
    const QString finnishChecks = QStringLiteral("0123456789ABCDEFHJKLMNPRSTUVWXY");
    for (int seed = 0; seed < 120; ++seed) {
        const DateTime reference(seed % 2 == 0 ? 2000 : 2045, 6, 15);
        Person person(QStringLiteral("en"), seed, reference);
        const DateTime born = person.DateOfBirth;
        const bool male = person.Gender == Gender::Male;
        const int parity = male ? 1 : 0;
        const QString yyMMdd = born.toQDateTime().toString(QStringLiteral("yyMMdd"));
        const QString ddMMyy = born.toQDateTime().toString(QStringLiteral("ddMMyy"));
        // Adds birth date and gender to each failure message of this round, since most of the
        // checks below print just the number.
        SCOPED_TRACE(born.ToString().toStdString() + (male ? " male" : " female"));

        const QString ssn = unitedstates::ExtensionsForUnitedStates::Ssn(person);
        EXPECT_TRUE(matches(QStringLiteral("\\d{3}-\\d\\d-\\d{4}"), ssn) && !ssn.startsWith(QStringLiteral("666")));

        const QString personnummer = sweden::ExtensionsForSweden::Personnummer(person);
        EXPECT_EQ(personnummer.left(8), born.toQDateTime().toString(QStringLiteral("yyyyMMdd")));
        EXPECT_EQ(personnummer.mid(8, 2).toInt(), born.Millisecond() / 10);
        EXPECT_EQ(personnummer.mid(10, 1).toInt() % 2, parity);
        EXPECT_TRUE(passesLuhn(digitsOf(personnummer.mid(2)))) << personnummer.toStdString();
        const QString coordination = sweden::ExtensionsForSweden::Samordningsnummer(person);
        EXPECT_EQ(coordination.mid(6, 2).toInt(), born.Day() + 60);
        EXPECT_TRUE(passesLuhn(digitsOf(coordination.mid(2)))) << coordination.toStdString();

        const QString cnp = romania::ExtensionsForRomania::Cnp(person);
        EXPECT_TRUE(validCnp(cnp)) << cnp.toStdString();
        // No birth here is before 1930, so the digits for the 1800s need no case: 1 or 2 before
        // 2000, 5 or 6 from then on.
        EXPECT_EQ(cnp[0].digitValue(), (born.Year() < 2000 ? 1 : 5) + (male ? 0 : 1));
        EXPECT_EQ(cnp.mid(1, 6), yyMMdd);

        const QString nif = portugal::ExtensionsForPortugal::Nif(person);
        const auto nifDigits = digitsOf(nif);
        const int nifRem = weighted(nifDigits, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        EXPECT_EQ(nifDigits.at(8), nifRem < 2 ? 0 : 11 - nifRem) << nif.toStdString();

        const QString pesel = poland::ExtensionsForPoland::Pesel(person);
        EXPECT_TRUE(validPesel(pesel)) << pesel.toStdString();
        // Only two centuries occur here, so the month is either plain or raised by 20.
        EXPECT_EQ(pesel.mid(2, 2).toInt(), born.Month() + (born.Year() >= 2000 ? 20 : 0));
        EXPECT_EQ(pesel[9].digitValue() % 2, parity);

        const QString fodselsnummer = norway::ExtensionsForNorway::Fodselsnummer(person);
        EXPECT_TRUE(validFodselsnummer(fodselsnummer)) << fodselsnummer.toStdString();
        EXPECT_EQ(fodselsnummer.left(6), ddMMyy);
        EXPECT_EQ(fodselsnummer.mid(6, 3).toInt() % 2, parity);

        const QString codice = italy::ExtensionsForItaly::CodiceFiscale(person);
        ASSERT_EQ(codice.size(), 16);
        EXPECT_EQ(codice.mid(9, 2).toInt(), born.Day() + (male ? 0 : 40)) << codice.toStdString();
        EXPECT_EQ(codice[15], italy::CodiceFiscaleGenerator::ComputeChecksumCodiceFiscale(codice.left(15), true));

        const QString iranian = iran::ExtensionsForIran::IranianNationalNumber(person);
        const auto iranDigits = digitsOf(iranian);
        const int iranRem = weighted(iranDigits, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        EXPECT_EQ(iranDigits.at(9), iranRem < 2 ? iranRem : 11 - iranRem);

        const QString hetu = finland::ExtensionsForFinland::Henkilotunnus(person);
        EXPECT_EQ(hetu.left(6), ddMMyy);
        EXPECT_EQ(hetu[6], born.Year() < 2000 ? u'-' : u'A');
        EXPECT_EQ(hetu.mid(7, 3).toInt() % 2, parity);
        EXPECT_EQ(hetu[10], finnishChecks[(hetu.left(6) + hetu.mid(7, 3)).toLongLong() % 31]) << hetu.toStdString();

        const QString cpr = denmark::ExtensionsForDenmark::Cpr(person);
        EXPECT_EQ(cpr.left(7), ddMMyy + u'-');
        const auto cprDigits = digitsOf(cpr);
        EXPECT_EQ(weighted(cprDigits, {4, 3, 2, 7, 6, 5, 4, 3, 2, 1}) % 11, 0) << cpr.toStdString();
        EXPECT_EQ(cprDigits.at(9) % 2, parity);

        EXPECT_TRUE(passesLuhn(digitsOf(canada::ExtensionsForCanada::Sin(person))));

        const auto cpf = digitsOf(brazil::ExtensionsForBrazil::Cpf(person));
        ASSERT_EQ(cpf.size(), 11u);
        const int cpf1 = weighted(cpf, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        const int cpf2 = weighted(cpf, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        EXPECT_EQ(cpf[9], cpf1 < 2 ? 0 : 11 - cpf1);
        EXPECT_EQ(cpf[10], cpf2 < 2 ? 0 : 11 - cpf2);

        // The false argument asks for the form without separators, so the positions below count
        // digits directly.
        const QString belgian = belgium::ExtensionsForBelgium::NationalNumber(person, false);
        EXPECT_EQ(belgian.left(6), yyMMdd);
        EXPECT_EQ(belgian.mid(6, 3).toInt() % 2, parity);
        const long long belgianBase = belgian.left(9).toLongLong() + (born.Year() >= 2000 ? 2000000000LL : 0);
        EXPECT_EQ((belgianBase + belgian.mid(9).toLongLong()) % 97, 0) << belgian.toStdString();
    }
}

TEST(PersonNumbers, TheSamePersonGivesTheSameNumbers)
{
    // Builds a new person on each call, so no number can come from an earlier context, and asks
    // for the numbers in a fixed order. The chained stream operators run from left to right, which
    // keeps the Italian code ahead of the Belgian draw.
    const auto numbersOf = [](int seed) {
        Person person(QStringLiteral("en"), seed, DateTime(2020, 6, 15));
        QStringList numbers;
        for (const KeptCase &c : keptCases())
            numbers << c.call(person);
        numbers << italy::ExtensionsForItaly::CodiceFiscale(person) << belgium::ExtensionsForBelgium::NationalNumber(person);
        return numbers;
    };
    EXPECT_EQ(numbersOf(77), numbersOf(77));
    // A different seed has to change the list; otherwise constant results would satisfy the line
    // above.
    EXPECT_NE(numbersOf(77), numbersOf(78));
}

} // namespace
