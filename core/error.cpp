/*
 * Holds the common failure type and three helpers that read a type name, a message and an inner
 * failure from any standard exception. Each helper asks `Error` first and falls back to what the
 * language offers, so logging code can treat both kinds alike.
 */
#include "core/error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vintrell::core {

// `m_utf8` is built from the member, because the parameter has already been moved from. This
// relies on `m_message` being declared before `m_utf8`.
Error::Error(QString message, std::exception_ptr inner)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_inner(std::move(inner))
{
}

QString Error::typeName() const
{
    return QStringLiteral("Error");
}

ArgumentError::ArgumentError(QString argument, QString message)
    : Error(std::move(message))
    , m_argument(std::move(argument))
{
}

QString ArgumentError::typeName() const
{
    return QStringLiteral("ArgumentException");
}

QString typeNameOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->typeName();
    // Gives the concrete type, not `std::exception`, because the reference is polymorphic. The
    // demangled text is allocated with malloc, hence `std::free`; if demangling fails, the raw
    // name is used.
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

QString messageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

std::exception_ptr innerOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->inner();
    // `std::throw_with_nested` throws a type derived from both the original exception and
    // `std::nested_exception`, which this cross-cast finds.
    if (const auto *nested = dynamic_cast<const std::nested_exception *>(&error))
        return nested->nested_ptr();
    return nullptr;
}

} // namespace vintrell::core
