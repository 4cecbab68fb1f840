#pragma once

// Conversion of template argument texts to parameter types, and of call results to text. Both
// follow the invariant culture, so a template gives the same values on every machine.

#include "core/date.h"
#include "core/datetime.h"
#include "core/datetimeoffset.h"
#include "core/decimal.h"
#include "core/guid.h"
#include "core/textutil.h"
#include "core/timeofday.h"
#include "core/timespan.h"
#include "fakedata/detail/checkedconvert.h"
#include "fakedata/enummembers.h"
#include "fakedata/errors.h"

#include <QtCore/QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace vintrell::fakedata::detail {

/// An integer in the invariant form (white space around, one optional sign, decimal digits)
/// within [min, max]; FormatError for another form, OverflowError past the range.
std::int64_t parseTemplateInteger(const QString &text, std::int64_t min, std::int64_t max, const char *typeName);
/// The same for the unsigned 64-bit range.
std::uint64_t parseTemplateUInt64(const QString &text);
/// A number in the invariant form: sign, digits with optional "," groups, ".", fraction,
/// exponent; "NaN", "Infinity" and "-Infinity". Values past the double range become infinite.
double parseTemplateDouble(const QString &text);
/// "true" or "false" in any letter case, white space around allowed.
bool parseTemplateBool(const QString &text);
/// Exactly one UTF-16 unit.
QChar parseTemplateChar(const QString &text);

template <typename T>
T ConvertTemplateArgument(const QString &text)
{
    if constexpr (std::is_same_v<T, QString>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return parseTemplateBool(text);
    } else if constexpr (std::is_same_v<T, QChar>) {
        return parseTemplateChar(text);
    } else if constexpr (std::is_same_v<T, double>) {
        return parseTemplateDouble(text);
    } else if constexpr (std::is_same_v<T, float>) {
        return narrowToFloat(parseTemplateDouble(text));
    } else if constexpr (std::is_same_v<T, core::Decimal>) {
        return core::Decimal::Parse(text);
    } else if constexpr (std::is_same_v<T, core::TimeSpan>) {
        return core::TimeSpan::Parse(text);
    } else if constexpr (std::is_same_v<T, core::DateTime>) {
        return core::DateTime::Parse(text);
    } else if constexpr (std::is_same_v<T, core::DateTimeOffset>) {
        return core::DateTimeOffset::Parse(text);
    } else if constexpr (std::is_same_v<T, core::Date>) {
        return core::Date::Parse(text);
    } else if constexpr (std::is_same_v<T, core::TimeOfDay>) {
        return core::TimeOfDay::Parse(text);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return parseTemplateUInt64(text);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(parseTemplateInteger(text, std::numeric_limits<T>::min(),
                                                   std::numeric_limits<T>::max(), "integer"));
    } else if constexpr (DeclaredEnum<T>) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && (trimmed[0].isDigit() || trimmed[0] == u'-' || trimmed[0] == u'+')) {
            using U = std::underlying_type_t<T>;
            return static_cast<T>(parseTemplateInteger(trimmed, std::numeric_limits<U>::min(),
                                                       std::numeric_limits<U>::max(), "enumeration"));
        }
        for (const auto &member : EnumMembers<T>::Members) {
            if (QString::fromUtf8(member.second.data(), static_cast<qsizetype>(member.second.size())) == trimmed)
                return member.first;
        }
        throw core::ArgumentError(QStringLiteral("value"),
                                  QStringLiteral("Requested value '%1' was not found.").arg(trimmed));
    } else {
        static_assert(sizeof(T) == 0, "No template conversion for this parameter type.");
    }
}

/// The ordinary invariant text of a call result.
inline QString TemplateText(const QString &value) { return value; }
inline QString TemplateText(QChar value) { return QString(value); }
inline QString TemplateText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
QString TemplateText(double value);
inline QString TemplateText(float value) { return core::FloatToRoundTrip(value); }
inline QString TemplateText(const core::Guid &value) { return value.ToString(); }
inline QString TemplateText(const core::Decimal &value) { return value.ToString(); }
/// The constant form "[-][d.]hh:mm:ss[.fffffff]".
inline QString TemplateText(const core::TimeSpan &value) { return value.ToString(); }
/// The invariant general form "MM/dd/yyyy HH:mm:ss".
inline QString TemplateText(const core::DateTime &value) { return value.ToString(u"MM/dd/yyyy HH:mm:ss"); }
/// The invariant short date, "MM/dd/yyyy".
inline QString TemplateText(const core::Date &value) { return value.ToString(u"MM/dd/yyyy"); }
/// The invariant short time, "HH:mm".
inline QString TemplateText(const core::TimeOfDay &value) { return value.ToString(u"HH:mm"); }
/// The invariant general form with the offset, "MM/dd/yyyy HH:mm:ss +hh:mm".
inline QString TemplateText(const core::DateTimeOffset &value) { return value.ToString(u"MM/dd/yyyy HH:mm:ss zzz"); }
template <typename T>
    requires std::is_integral_v<T>
QString TemplateText(T value)
{
    return QString::number(value);
}
template <DeclaredEnum E>
QString TemplateText(E value)
{
    for (const auto &member : EnumMembers<E>::Members) {
        if (member.first == value)
            return QString::fromUtf8(member.second.data(), static_cast<qsizetype>(member.second.size()));
    }
    return QString::number(static_cast<std::underlying_type_t<E>>(value));
}

} // namespace vintrell::fakedata::detail
