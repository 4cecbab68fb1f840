#pragma once

#include "core/datetime.h"
#include "core/decimal.h"

#include <QtCore/QLocale>
#include <QtCore/QStringView>
#include <QtCore/QVariant>

#include <optional>

namespace vintrell::app {

/// Reads the numbers and dates a person types into the column editors. Nothing here throws: a
/// text that can not be read gives nothing.
class TypedValue
{
public:
    /// A decimal written with `locale`'s signs, decimal point and digit groups: white space
    /// around it, one sign before or after the digits, ASCII digits with group separators in the
    /// whole part, at most one decimal point; no exponent, currency or parentheses. Nothing for
    /// any other text, and for a number beyond the decimal range.
    static std::optional<core::Decimal> ReadNumber(QStringView text, const QLocale &locale);
    /// A calendar day written exactly yyyy-MM-dd in ASCII digits (no white space), at midnight
    /// with no time zone. Nothing for any other text and for a day the calendar lacks.
    static std::optional<core::DateTime> ReadDate(QStringView text);

    /// A number box's value for QML: the number as a double, or null for none.
    static QVariant ToVariant(const std::optional<core::Decimal> &value);
    /// What QML put in a number box: none for null, undefined or blank text; the number for a
    /// number or a number text (the user's culture, then the invariant one). Nothing at all (the
    /// box keeps its value) for anything else: letters, NaN, an infinity, a number beyond range.
    static std::optional<std::optional<core::Decimal>> FromVariant(const QVariant &value);
};

} // namespace vintrell::app
