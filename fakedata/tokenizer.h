#pragma once

#include "fakedata/templateregistry.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <type_traits>
#include <typeindex>

namespace vintrell::fakedata {

/// One object a template may call into: its exact class and its address.
struct TemplateTarget
{
    std::type_index Type = typeid(void);
    void *Object = nullptr;

    /// The target for obj, by its most-derived class.
    template <typename T>
    static TemplateTarget Of(T &obj)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return TemplateTarget{typeid(obj), dynamic_cast<void *>(&obj)};
        else
            return TemplateTarget{typeid(T), &obj};
    }
};

/// Expands double-brace templates ("{{name.firstName}}", "{{randomizer.number(1,10)}}") by
/// calling the data sets' own methods, one call at a time from the left.
class Tokenizer
{
public:
    /// The process-wide registry of every template source, built once on first use.
    static const TemplateRegistry &MustashMethods();

    /// str with every double-brace call replaced by the text of its result, evaluated against
    /// dataSets (the first target of the method's class is called).
    static QString Parse(const QString &str, const QList<TemplateTarget> &dataSets);
    /// The same over another registry.
    static QString Parse(const QString &str, const QList<TemplateTarget> &dataSets, const TemplateRegistry &registry);

    /// How many calls one `Parse` makes at most: a result that keeps producing new calls fails
    /// instead of running forever.
    static constexpr int MaxCalls = 10000;
};

} // namespace vintrell::fakedata
