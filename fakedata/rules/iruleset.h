#pragma once

#include "fakedata/rules/propertyname.h"
#include "fakedata/rules/rule.h"

#include <QtCore/QString>

#include <any>
#include <functional>
#include <type_traits>
#include <utility>

namespace vintrell::fakedata::rules {

namespace detail {

/// The type a member access gives: the field's type, or the getter's result.
template <typename C, typename M>
using MemberValueType = std::conditional_t<std::is_function_v<M>,
                                           std::remove_cvref_t<std::invoke_result_t<M C::*, const C &>>, M>;

/// A rule function of (hub, object) from x: a function of the hub and the object, of the hub,
/// of nothing, or else a plain value given back every time. With a member type V the result is
/// converted to V where the rule is made; with void it is passed on as it is.
template <typename T, typename V, typename X>
std::function<std::any(fakedata::Faker &, T &)> PopulateFunction(X x)
{
    const auto wrap = [](auto &&result) -> std::any {
        if constexpr (std::is_void_v<V>)
            return std::any(std::forward<decltype(result)>(result));
        else
            return std::any(static_cast<V>(std::forward<decltype(result)>(result)));
    };
    if constexpr (std::is_invocable_v<X &, fakedata::Faker &, T &>)
        return [x = std::move(x), wrap](fakedata::Faker &f, T &o) mutable { return wrap(std::invoke(x, f, o)); };
    else if constexpr (std::is_invocable_v<X &, fakedata::Faker &>)
        return [x = std::move(x), wrap](fakedata::Faker &f, T &) mutable { return wrap(std::invoke(x, f)); };
    else if constexpr (std::is_invocable_v<X &>)
        return [x = std::move(x), wrap](fakedata::Faker &, T &) mutable { return wrap(std::invoke(x)); };
    else
        return [value = std::move(x), wrap](fakedata::Faker &, T &) { return wrap(value); };
}

} // namespace detail

/// The rule-defining operations of a rule-based faker, handed to `RuleSet` actions. Each
/// returns this view so that calls chain.
template <typename T>
class IRuleSet
{
public:
    using PopulateFunction = std::function<std::any(fakedata::Faker &, T &)>;
    using ObjectAction = std::function<void(fakedata::Faker &, T &)>;

    virtual ~IRuleSet() = default;

    /// Objects of the current rule set are made by factoryMethod.
    IRuleSet &CustomInstantiator(std::function<T(fakedata::Faker &)> factoryMethod)
    {
        setInstantiator(std::move(factoryMethod));
        return *this;
    }
    /// An action on the whole object; strict mode cannot tell which members it fills.
    IRuleSet &Rules(ObjectAction setActions)
    {
        addRules(std::move(setActions));
        return *this;
    }
    /// A rule for the member a pointer to member names (a field, or a property's getter); x is
    /// a value or a function of (hub, object), of the hub or of nothing, converted to the
    /// member's type.
    template <typename C, typename M, typename X>
        requires std::is_base_of_v<C, T>
    IRuleSet &RuleFor(M C::*member, X x)
    {
        addRule(PropertyName::For(member), detail::PopulateFunction<T, detail::MemberValueType<C, M>>(std::move(x)));
        return *this;
    }
    /// A rule for a member expression; a nested one fails.
    template <typename X>
    IRuleSet &RuleFor(const MemberExpression &expression, X x)
    {
        addRule(PropertyName::For(expression), detail::PopulateFunction<T, void>(std::move(x)));
        return *this;
    }
    /// A rule for the member of that name, which must be in the faker's member table; function
    /// takes the hub, or the hub and the object.
    template <typename F>
        requires(std::is_invocable_v<F &, fakedata::Faker &, T &> || std::is_invocable_v<F &, fakedata::Faker &>)
    IRuleSet &RuleFor(const QString &propertyOrFieldName, F function)
    {
        ensureMemberExists(propertyOrFieldName, false);
        addRule(propertyOrFieldName, detail::PopulateFunction<T, void>(std::move(function)));
        return *this;
    }
    /// The member keeps the value it was made with; in strict mode it counts as having a rule.
    IRuleSet &Ignore(const QString &propertyOrFieldName)
    {
        ensureMemberExists(propertyOrFieldName, true);
        addRule(propertyOrFieldName, nullptr);
        return *this;
    }
    template <typename C, typename M>
        requires std::is_base_of_v<C, T>
    IRuleSet &Ignore(M C::*member)
    {
        return Ignore(PropertyName::For(member));
    }
    /// Whether every member of the current rule set must have a rule.
    IRuleSet &StrictMode(bool ensureRulesForAllProperties)
    {
        setStrictMode(ensureRulesForAllProperties);
        return *this;
    }
    /// Runs on each object of the current rule set once all rules have run.
    IRuleSet &FinishWith(ObjectAction action)
    {
        setFinishWith(std::move(action));
        return *this;
    }

protected:
    virtual void setInstantiator(std::function<T(fakedata::Faker &)> factoryMethod) = 0;
    virtual void addRules(ObjectAction setActions) = 0;
    virtual void addRule(const QString &propertyOrFieldName, PopulateFunction function) = 0;
    virtual void ensureMemberExists(const QString &propertyOrFieldName, bool forIgnore) const = 0;
    virtual void setStrictMode(bool ensureRulesForAllProperties) = 0;
    virtual void setFinishWith(ObjectAction action) = 0;
};

} // namespace vintrell::fakedata::rules
