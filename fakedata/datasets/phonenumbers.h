#pragma once

#include "fakedata/dataset.h"
#include "fakedata/detail/listcache.h"

namespace vintrell::fakedata::datasets {

/// Phone numbers from the locale's formats.
class PhoneNumbers : public DataSet
{
public:
    static constexpr std::string_view DataCategory = "phone_number";
    static constexpr std::string_view ClassName = "PhoneNumbers";

    explicit PhoneNumbers(const QString &locale = QStringLiteral("en"));

    /// format (a random one of the locale when blank) with each "!" a digit 2..9, then each "#"
    /// a digit, each "?" an upper-case letter and each "*" either.
    QString PhoneNumber(const QString &format = QString());
    /// The draws and text of `PhoneNumber()` (a format of the locale), appended to out.
    void AppendPhoneNumber(QString &out);
    /// `PhoneNumber` of the locale's format at that index; ArgumentOutOfRangeError outside the
    /// list.
    QString PhoneNumberFormat(int phoneFormatsArrayIndex = 0);
    QString PhoneFormat();
    /// Each "!" becomes a digit from 2 to 9, left to right.
    QString ReplaceExclamChar(const QString &format);

private:
    /// `ReplaceExclamChar`'s draws and digits, written over text from position from on.
    void replaceExclamChars(QString &text, qsizetype from);
    QString pick(const QString &path, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt)
    {
        return m_lists.Pick(*this, path, min, max);
    }
    detail::ListCache m_lists;
};

} // namespace vintrell::fakedata::datasets
