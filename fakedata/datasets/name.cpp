/*
 * Picks person names and job titles from the locale's lists, some of which may be split by gender.
 * The constructor records which splits the locale has, and those flags then decide both the list
 * to read and whether a gender must be drawn. Methods that combine parts settle the gender first
 * where it matters and draw the parts in a fixed order, since each draw affects the ones after it.
 */
#include "fakedata/datasets/name.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata::datasets {

namespace {

struct GenderFacts
{
    bool firstNames;
    bool lastNames;
    bool prefixes;
    bool firstNameList;
};

} // namespace

Name::Name(const QString &locale) : DataSet(locale, ResolveCategory<Name>())
{
    // The flags describe the locale itself: "en" lists must not make a locale look gendered.
    const GenderFacts &facts = SharedData()->Facts<GenderFacts>([this] {
        // A split counts only when both halves exist, because a drawn gender may land on either: a
        // locale with just "male_first_name" is treated as having no gendered first names.
        return GenderFacts{HasKey(QStringLiteral("male_first_name"), false) &&
                               HasKey(QStringLiteral("female_first_name"), false),
                           HasKey(QStringLiteral("male_last_name"), false) &&
                               HasKey(QStringLiteral("female_last_name"), false),
                           HasKey(QStringLiteral("male_prefix"), false) && HasKey(QStringLiteral("female_prefix"), false),
                           HasKey(QStringLiteral("first_name"), false)};
    });
    m_supportsGenderFirstNames = facts.firstNames;
    m_supportsGenderLastNames = facts.lastNames;
    m_supportsGenderPrefixes = facts.prefixes;
    m_hasFirstNameList = facts.firstNameList;
}

Name::Gender Name::drawGender(std::optional<Gender> gender)
{
    return gender ? *gender : Random()->Enum<Gender>();
}

const QString &Name::firstNameList(std::optional<Gender> gender)
{
    // Static because the function returns a reference, which must outlive the call.
    static const QString any = QStringLiteral("first_name");
    static const QString male = QStringLiteral("male_first_name");
    static const QString female = QStringLiteral("female_first_name");
    // The undivided list is chosen without a draw. A given gender skips it when the locale has
    // gendered lists, even if "first_name" exists too.
    if ((!gender && m_hasFirstNameList) || !m_supportsGenderFirstNames)
        return any;
    return drawGender(gender) == Gender::Male ? male : female;
}

const QString &Name::lastNameList(std::optional<Gender> gender)
{
    static const QString any = QStringLiteral("last_name");
    static const QString male = QStringLiteral("male_last_name");
    static const QString female = QStringLiteral("female_last_name");
    if (!m_supportsGenderLastNames)
        return any;
    return drawGender(gender) == Gender::Male ? male : female;
}

QString Name::FirstName(std::optional<Gender> gender)
{
    return pick(firstNameList(gender));
}

QString Name::LastName(std::optional<Gender> gender)
{
    return pick(lastNameList(gender));
}

QString Name::FullName(std::optional<Gender> gender)
{
    // Left to themselves, the two helpers could draw different genders. When only one of the lists
    // is gendered there is nothing to match, so the gender stays open.
    if (!gender && m_supportsGenderFirstNames && m_supportsGenderLastNames)
        gender = Random()->Enum<Gender>();
    // Built in place: the names are appended straight from the lists.
    QString full;
    full.reserve(40);
    AppendFirstName(full, gender);
    full += u' ';
    AppendLastName(full, gender);
    return full;
}

bool Name::AppendFirstName(QString &out, std::optional<Gender> gender)
{
    return m_lists.PickInto(*this, firstNameList(gender), out);
}

bool Name::AppendLastName(QString &out, std::optional<Gender> gender)
{
    return m_lists.PickInto(*this, lastNameList(gender), out);
}

QString Name::Prefix(std::optional<Gender> gender)
{
    // Drawn before the flag is tested, so a locale without gendered prefixes uses up the same
    // gender draw.
    const Gender g = drawGender(gender);
    if (!m_supportsGenderPrefixes)
        return pick(QStringLiteral("prefix"));
    return g == Gender::Male ? pick(QStringLiteral("male_prefix"))
                             : pick(QStringLiteral("female_prefix"));
}

QString Name::Suffix() { return pick(QStringLiteral("suffix")); }

QString Name::FindName(const QString &firstName, const QString &lastName, std::optional<bool> withPrefix,
                       std::optional<bool> withSuffix, std::optional<Gender> gender)
{
    // Settled once, even when both names are given, so that drawn names and the prefix agree.
    const Gender g = drawGender(gender);
    const QString first = firstName.trimmed().isEmpty() ? FirstName(g) : firstName;
    const QString last = lastName.trimmed().isEmpty() ? LastName(g) : lastName;
    bool prefix = false;
    bool suffix = false;
    // As soon as one flag is given, the absent one counts as false: withPrefix true alone gives a
    // prefix and no suffix, and withPrefix false alone gives neither.
    if (!withPrefix && !withSuffix) {
        const bool suffixOnly = Random()->Number(0, 1) == 1;
        prefix = !suffixOnly;
        suffix = suffixOnly;
    } else {
        prefix = withPrefix.value_or(false);
        suffix = withSuffix.value_or(false);
    }
    const QString prefixText = prefix ? Prefix(g) : QString();
    const QString suffixText = suffix ? Suffix() : QString();
    // An absent prefix or suffix leaves a stray space at its end, which trimmed() removes: " Ann
    // Lee " becomes "Ann Lee".
    return (prefixText + u' ' + first + u' ' + last + u' ' + suffixText).trimmed();
}

QString Name::JobTitle()
{
    // Named locals fix the order of the draws; calls inside one + expression could run in any
    // order.
    const QString descriptor = JobDescriptor();
    const QString area = JobArea();
    return descriptor + u' ' + area + u' ' + JobType();
}

QString Name::JobDescriptor() { return pick(QStringLiteral("title.descriptor")); }
QString Name::JobArea() { return pick(QStringLiteral("title.level")); }
QString Name::JobType() { return pick(QStringLiteral("title.job")); }

} // namespace vintrell::fakedata::datasets
