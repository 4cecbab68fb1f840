/*
 * Tests name and phone-number generation against the locale data the generators read. Expected
 * values and list sizes are fetched from those lists, so the checks built on them follow the data
 * when it changes. Two styles alternate: a scripted source fixes the picks by offset and records
 * the requested ranges, which pins the number and order of draws, while seeded randomizers check
 * membership and shape over many draws, seeds or locales. For names, gender decides which list is
 * read and whether an extra range(0,2) draw is made.
 */
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/phonenumbers.h"

#include "fakedata/errors.h"

#include "tests/fakedata/datasettesting.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using namespace vintrell::fakedata::testing;
using Gender = Name::Gender;

namespace {

// Fetches a list under "name" through localeList, apart from the Name under test, so it can serve
// as the expected side. A path may be dotted, such as title.job.
QStringList nameList(const char *path, const QString &locale = QStringLiteral("en"))
{
    return localeList(QStringLiteral("name"), QString::fromLatin1(path), locale);
}

/// The first locale whose name data set has the flag, or nothing.
QString localeWith(bool (Name::*flag)() const)
{
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        if ((Name(code).*flag)())
            return code;
    }
    return QString();
}

TEST(Name, FlagsDescribeTheLocaleItself)
{
    const Name en;
    EXPECT_TRUE(en.SupportsGenderFirstNames());
    EXPECT_TRUE(en.HasFirstNameList());
    EXPECT_FALSE(en.SupportsGenderLastNames());
    EXPECT_FALSE(en.SupportsGenderPrefixes());
    EXPECT_EQ(nameList("first_name").size(), 3007);
    // A locale without any name lists of its own would read "en" lists, but it is not gendered.
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        const Name name(code);
        EXPECT_EQ(name.HasFirstNameList(), vintrell::fakedata::Database::HasKey("name", "first_name", code, QString()))
            << code.toStdString();
    }
}

TEST(Name, EnglishFirstNamesComeFromTheListTheGenderSelects)
{
    Name name;
    name.SetRandom(std::make_shared<Randomizer>(3));
    const QStringList all = nameList("first_name");
    const QStringList male = nameList("male_first_name");
    const QStringList female = nameList("female_first_name");
    const QStringList last = nameList("last_name");
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(all.contains(name.FirstName()));
        EXPECT_TRUE(male.contains(name.FirstName(Gender::Male)));
        EXPECT_TRUE(female.contains(name.FirstName(Gender::Female)));
        // English last names are not gendered, so asking for a female one still reads the common
        // last_name list.
        EXPECT_TRUE(last.contains(name.LastName(Gender::Female)));
    }
}

TEST(Name, DrawsExactlyWhatTheFlagsCallFor)
{
    // en: an ungendered first name is one pick; a gendered one too; a last name never draws a
    // gender; a prefix always does.
    Name name;
    std::shared_ptr<ScriptedSource> source;
    name.SetRandom(scriptedRandomizer(source));
    const auto count = [](const char *path) { return QString::number(nameList(path).size()); };

    // Only the recorded ranges matter here, so the results are dropped. FullName adds exactly two
    // draws, first name then last name, and no gender draw.
    name.FirstName();
    name.FirstName(Gender::Female);
    name.LastName(Gender::Male);
    name.FullName();
    EXPECT_EQ(source->calls, QStringList({"range(0," + count("first_name") + ")",
                                          "range(0," + count("female_first_name") + ")",
                                          "range(0," + count("last_name") + ")",
                                          "range(0," + count("first_name") + ")",
                                          "range(0," + count("last_name") + ")"}));
    source->calls.clear();
    // The 1 answers the gender draw and the 0 picks the first prefix. The gender is drawn even
    // though English has one common prefix list.
    source->rangeOffsets = {1, 0};
    EXPECT_EQ(name.Prefix(), nameList("prefix").at(0));
    EXPECT_EQ(source->calls, QStringList({"range(0,2)", "range(0," + count("prefix") + ")"}));
}

