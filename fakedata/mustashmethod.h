#pragma once

#include "fakedata/detail/templateconvert.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <any>
#include <functional>
#include <optional>
#include <typeindex>

namespace vintrell::fakedata {

/// One parameter of a method that templates can call: its name, whether a call may leave it
/// out (then `Default` is used) and how an argument text becomes its value.
struct MustashParameter
{
    QString Name;
    bool Optional = false;
    /// The value used when the call leaves the parameter out.
    std::any Default;
    /// The argument text converted to the parameter's type; throws `FormatError` for text of
    /// the wrong form, `OverflowError` for a number past the type's range and any other error
    /// for other failures.
    std::function<std::any(const QString &text)> Convert;
};

/// The converted arguments of one call, one per parameter, defaults filled in.
class TemplateArgs
{
public:
    explicit TemplateArgs(QList<std::any> values) : m_values(std::move(values)) {}
    /// The argument at index as its parameter's type.
    template <typename T>
    T Get(qsizetype index) const
    {
        return std::any_cast<T>(m_values.at(index));
    }
    qsizetype size() const { return m_values.size(); }

private:
    QList<std::any> m_values;
};

/// A callable method: the class that declares it, its parameters in order and the call itself,
/// which gives the result's ordinary text form.
struct MethodInfo
{
    std::type_index DeclaringType = typeid(void);
    QString MethodName;
    QList<MustashParameter> Parameters;
    std::function<QString(void *target, const TemplateArgs &args)> Invoke;
};

/// One entry of the template registry.
struct MustashMethod
{
    /// The category, a dot and the method name, in upper case ("NAME.FIRSTNAME").
    QString Name;
    MethodInfo Method;
    /// How many parameters a call may leave out.
    int OptionalArgs = 0;
};

/// A required parameter of type T.
template <typename T>
MustashParameter Param(const QString &name)
{
    return MustashParameter{name, false, std::any(), [](const QString &text) { return std::any(detail::ConvertTemplateArgument<T>(text)); }};
}

/// An optional parameter of type T with its default.
template <typename T>
MustashParameter Param(const QString &name, T defaultValue)
{
    return MustashParameter{name, true, std::any(std::move(defaultValue)),
                            [](const QString &text) { return std::any(detail::ConvertTemplateArgument<T>(text)); }};
}

/// An optional parameter that may be absent (a nullable value); absent by default. The value is
/// a std::optional<T>.
template <typename T>
MustashParameter NullableParam(const QString &name)
{
    return MustashParameter{name, true, std::any(std::optional<T>()), [](const QString &text) {
                                return std::any(std::optional<T>(detail::ConvertTemplateArgument<T>(text)));
                            }};
}

} // namespace vintrell::fakedata
