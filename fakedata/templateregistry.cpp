/*
 * Files callable methods under upper-case "CATEGORY.METHOD" keys, so that one lookup yields all
 * overloads of a name in the order added.
 */
#include "fakedata/templateregistry.h"

#include "core/textutil.h"

namespace vintrell::fakedata {

void TemplateRegistry::Add(const QString &category, MethodInfo method)
{
    MustashMethod entry;
    entry.Name = core::ToUpperInvariant(QString(category + u'.' + method.MethodName));
    // Counted before method is moved into the entry, after which its parameter list can't be
    // relied on.
    for (const MustashParameter &p : method.Parameters)
        entry.OptionalArgs += p.Optional ? 1 : 0;
    entry.Method = std::move(method);
    m_groups[entry.Name].append(std::move(entry));
}

const QList<MustashMethod> *TemplateRegistry::Find(const QString &name) const
{
    const auto it = m_groups.constFind(name);
    return it == m_groups.constEnd() ? nullptr : &*it;
}

QStringList TemplateRegistry::Names() const
{
    return m_groups.keys();
}

} // namespace vintrell::fakedata
