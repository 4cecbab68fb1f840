#pragma once

// Assigning a rule's value, carried as std::any, to a member of a known type.

#include "fakedata/detail/keptvalue.h"

#include <QtCore/QString>

#include <any>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace vintrell::fakedata::detail {

template <typename M>
struct IsOptional : std::false_type
{
};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type
{
};

/// The readable name of a type, with its namespaces ("shop::Order").
QString TypeNameOf(const std::type_info &type);

/// The value converted for a member of type M: the same type as it is; an absent value as M's
/// default; any arithmetic type to an arithmetic M; a C string to QString; a value of U for
/// std::optional<U>. Anything else fails with InvalidCastError.
template <typename M>
M ConvertTo(const std::any &value)
{
    if (const M *same = std::any_cast<M>(&value))
        return *same;
    if (!value.has_value()) {
        if constexpr (std::is_default_constructible_v<M>)
            return M{};
    }
    if constexpr (IsOptional<M>::value) {
        if (value.has_value())
            return M(ConvertTo<typename M::value_type>(value));
    } else if constexpr (std::is_arithmetic_v<M>) {
        const auto tryAs = [&value]<typename S>(M &out) {
            if (const S *v = std::any_cast<S>(&value)) {
                out = static_cast<M>(*v);
                return true;
            }
            return false;
        };
        M out{};
        if (tryAs.template operator()<int>(out) || tryAs.template operator()<unsigned>(out)
            || tryAs.template operator()<long>(out) || tryAs.template operator()<unsigned long>(out)
            || tryAs.template operator()<long long>(out) || tryAs.template operator()<unsigned long long>(out)
            || tryAs.template operator()<short>(out) || tryAs.template operator()<unsigned short>(out)
            || tryAs.template operator()<signed char>(out) || tryAs.template operator()<unsigned char>(out)
            || tryAs.template operator()<char>(out) || tryAs.template operator()<double>(out)
            || tryAs.template operator()<float>(out) || tryAs.template operator()<bool>(out))
            return out;
    } else if constexpr (std::is_same_v<M, QString>) {
        if (const auto *text = std::any_cast<const char *>(&value))
            return QString::fromUtf8(*text);
        if (const auto *text = std::any_cast<const char16_t *>(&value))
            return QString::fromUtf16(*text);
    }
    throw InvalidCastError(QStringLiteral("Object of type '%1' cannot be converted to type '%2'.")
                               .arg(value.has_value() ? TypeNameOf(value.type()) : QStringLiteral("null"),
                                    TypeNameOf(typeid(M))));
}

} // namespace vintrell::fakedata::detail
