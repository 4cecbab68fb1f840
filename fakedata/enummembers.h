#pragma once

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vintrell::fakedata {

/// The declared members of an enumeration in declaration order, which C++ cannot list by
/// itself. Specialise it beside the enumeration:
///
///     template <> struct EnumMembers<Gender> {
///         static constexpr std::array Members{std::pair{Gender::Male, std::string_view("Male")}, ...};
///     };
///
/// `Randomizer::Enum`, `Randomizer::EnumValues` and the template argument conversion read it.
template <typename E>
struct EnumMembers;

/// An enumeration whose members are declared through `EnumMembers`.
template <typename E>
concept DeclaredEnum = std::is_enum_v<E> && requires {
    EnumMembers<E>::Members.size();
    { EnumMembers<E>::Members[0].first } -> std::convertible_to<E>;
    { EnumMembers<E>::Members[0].second } -> std::convertible_to<std::string_view>;
};

} // namespace vintrell::fakedata
