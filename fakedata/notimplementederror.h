#pragma once

#include "core/error.h"

namespace vintrell::fakedata {

/// The operation has no implementation for the value it was given (an enumeration value outside
/// the declared members).
class NotImplementedError : public core::Error
{
public:
    using core::Error::Error;
    QString typeName() const override { return QStringLiteral("NotImplementedError"); }
};

} // namespace vintrell::fakedata
