#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <any>

namespace vintrell::fakedata {

/// Something that carries a store of named objects for the object being made.
class IHasContext
{
public:
    virtual ~IHasContext() = default;
    virtual QHash<QString, std::any> &Context() = 0;
};

} // namespace vintrell::fakedata
