#pragma once

#include "fakedata/dataset.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/enummembers.h"

#include <optional>

namespace vintrell::fakedata::datasets {

/// Person names, name prefixes and suffixes, job titles.
class Name : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Name";

    enum class Gender { Male = 0, Female = 1 };

    explicit Name(const QString &locale = QStringLiteral("en"));

    /// From "first_name" when no gender is given and the locale has that list, or when the
    /// locale has no gendered lists; else from the given or a drawn gender's list.
    QString FirstName(std::optional<Gender> gender = std::nullopt);
    /// From the given or a drawn gender's list when the locale has gendered last names, else
    /// from "last_name" (a given gender is ignored).
    QString LastName(std::optional<Gender> gender = std::nullopt);
    /// First and last name; when both are gendered and no gender is given, one is drawn first
    /// so that they agree.
    QString FullName(std::optional<Gender> gender = std::nullopt);
    /// The draws and text of `FirstName`, appended to out (for callers building a text). True
    /// when the name is known to be one that transliteration gives back unchanged.
    bool AppendFirstName(QString &out, std::optional<Gender> gender = std::nullopt);
    /// The draws and text of `LastName`, appended to out; true as for `AppendFirstName`.
    bool AppendLastName(QString &out, std::optional<Gender> gender = std::nullopt);
    /// Always draws a gender when none is given.
    QString Prefix(std::optional<Gender> gender = std::nullopt);
    QString Suffix();
    /// Prefix, first name, last name and suffix, trimmed. Blank names are drawn; with neither
    /// flag given, one draw chooses a prefix only or a suffix only.
    QString FindName(const QString &firstName = QString(), const QString &lastName = QString(),
                     std::optional<bool> withPrefix = std::nullopt, std::optional<bool> withSuffix = std::nullopt,
                     std::optional<Gender> gender = std::nullopt);
    /// Descriptor, area and type, in that order.
    QString JobTitle();
    QString JobDescriptor();
    QString JobArea();
    QString JobType();

    bool SupportsGenderFirstNames() const { return m_supportsGenderFirstNames; }
    bool SupportsGenderLastNames() const { return m_supportsGenderLastNames; }
    bool SupportsGenderPrefixes() const { return m_supportsGenderPrefixes; }
    bool HasFirstNameList() const { return m_hasFirstNameList; }

private:
    Gender drawGender(std::optional<Gender> gender);

    bool m_supportsGenderFirstNames;
    bool m_supportsGenderLastNames;
    bool m_supportsGenderPrefixes;
    bool m_hasFirstNameList;
    /// The list a first or last name of that gender comes from (drawing the gender when the
    /// locale's lists need one and none is given).
    const QString &firstNameList(std::optional<Gender> gender);
    const QString &lastNameList(std::optional<Gender> gender);
    QString pick(const QString &path, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt)
    {
        return m_lists.Pick(*this, path, min, max);
    }
    detail::ListCache m_lists;
};

} // namespace vintrell::fakedata::datasets

template <>
struct vintrell::fakedata::EnumMembers<vintrell::fakedata::datasets::Name::Gender>
{
    static constexpr std::array Members{
        std::pair{datasets::Name::Gender::Male, std::string_view("Male")},
        std::pair{datasets::Name::Gender::Female, std::string_view("Female")}};
};
