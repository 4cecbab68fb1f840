#pragma once

#include "fakedata/mustashmethod.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <typeindex>

namespace vintrell::fakedata {

/// The table of methods that double-brace templates can call, grouped by upper-case name
/// ("NAME.FIRSTNAME"), overloads in the order they were added. C++ has no run-time reflection:
/// each template source adds its callable methods with `Source<T>(category).Method(...)`.
class TemplateRegistry
{
public:
    template <typename T>
    class SourceBuilder
    {
    public:
        SourceBuilder(TemplateRegistry &registry, QString category)
            : m_registry(registry), m_category(std::move(category))
        {
        }
        /// Adds one method of T. call receives the target and the converted arguments (defaults
        /// filled in) and gives the result's text.
        SourceBuilder &Method(const QString &name, QList<MustashParameter> parameters,
                              std::function<QString(T &target, const TemplateArgs &args)> call)
        {
            MethodInfo info;
            info.DeclaringType = typeid(T);
            info.MethodName = name;
            info.Parameters = std::move(parameters);
            info.Invoke = [call = std::move(call)](void *target, const TemplateArgs &args) {
                return call(*static_cast<T *>(target), args);
            };
            m_registry.Add(m_category, std::move(info));
            return *this;
        }

    private:
        TemplateRegistry &m_registry;
        QString m_category;
    };

    /// Starts adding the methods of the source class T, whose data category is category.
    template <typename T>
    SourceBuilder<T> Source(const QString &category)
    {
        return SourceBuilder<T>(*this, category);
    }

    /// Adds one method under category + "." + its name, in upper case.
    void Add(const QString &category, MethodInfo method);

    /// The group of that exact upper-case name, or null.
    const QList<MustashMethod> *Find(const QString &name) const;
    /// Every name in the table.
    QStringList Names() const;

private:
    QHash<QString, QList<MustashMethod>> m_groups;
};

/// The methods of Randomizer that templates can call under "randomizer".
void RegisterRandomizerTemplates(TemplateRegistry &registry);

} // namespace vintrell::fakedata
