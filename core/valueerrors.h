#pragma once

#include "core/error.h"

namespace vintrell::core {

/// A value does not fit its type: a decimal beyond 96 bits, a conversion to a narrower integer,
/// a double that is not a finite number in the decimal range.
class OverflowError : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("OverflowError"); }
};

/// An exact division by zero.
class DivideByZeroError : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("DivideByZeroError"); }
};

/// A text is not in a form its type reads (a number, a date, a time span, a GUID).
class FormatError : public ArgumentError
{
public:
    using ArgumentError::ArgumentError;
    QString typeName() const override { return QStringLiteral("FormatError"); }
};

} // namespace vintrell::core