TEST(Name, GenderedLocalesAgreeOnOneGenderForAFullName)
{
    const QString code = localeWith(&Name::SupportsGenderLastNames);
    ASSERT_FALSE(code.isEmpty()) << "no locale has gendered last names";
    Name name(code);
    ASSERT_TRUE(name.SupportsGenderFirstNames());
    const QStringList maleFirst = nameList("male_first_name", code);
    const QStringList femaleLast = nameList("female_last_name", code);
    const QStringList maleLast = nameList("male_last_name", code);
    for (int seed = 0; seed < 200; ++seed) {
        name.SetRandom(std::make_shared<Randomizer>(seed));
        const QString full = name.FullName();
        // Tries the male first names as prefixes instead of splitting at a space, so a name with a
        // space inside still matches; what follows must be a male last name.
        const bool male = std::any_of(maleFirst.begin(), maleFirst.end(), [&](const QString &first) {
            return full.startsWith(first + ' ') && maleLast.contains(full.mid(first.size() + 1));
        });
        // Only the ending is compared on this side: a female last name after a space is enough,
        // whatever first name stands before it.
        const bool female = std::any_of(femaleLast.begin(), femaleLast.end(),
                                        [&](const QString &last) { return full.endsWith(' ' + last); });
        EXPECT_TRUE(male || female) << full.toStdString();
        EXPECT_TRUE(femaleLast.contains(name.LastName(Gender::Female)));
    }
}

TEST(Name, FindNameHasEitherPrefixOrSuffixWhenNeitherIsAsked)
{
    Name name;
    const QStringList prefixes = nameList("prefix");
    const QStringList suffixes = nameList("suffix");
    int withPrefix = 0;
    int withSuffix = 0;
    for (int seed = 0; seed < 300; ++seed) {
        name.SetRandom(std::make_shared<Randomizer>(seed));
        const QString found = name.FindName(QStringLiteral("Ann"), QStringLiteral("Lee"));
        const bool hasPrefix = std::any_of(prefixes.begin(), prefixes.end(),
                                           [&](const QString &p) { return found.startsWith(p + " Ann Lee"); });
        const bool hasSuffix = std::any_of(suffixes.begin(), suffixes.end(),
                                           [&](const QString &s) { return found == "Ann Lee " + s; });
        // On two bools, not-equal is exclusive or: having both fails as well as having neither.
        EXPECT_NE(hasPrefix, hasSuffix) << found.toStdString();
        withPrefix += hasPrefix ? 1 : 0;
        withSuffix += hasSuffix ? 1 : 0;
    }
    // Without these counts a FindName that always chose the same side would pass.
    EXPECT_GT(withPrefix, 0);
    EXPECT_GT(withSuffix, 0);
}

TEST(Name, FindNameFlagsAndBlankNames)
{
    Name name;
    std::shared_ptr<ScriptedSource> source;
    name.SetRandom(scriptedRandomizer(source));
    EXPECT_EQ(name.FindName("Ann", "Lee", false, false), "Ann Lee");
    // gender only: the flags are given, so there is no coin draw.
    EXPECT_EQ(source->calls, QStringList{"range(0,2)"});

    source->calls.clear();
    // 0 draws Male, 5 and 6 pick the first and last name, and 2 picks the suffix. A string of
    // spaces and a null string both count as blank.
    source->rangeOffsets = {0, 5, 6, 2};
    // Blank names are drawn for the drawn gender (Male); with the suffix given, no coin is drawn.
    EXPECT_EQ(name.FindName("  ", QString(), std::nullopt, true),
              nameList("male_first_name").at(5) + ' ' + nameList("last_name").at(6) + ' ' + nameList("suffix").at(2));
    EXPECT_EQ(source->calls.size(), 4);
}

TEST(Name, JobTitleIsDescriptorAreaTypeInThatOrder)
{
    Name name;
    std::shared_ptr<ScriptedSource> source;
    name.SetRandom(scriptedRandomizer(source));
    // The three offsets differ, so each list is read at its own index; the middle word comes from
    // title.level.
    source->rangeOffsets = {1, 2, 3};
    EXPECT_EQ(name.JobTitle(), nameList("title.descriptor").at(1) + ' ' + nameList("title.level").at(2) + ' ' +
                                   nameList("title.job").at(3));
    EXPECT_EQ(rangeDraws(source->calls), 3);
}

