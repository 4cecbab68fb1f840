#pragma once

#include "core/error.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <any>

namespace vintrell::fakedata {

/// A stored object is not of the type asked for.
class InvalidCastError : public core::Error
{
public:
    using core::Error::Error;
    QString typeName() const override { return QStringLiteral("InvalidCastError"); }
};

namespace detail {

/// The value stored under key in a person's context, or else build() stored there and
/// returned, so a person keeps the first number made for it. A failing build stores nothing; a
/// stored object of another type fails with InvalidCastError.
template <typename T, typename Build>
T Kept(QHash<QString, std::any> &context, const QString &key, Build &&build)
{
    const auto it = context.constFind(key);
    if (it != context.constEnd()) {
        if (const T *stored = std::any_cast<T>(&it.value()))
            return *stored;
        throw InvalidCastError(QStringLiteral("The value stored under '%1' is not of the expected type.").arg(key));
    }
    T value = build();
    context.insert(key, value);
    return value;
}

} // namespace detail
} // namespace vintrell::fakedata
