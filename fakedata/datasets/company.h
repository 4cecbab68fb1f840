#pragma once

#include "fakedata/dataset.h"
#include "fakedata/datasets/name.h"
#include "fakedata/detail/listcache.h"

#include <QtCore/QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

namespace vintrell::fakedata::datasets {

/// Company names, suffixes, catch phrases and business jargon.
class Company : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Company";

    /// Also builds the owned `Name` of the same locale, which follows this data set's randomizer.
    explicit Company(const QString &locale = QStringLiteral("en"));
    Company(const Company &) = delete;
    Company &operator=(const Company &) = delete;

    /// A random suffix of the locale; the empty text when its list is empty.
    QString CompanySuffix();
    /// The locale's company suffixes in document order.
    QStringList Suffixes() const;
    /// One of three fixed name templates, by formatIndex (0..2) or drawn; another index fails
    /// with ArgumentOutOfRangeError.
    QString CompanyName(std::optional<int> formatIndex = std::nullopt);
    /// A double-brace template over "name" and "company" methods.
    QString CompanyName(const QString &format);
    QString CatchPhrase();
    QString Bs();
    /// The draws and texts of `CompanyName()`, `CatchPhrase` and `Bs`, appended to out.
    void AppendCompanyName(QString &out);
    void AppendCatchPhrase(QString &out);
    void AppendBs(QString &out);
    QString CatchPhraseAdjective();
    QString CatchPhraseDescriptor();
    QString CatchPhraseNoun();
    QString BsAdjective();
    QString BsBuzz();
    QString BsNoun();

    /// The owned name data set.
    const std::shared_ptr<datasets::Name> &NameDataSet() const { return m_name; }

private:
    /// The name of template index (0..2; another fails), appended to out.
    void appendCompanyName(QString &out, int index);
    /// `CompanySuffix`'s draw and text, appended to out.
    void appendCompanySuffix(QString &out);
    /// Whether the locale's last names and suffixes hold no brace, so that the fixed name
    /// templates are their picks joined (else they are parsed as templates).
    bool plainNamePicks() const;
    /// One pick of each list, appended to out a space apart.
    void appendWords(QString &out, std::initializer_list<QString> lists);

    std::shared_ptr<datasets::Name> m_name;
    QString pick(const QString &path, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt)
    {
        return m_lists.Pick(*this, path, min, max);
    }
    detail::ListCache m_lists;
};

} // namespace vintrell::fakedata::datasets
