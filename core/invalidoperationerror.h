#pragma once

#include "core/error.h"

namespace vintrell::core {

/// An operation cannot go on in the state it met (an empty answer, no working tool); the
/// message is a complete sentence for the user.
class InvalidOperationError : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("InvalidOperationException"); }
};

} // namespace vintrell::core
