/*
 * Works out readable type names and chains the pointer conversions that lead from a type to its
 * bases.
 */
#include "fakedata/rules/typedescriptor.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace vintrell::fakedata {

QString detail::TypeNameOf(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

void TypeDescriptor::setNamesFrom(const QString &fullName)
{
    m_fullName = fullName;
    // The short name is the part after the last scope outside any template arguments.
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < fullName.size(); ++i) {
        const QChar c = fullName[i];
        // Scopes inside angle brackets do not count: "shop::Box<a::B>" leaves start at 6 and gives
        // "Box<a::B>".
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (depth == 0 && c == u':' && fullName[i + 1] == u':')
            start = i + 2;
    }
    m_name = fullName.mid(start);
}

std::function<void *(void *)> TypeDescriptor::UpcastTo(const TypeDescriptor &target) const
{
    // Descriptors match by address, which relies on Of keeping one per type.
    if (&target == this)
        return [](void *object) { return object; };
    for (const BaseLink &link : m_bases) {
        // Bases are searched depth first in registration order, and the first path found wins.
        if (auto rest = link.Base->UpcastTo(target))
            return [upcast = link.Upcast, rest = std::move(rest)](void *object) { return rest(upcast(object)); };
    }
    return nullptr;
}

} // namespace vintrell::fakedata
