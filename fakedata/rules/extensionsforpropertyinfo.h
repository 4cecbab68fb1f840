#pragma once

#include "core/error.h"

#include <QtCore/QString>

#include <any>
#include <functional>
#include <typeindex>

namespace vintrell::fakedata {

/// A member of T that rules may set: its name, its type, and its setter when it can be written.
/// C++ has no run-time reflection, so a type declares its members with `Property` and
/// `ReadOnlyProperty`.
template <typename T>
struct PropertyInfo
{
    QString Name;
    std::type_index PropertyType = typeid(void);
    /// Sets the member from a value that must hold exactly the member's type; empty when the
    /// member cannot be written.
    std::function<void(T &target, const std::any &value)> SetMethod;
};

/// A writable member of T, set through the member pointer.
template <typename T, typename V>
PropertyInfo<T> Property(const QString &name, V T::*member)
{
    PropertyInfo<T> info;
    info.Name = name;
    info.PropertyType = typeid(V);
    info.SetMethod = [name, member](T &target, const std::any &value) {
        const V *typed = std::any_cast<V>(&value);
        if (!typed) {
            throw core::ArgumentError(QStringLiteral("value"),
                                      QStringLiteral("The value for the property '%1' is not of the property's type.")
                                          .arg(name));
        }
        target.*member = *typed;
    };
    return info;
}

/// A member of T of type V that cannot be written.
template <typename T, typename V>
PropertyInfo<T> ReadOnlyProperty(const QString &name)
{
    PropertyInfo<T> info;
    info.Name = name;
    info.PropertyType = typeid(V);
    return info;
}

/// Setters for the rule-based faker, which caches one per member.
class ExtensionsForPropertyInfo
{
public:
    /// A function (target, value) that sets the property on the target. A null property and a
    /// property without a setter fail with an argument error.
    template <typename T>
    static std::function<void(T &, const std::any &)> CreateSetter(const PropertyInfo<T> *property)
    {
        if (!property)
            throw core::ArgumentError(QStringLiteral("property"), QStringLiteral("The property must not be null."));
        if (!property->SetMethod) {
            throw core::ArgumentError(
                QStringLiteral("property"),
                QStringLiteral("The specified property '%1' does not have a setter method.").arg(property->Name));
        }
        return property->SetMethod;
    }
};

} // namespace vintrell::fakedata