TEST(PhoneNumbers, ExclamationMarksAreDigitsTwoToNineThenMasksAreFilled)
{
    PhoneNumbers phones;
    EXPECT_EQ(phones.Category(), "phone_number");
    std::shared_ptr<ScriptedSource> source;
    phones.SetRandom(scriptedRandomizer(source));
    // Offsets 0 and 7 on range(2,10) turn the two exclamation marks into 2 and 9. Then 4 fills the
    // first #, 25 on range(0,26) gives Z for the ?, and 3 fills the last #. The x is no mark and
    // stays.
    source->rangeOffsets = {0, 7, 4, 25, 3};
    EXPECT_EQ(phones.PhoneNumber("!-!-#x? (#)"), "2-9-4xZ (3)");
    EXPECT_EQ(source->calls, QStringList({"range(2,10)", "range(2,10)", "range(0,10)", "range(0,26)", "range(0,10)"}));
    for (int seed = 0; seed < 100; ++seed) {
        phones.SetRandom(std::make_shared<Randomizer>(seed));
        EXPECT_TRUE(QRegularExpression("^[2-9]{3}$").match(phones.ReplaceExclamChar("!!!")).hasMatch());
    }
}

TEST(PhoneNumbers, BlankFormatsUseTheLocaleFormatsForEveryLocale)
{
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        PhoneNumbers phones(code);
        phones.SetRandom(std::make_shared<Randomizer>(1));
        for (int i = 0; i < 20; ++i) {
            const QString number = phones.PhoneNumber();
            EXPECT_FALSE(number.contains(u'#') || number.contains(u'!')) << code.toStdString() << " " << number.toStdString();
            EXPECT_FALSE(number.isEmpty()) << code.toStdString();
        }
    }
}

TEST(PhoneNumbers, FormatByIndexDoesNotPickAFormat)
{
    PhoneNumbers phones;
    std::shared_ptr<ScriptedSource> source;
    phones.SetRandom(scriptedRandomizer(source));
    const QStringList formats = localeList("phone_number", "formats");
    const QString number = phones.PhoneNumberFormat(1);
    // A mark is replaced by one character, so the length stays that of the format. The number of
    // calls then equals the number of # and ! marks, which leaves no draw for choosing a format.
    EXPECT_EQ(number.size(), formats.at(1).size());
    EXPECT_EQ(source->calls.size(), formats.at(1).count(u'#') + formats.at(1).count(u'!'));
    EXPECT_THROW(phones.PhoneNumberFormat(static_cast<int>(formats.size())), ArgumentOutOfRangeError);
    EXPECT_THROW(phones.PhoneNumberFormat(-1), ArgumentOutOfRangeError);
}

} // namespace

namespace {

TEST(Name, PicksMatchTheDataSetReadsDrawForDrawAcrossALocaleChange)
{
    // The resolved lists a name data set keeps must give what a fresh read of the documents gives.
    Name cached;
    Name plain;
    cached.SetRandom(std::make_shared<Randomizer>(99));
    plain.SetRandom(std::make_shared<Randomizer>(99));
    // Going back to "en" after "fr" checks that a list kept for one locale is not served for
    // another.
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("en")}) {
        cached.SetLocale(locale);
        plain.SetLocale(locale);
        for (int i = 0; i < 100; ++i) {
            // Both sides start at seed 99 and must make the same draws, since one extra draw on
            // either side would shift the later picks. ASSERT stops at the first mismatch, after
            // which the comparison would mean little.
            ASSERT_EQ(cached.LastName(), plain.GetRandomArrayItem(QStringLiteral("last_name"))) << locale.toStdString();
            ASSERT_EQ(cached.JobType(), plain.GetRandomArrayItem(QStringLiteral("title.job")));
        }
    }
}

} // namespace
